// The editor's frame on the real core, put on the test's X server: the toolkit widgets behind
// the frame's ids, and the top bar's undo, redo and program buttons clicked with the mouse, the
// results read back as the host reads parameters and program names.

#include "core/ParameterChangeSet.h"
#include "core/PluginCore.h"
#include "editor/EditorBase.h"
#include "editor/widgets/KUVCommand.h"
#include "editor/widgets/KUVContainer.h"
#include "editor/widgets/KUVLabel.h"
#include "editor/widgets/KUVProgramName.h"
#include "editor/widgets/UndoRedoButton.h"
#include "tests/core/temp_home.h"
#include "tests/editor/test_window.h"

#include <functional>
#include <memory>

namespace
{
class EditorFrameTest : public ::testing::Test
{
protected:
    EditorFrameTest()
    {
        SharedPreferencesFile::resetLocations();
        home = TempHome::makeFolder ("editor_frame");
        SharedPreferencesFile::setLocations ({ home.getChildFile ("plugin"), home.getChildFile (".Vesker/Tarvo2.xml"),
                                               home.getChildFile ("all/.Vesker/Tarvo2.xml") });
        core = std::make_unique<PluginCore>();
        core->prepareToPlay (44100.0, 512);
        editor.reset (dynamic_cast<EditorBase*> (core->createEditorIfNeeded()));
    }

    ~EditorFrameTest() override
    {
        editor.reset();
        core.reset();
        SharedPreferencesFile::resetLocations();
    }

    Widget* widget (int id) { return editor->getWidgetManager().findWidget (id); }

    /** Moves the pointer onto the middle of the frame widget and clicks, as a user does; returns
        once the editor has taken in the release. */
    void clickOn (int id)
    {
        auto* w = widget (id);
        ASSERT_NE (w, nullptr) << id;
        pointer.click (w->getScreenBounds().getCentre());
    }

    /** The parameter's value as the host reads it. */
    float hostValue (int index) { return core->getParameters()[index]->getValue(); }

    /** Lets the message loop run until the condition holds or the time is up. */
    static bool runUntil (std::function<bool()> condition) { return UiTest::pumpUntil (std::move (condition), 2000); }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::File home;
    std::unique_ptr<PluginCore> core;
    std::unique_ptr<EditorBase> editor;
    TestWindow::Pointer pointer;
};

template <class W>
W* as (Widget* w)
{
    return dynamic_cast<W*> (w);
}
} // namespace

TEST_F (EditorFrameTest, TheFrameIsBuiltFromTheToolkitsWidgets)
{
    ASSERT_NE (editor, nullptr);
    // Every toolkit type is there; the tempo field only in the standalone program.
    for (int typeId : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14, 15, 16 })
        EXPECT_EQ (editor->getWidgetTypes().count (typeId), 1u) << typeId;
    EXPECT_EQ (editor->getWidgetTypes().count (WidgetTypeId::tempo), 0u);
    EXPECT_EQ (widget (EditorBase::tempoField), nullptr);
    EXPECT_FALSE (editor->isStandaloneProgram());

    const struct
    {
        int id, drawMode, image;
    } containers[] = {
        { EditorBase::rootContainer, KUVContainer::drawNothing, 0 },
        { EditorBase::topBar, KUVContainer::drawFramedField, 0 },
        { EditorBase::statusBar, 2, 0 },
        { EditorBase::midiLight, KUVContainer::drawImage, EditorBase::kMidiLightOff },
        { EditorBase::secondLight, KUVContainer::drawImage, EditorBase::kSecondLightOff },
    };
    for (const auto& c : containers)
    {
        SCOPED_TRACE (c.id);
        auto* container = as<KUVContainer> (widget (c.id));
        ASSERT_NE (container, nullptr);
        EXPECT_EQ (container->getDrawMode(), c.drawMode);
        EXPECT_EQ (container->getImage(), c.image);
    }

    for (int id : { EditorBase::newProgram, EditorBase::previousProgram, EditorBase::nextProgram,
                    EditorBase::compareButton, EditorBase::saveButton, EditorBase::midiButton, EditorBase::optionsButton })
    {
        EXPECT_NE (as<KUVCommand> (widget (id)), nullptr) << id;
        EXPECT_EQ (as<UndoRedoButton> (widget (id)), nullptr) << id;
    }

    auto* undo = as<UndoRedoButton> (widget (EditorBase::undoButton));
    auto* redo = as<UndoRedoButton> (widget (EditorBase::redoButton));
    ASSERT_TRUE (undo != nullptr && redo != nullptr);
    EXPECT_TRUE (undo->isUndo());
    EXPECT_FALSE (redo->isUndo());

    auto* name = as<KUVProgramName> (widget (EditorBase::programName));
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getName(), core->getProgramName());

    auto* label = as<KUVLabel> (widget (EditorBase::statusLabel));
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (label->getText().isEmpty());
    editor->setStatusText ("Some words");
    EXPECT_EQ (label->getText(), "Some words");
    EXPECT_EQ (editor->getStatusText(), "Some words");
}

