/*
 * Fills a factory map with one creator per widget type id, so a widget can be made from its id
 * alone. Each entry is the address of createWidgetOfClass for one class, so registering builds no
 * widget. The two functions name no id in common, so neither depends on the other having run
 * first.
 */
#include "editor/widgets/ToolkitWidgets.h"

#include "editor/widgets/ColouredRotary.h"
#include "editor/widgets/KUVButton.h"
#include "editor/widgets/KUVCombo.h"
#include "editor/widgets/KUVCommand.h"
#include "editor/widgets/KUVContainer.h"
#include "editor/widgets/KUVLabel.h"
#include "editor/widgets/KUVProgramName.h"
#include "editor/widgets/KUVRadioButton.h"
#include "editor/widgets/KUVRotary.h"
#include "editor/widgets/ParamDisplayWidget.h"
#include "editor/widgets/PartsetOpen.h"
#include "editor/widgets/PartsetSave.h"
#include "editor/widgets/SizeableButton.h"
#include "editor/widgets/SizeableRadioButton.h"
#include "editor/widgets/ToggleRadio.h"
#include "editor/widgets/UndoRedoButton.h"

// Assigning replaces what the map held under an id, so a substitute creator for one of these ids
// has to be stored after this call.
void registerToolkitWidgets (WidgetFactoryMap& factories)
{
    factories[WidgetTypeId::container] = &createWidgetOfClass<KUVContainer>;
    factories[WidgetTypeId::rotary] = &createWidgetOfClass<KUVRotary>;
    factories[WidgetTypeId::button] = &createWidgetOfClass<KUVButton>;
    factories[WidgetTypeId::command] = &createWidgetOfClass<KUVCommand>;
    factories[WidgetTypeId::label] = &createWidgetOfClass<KUVLabel>;
    factories[WidgetTypeId::programName] = &createWidgetOfClass<KUVProgramName>;
    factories[WidgetTypeId::combo] = &createWidgetOfClass<KUVCombo>;
    factories[WidgetTypeId::radioButton] = &createWidgetOfClass<KUVRadioButton>;
    factories[WidgetTypeId::partsetOpen] = &createWidgetOfClass<PartsetOpen>;
    factories[WidgetTypeId::partsetSave] = &createWidgetOfClass<PartsetSave>;
    factories[WidgetTypeId::paramDisplay] = &createWidgetOfClass<ParamDisplayWidget>;
    factories[WidgetTypeId::undoRedoButton] = &createWidgetOfClass<UndoRedoButton>;
}

void registerProductControlWidgets (WidgetFactoryMap& factories)
{
    // The bool constructor is protected, so this entry builds through the default one, which
    // passes false for ownSize.
    factories[WidgetTypeId::sizeableRadioButton] = &createWidgetOfClass<SizeableRadioButton>;
    factories[WidgetTypeId::sizeableButton] = &createWidgetOfClass<SizeableButton>;
    // Has its own id because it differs from its base: ownSize is true, and a click on the
    // selected one gives index 0.
    factories[WidgetTypeId::toggleRadio] = &createWidgetOfClass<ToggleRadio>;
    factories[WidgetTypeId::colouredRotary] = &createWidgetOfClass<ColouredRotary>;
}
