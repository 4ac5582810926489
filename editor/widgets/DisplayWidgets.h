#pragma once
// The XY grid, the pitch display and the meters, registered by type id for an editor.

#include "editor/toolkit/WidgetFactory.h"

/** Adds GridComponent (61680), PitchDisplay (61681), KUVCPUMeter (6), KUVVUMeter (7) and
    KUVPolyMeter (10) to the map. */
void registerDisplayWidgets (WidgetFactoryMap& factories);
