/*
 * Fills an editor's type-id map with one allocating function per display widget, so that each can
 * be made by number. An existing entry under one of these ids is replaced; others stay.
 */
#include "editor/widgets/DisplayWidgets.h"

#include "editor/widgets/GridComponent.h"
#include "editor/widgets/KUVCPUMeter.h"
#include "editor/widgets/KUVPolyMeter.h"
#include "editor/widgets/KUVVUMeter.h"
#include "editor/widgets/PitchDisplay.h"

void registerDisplayWidgets (WidgetFactoryMap& factories)
{
    factories[WidgetTypeId::grid] = &createWidgetOfClass<GridComponent>;
    factories[WidgetTypeId::pitchDisplay] = &createWidgetOfClass<PitchDisplay>;
    factories[WidgetTypeId::cpuMeter] = &createWidgetOfClass<KUVCPUMeter>;
    factories[WidgetTypeId::vuMeter] = &createWidgetOfClass<KUVVUMeter>;
    factories[WidgetTypeId::polyMeter] = &createWidgetOfClass<KUVPolyMeter>;
}
