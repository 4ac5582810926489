// The editor's frame: the widget types the editor base registers and the widgets of its top bar
// and status bar, in the order they are created. This file is the one place that knows which
// classes stand behind the frame's type ids.

#include "editor/EditorBase.h"
#include "editor/EditorFrameWidgets.h"
#include "editor/widgets/DisplayWidgets.h"

namespace
{
using namespace EditorFrameWidgets;

constexpr int kNoParameters[WidgetManager::kMaxParameters] = { -1, -1, -1, -1, -1, -1, -1, -1,
                                                               -1, -1, -1, -1, -1, -1, -1, -1 };
constexpr int kSeparatorImage = 10030;

void setPanelImage (Widget* w, int imageId)
{
    if (auto* panel = dynamic_cast<Panel*> (w))
        panel->setImage (imageId);
}

void setPanelDrawMode (Widget* w, int mode)
{
    if (auto* panel = dynamic_cast<Panel*> (w))
        panel->setDrawMode (mode);
}

void setButtonImages (Widget* w, int normal, int pressed, int hover)
{
    if (auto* button = dynamic_cast<CommandButton*> (w))
        button->setImages (normal, pressed, hover);
}
} // namespace

void EditorBase::registerToolkitWidgetTypes()
{
    registerWidgetType (WidgetTypeId::container, &createWidgetOfClass<Panel>);
    registerWidgetType (WidgetTypeId::command, &createWidgetOfClass<CommandButton>);
    registerWidgetType (WidgetTypeId::label, &createWidgetOfClass<Label>);
    registerWidgetType (WidgetTypeId::programName, &createWidgetOfClass<ProgramName>);
    registerDisplayWidgets (widgetTypes);
}

void EditorBase::setStatusText (const juce::String& text)
{
    if (auto* label = dynamic_cast<Label*> (widgets.findWidget (statusLabel)))
        label->setText (text);
}

juce::String EditorBase::getStatusText() const
{
    auto* label = dynamic_cast<Label*> (widgets.findWidget (statusLabel));
    return label != nullptr ? label->getText() : juce::String();
}

void EditorBase::buildFrame()
{
    using namespace WidgetTypeId;
    const auto* none = kNoParameters;

    root = createWidget (0, container, rootContainer, none, 0, 0, 0, 0, true);
    if (root != nullptr)
    {
        setPanelDrawMode (root, 0);
        addChildComponent (root, -1);
        root->setVisible (true);
    }

    setPanelDrawMode (createWidget (rootContainer, container, topBar, none, 1, 1, 778, 28, true), 3);
    setButtonImages (createWidget (topBar, command, newProgram, none, 5, 4, 52, 20, true), 10031, 10032, 10033);
    setPanelImage (createWidget (topBar, container, Widget::kAnonymousId, none, 60, 4, 1, 20, true), kSeparatorImage);
    setButtonImages (createWidget (topBar, command, previousProgram, none, 62, 6, 11, 17, true), 10020, 10020, 10021);
    createWidget (topBar, WidgetTypeId::programName, FrameId::programName, none, 75, 4, 0, 0, true);
    setButtonImages (createWidget (topBar, command, nextProgram, none, 237, 6, 11, 17, true), 10022, 10022, 10023);
    setPanelImage (createWidget (topBar, container, Widget::kAnonymousId, none, 250, 4, 1, 20, true), kSeparatorImage);
    // The undo and redo buttons appear once their widget type is registered.
    createWidget (topBar, undoRedoButton, undoButton, none, 254, 5, 0, 0, true);
    createWidget (topBar, undoRedoButton, redoButton, none, 278, 5, 0, 0, true);
    setButtonImages (createWidget (topBar, command, compareButton, none, 302, 4, 52, 20, true), 10034, 10035, 10036);
    setButtonImages (createWidget (topBar, command, saveButton, none, 353, 4, 52, 20, true), 10037, 10038, 10039);
    setPanelImage (createWidget (topBar, container, Widget::kAnonymousId, none, 409, 4, 1, 20, true), kSeparatorImage);
    setButtonImages (createWidget (topBar, command, midiButton, none, 413, 4, 52, 20, true), 10040, 10041, 10042);
    setButtonImages (createWidget (topBar, command, optionsButton, none, 462, 4, 52, 20, true), 10043, 10044, 10045);

    setPanelDrawMode (createWidget (rootContainer, container, statusBar, none, 1, 493, 778, 22, true), 2);
    setPanelImage (createWidget (statusBar, container, midiLight, none, 762, 3, 13, 15, true), kMidiLightOff);
    setPanelImage (createWidget (statusBar, container, secondLight, none, 748, 3, 15, 15, true), kSecondLightOff);
    createWidget (statusBar, label, statusLabel, none, 5, 3, 732, 16, true);
}
