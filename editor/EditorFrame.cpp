// The editor's frame: the widget types the editor base registers and the widgets of its top bar
// and status bar, in the order they are created.

#include "editor/EditorBase.h"
#include "editor/widgets/DisplayWidgets.h"
#include "editor/widgets/KUVCommand.h"
#include "editor/widgets/KUVContainer.h"
#include "editor/widgets/KUVLabel.h"
#include "editor/widgets/ToolkitWidgets.h"
#include "editor/widgets/UndoRedoButton.h"
#include "standalone/KUVTempo.h"

namespace
{
// A parameter list ends at -1, so this is an empty one. All sixteen values are written out because
// entries left out of the initialiser would be 0, not -1.
constexpr int kNoParameters[WidgetManager::kMaxParameters] = { -1, -1, -1, -1, -1, -1, -1, -1,
                                                               -1, -1, -1, -1, -1, -1, -1, -1 };
constexpr int kSeparatorImage = 10030;

// The cast gives null for a widget that could not be created as well as for one of another class.
// This helper and the three below then do nothing, so buildFrame can pass on the result of
// createWidget unchecked.
void setContainerImage (Widget* w, int imageId)
{
    if (auto* container = dynamic_cast<KUVContainer*> (w))
        container->setImage (imageId);
}

void setContainerDrawMode (Widget* w, int mode)
{
    if (auto* container = dynamic_cast<KUVContainer*> (w))
        container->setDrawMode (mode);
}

void setTopBarButtonImages (Widget* w, int normal, int pressed, int hover)
{
    if (auto* button = dynamic_cast<KUVCommand*> (w))
        button->setImages (normal, pressed, hover);
}

void setUndo (Widget* w, bool undo)
{
    if (auto* button = dynamic_cast<UndoRedoButton*> (w))
        button->setUndo (undo);
}
} // namespace

bool EditorBase::isStandaloneProgram() const noexcept
{
    // Usable during construct() too: the processor reference belongs to the JUCE base class, which
    // is already built by then.
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

void EditorBase::registerToolkitWidgetTypes()
{
    registerToolkitWidgets (widgetTypes);
    registerDisplayWidgets (widgetTypes);
    // The same test as in buildFrame, which creates the tempo widget only in the standalone
    // program; the two must agree, or the type would be unknown there.
    if (isStandaloneProgram())
        registerWidgetType (WidgetTypeId::tempo, &createWidgetOfClass<KUVTempo>);
}

void EditorBase::setStatusText (const juce::String& text)
{
    // A missing label, or a widget of another class under that id, is passed over.
    if (auto* label = dynamic_cast<KUVLabel*> (widgets.findWidget (statusLabel)))
        if (label->getText() != text)
            label->setText (text);
}

juce::String EditorBase::getStatusText() const
{
    auto* label = dynamic_cast<KUVLabel*> (widgets.findWidget (statusLabel));
    return label != nullptr ? label->getText() : juce::String();
}

void EditorBase::buildFrame()
{
    using namespace WidgetTypeId;
    const auto* none = kNoParameters;

    // Parent 0 is none of the frame's widgets, so the root is added to the editor by hand below.
    // It has no size until resized() spreads it over the editor.
    root = createWidget (0, container, rootContainer, none, 0, 0, 0, 0, true);
    if (root != nullptr)
    {
        setContainerDrawMode (root, KUVContainer::drawNothing);
        // Index -1 puts the root in front of the children already there. addChildComponent leaves
        // the visibility as it is, so the next line sets it.
        addChildComponent (root, -1);
        root->setVisible (true);
    }

    // Children name their parent by id, so a container must be created before what it holds.
    // Positions count from the parent's corner: the button at 5, 4 in this bar at 1, 1 appears at
    // 6, 5 in the editor.
    setContainerDrawMode (createWidget (rootContainer, container, topBar, none, 1, 1, 778, 28, true),
                          KUVContainer::drawFramedField);
    setTopBarButtonImages (createWidget (topBar, command, newProgram, none, 5, 4, 52, 20, true), 10031, 10032, 10033);
    // A separator is a container one pixel wide. Its picture is set through the returned pointer,
    // so it needs no id of its own.
    setContainerImage (createWidget (topBar, container, Widget::kAnonymousId, none, 60, 4, 1, 20, true), kSeparatorImage);
    // The pressed picture is the same as the normal one; only hovering has its own.
    setTopBarButtonImages (createWidget (topBar, command, previousProgram, none, 62, 6, 11, 17, true), 10020, 10020, 10021);
    // Both names are qualified because the class's own enumerator hides the type id: a plain
    // programName would mean the frame id in both places.
    createWidget (topBar, WidgetTypeId::programName, FrameId::programName, none, 75, 4, 0, 0, true);
    setTopBarButtonImages (createWidget (topBar, command, nextProgram, none, 237, 6, 11, 17, true), 10022, 10022, 10023);
    setContainerImage (createWidget (topBar, container, Widget::kAnonymousId, none, 250, 4, 1, 20, true), kSeparatorImage);
    // One class serves both buttons; the flag makes this one undo and the next one redo.
    setUndo (createWidget (topBar, undoRedoButton, undoButton, none, 254, 5, 0, 0, true), true);
    setUndo (createWidget (topBar, undoRedoButton, redoButton, none, 278, 5, 0, 0, true), false);
    setTopBarButtonImages (createWidget (topBar, command, compareButton, none, 302, 4, 52, 20, true), 10034, 10035, 10036);
    setTopBarButtonImages (createWidget (topBar, command, saveButton, none, 353, 4, 52, 20, true), 10037, 10038, 10039);
    setContainerImage (createWidget (topBar, container, Widget::kAnonymousId, none, 409, 4, 1, 20, true), kSeparatorImage);
    setTopBarButtonImages (createWidget (topBar, command, midiButton, none, 413, 4, 52, 20, true), 10040, 10041, 10042);
    setTopBarButtonImages (createWidget (topBar, command, optionsButton, none, 462, 4, 52, 20, true), 10043, 10044, 10045);

    // The status bar draws nothing itself (draw mode 2).
    setContainerDrawMode (createWidget (rootContainer, container, statusBar, none, 1, 493, 778, 22, true), 2);
    // Both lights start at rest; the flash events posted by pollStatusFlags switch them to the lit
    // picture and back.
    setContainerImage (createWidget (statusBar, container, midiLight, none, 762, 3, 13, 15, true), kMidiLightOff);
    setContainerImage (createWidget (statusBar, container, secondLight, none, 748, 3, 15, 15, true), kSecondLightOff);
    // The standalone program's tempo field sits left of the lights and narrows the label.
    const bool withTempo = isStandaloneProgram();
    // The label runs from 5 to 737, short of the light at 748; with the tempo field it ends at
    // 672, short of that field at 687.
    createWidget (statusBar, label, statusLabel, none, 5, 3, withTempo ? 667 : 732, 16, true);
    if (withTempo)
        createWidget (statusBar, WidgetTypeId::tempo, tempoField, none, 687, 3, 0, 0, true);
}
