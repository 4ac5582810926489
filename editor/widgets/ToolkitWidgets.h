#pragma once
// The widget classes of this folder by type id, for an editor's factory map.

#include "editor/toolkit/WidgetFactory.h"

/** The toolkit's controls, buttons and displays: containers, knobs, buttons, command buttons,
    labels, the program name, combos, radios, partset buttons, parameter displays and the undo
    and redo buttons. The editor base calls it. */
void registerToolkitWidgets (WidgetFactoryMap& factories);

/** The product's sized buttons and radios, toggle radios and coloured knobs (type ids 61682 to
    61685). The product editor calls it. */
void registerProductControlWidgets (WidgetFactoryMap& factories);