TEST_F (EditorFrameTest, UndoAndRedoInTheTopBarStepThroughAnEdit)
{
    ASSERT_NE (editor, nullptr);
    TestWindow::showAtOrigin (*editor);
    auto* undo = as<UndoRedoButton> (widget (EditorBase::undoButton));
    auto* redo = as<UndoRedoButton> (widget (EditorBase::redoButton));
    ASSERT_TRUE (undo != nullptr && redo != nullptr);

    // Nothing to undo yet: both greyed, and a click changes nothing.
    constexpr int index = 3;
    const float before = hostValue (index);
    EXPECT_TRUE (runUntil ([&] { return undo->currentImage() == 10087 && redo->currentImage() == 10090; }));
    clickOn (EditorBase::undoButton);
    EXPECT_EQ (hostValue (index), before);

    // One edit, recorded as a control records its gesture.
    const float after = before > 0.5f ? 0.1f : 0.9f;
    ParameterChangeSet changes (4242);
    changes.addParameter (index);
    changes.setValue (index, before);
    changes.beginGesture();
    core->setParameterNotifyingHost (index, after);
    changes.setValue (index, after);
    core->recordChange (changes, false);
    ASSERT_NEAR (hostValue (index), after, 1.0e-6f);
    EXPECT_TRUE (runUntil ([&] { return undo->isAvailable(); })) << "the undo button never lit";

    clickOn (EditorBase::undoButton);
    EXPECT_NEAR (hostValue (index), before, 1.0e-6f);
    EXPECT_TRUE (runUntil ([&] { return redo->isAvailable() && ! undo->isAvailable(); }));

    clickOn (EditorBase::redoButton);
    EXPECT_NEAR (hostValue (index), after, 1.0e-6f);
    EXPECT_TRUE (runUntil ([&] { return undo->isAvailable() && ! redo->isAvailable(); }));
}

TEST_F (EditorFrameTest, ProgramArrowsStepThroughTheProgramsAndTheNameFollows)
{
    ASSERT_NE (editor, nullptr);
    TestWindow::showAtOrigin (*editor);
    auto* name = as<KUVProgramName> (widget (EditorBase::programName));
    ASSERT_NE (name, nullptr);
    const auto first = core->getProgramName();

    clickOn (EditorBase::nextProgram);
    const auto second = core->getProgramName();
    EXPECT_NE (second, first);
    EXPECT_TRUE (runUntil ([&] { return name->getDrawnText() == second; })) << name->getDrawnText();

    clickOn (EditorBase::previousProgram);
    EXPECT_EQ (core->getProgramName(), first);
    EXPECT_TRUE (runUntil ([&] { return name->getDrawnText() == first; })) << name->getDrawnText();
}
