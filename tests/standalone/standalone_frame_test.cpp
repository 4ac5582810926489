// The editor frame of the standalone program: the core made as the program makes it, its tempo
// field in the status bar beside a narrower status label, dragged with the mouse.

#include "core/CoreInterfaces.h"
#include "editor/EditorBase.h"
#include "editor/widgets/KUVLabel.h"
#include "standalone/KUVTempo.h"
#include "tests/editor/test_window.h"
#include "tests/standalone/standalone_fixture.h"

#include <memory>
#include <string>

namespace
{
// Makes the core with the program's own factory and takes its editor directly, without the
// standalone window or its audio devices. The constructor leaves core or editor null when either
// cannot be had, so each test asserts the editor before widget() uses it. One test reads the
// layout of the status bar; the other shows the editor on screen, drags with the pointer and reads
// the tempo back from both the core and the field.
struct StandaloneFrame : public StandaloneFixture
{
    StandaloneFrame()
    {
        core.reset (StandaloneFilterWindow::createStandaloneCore());
        if (core != nullptr)
            editor.reset (dynamic_cast<EditorBase*> (core->createEditorIfNeeded()));
    }
    ~StandaloneFrame() override
    {
        // The editor goes before the core that made it, because a JUCE processor expects its
        // editor to be gone when it is deleted.
        editor.reset();
        core.reset();
        // This JUCE setting is one static for the whole process, so it is put back for the tests
        // that run afterwards.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Undefined;
    }

    Widget* widget (int id) { return editor->getWidgetManager().findWidget (id); }

    std::unique_ptr<juce::AudioProcessor> core;
    std::unique_ptr<EditorBase> editor;
};
} // namespace

TEST_F (StandaloneFrame, TheStatusBarHoldsTheTempoFieldAndANarrowerLabel)
{
    ASSERT_NE (core, nullptr);
    EXPECT_EQ (core->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isStandaloneProgram());
    EXPECT_EQ (editor->getWidgetTypes().count (WidgetTypeId::tempo), 1u);

    auto* tempo = dynamic_cast<KUVTempo*> (widget (EditorBase::tempoField));
    ASSERT_NE (tempo, nullptr);
    EXPECT_EQ (editor->getWidgetManager().getParentId (EditorBase::tempoField), EditorBase::statusBar);
    EXPECT_EQ (tempo->getBounds(), juce::Rectangle<int> (687, 3, 55, 15));
    EXPECT_TRUE (tempo->isVisible());

    auto* label = dynamic_cast<KUVLabel*> (widget (EditorBase::statusLabel));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (5, 3, 667, 16));
    EXPECT_LE (label->getRight(), tempo->getX()) << "the label stays clear of the tempo field";
    // The field's right edge is 687 + 55 = 742, the first column past it, so it may touch the
    // light but not overlap it.
    EXPECT_LT (tempo->getRight(), widget (EditorBase::secondLight)->getX() + 1) << "and the field of the lights";

    // The options menu starts with the device settings.
    const auto menu = editor->buildOptionsMenu();
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Audio & MIDI Configuration...");
}

TEST_F (StandaloneFrame, DraggingTheFramesTempoFieldSetsTheCoresTempo)
{
    ASSERT_NE (editor, nullptr);
    auto* transport = dynamic_cast<ITransport*> (core.get());
    ASSERT_NE (transport, nullptr);
    auto* tempo = widget (EditorBase::tempoField);
    ASSERT_NE (tempo, nullptr);
    TestWindow::showAtOrigin (*editor);

    // 50 pixels up from 120 BPM: 130 BPM.
    const auto start = tempo->getScreenBounds().getCentre();
    TestWindow::Pointer pointer;
    // Both points are offsets from the start, so the 50 pixels count once; adding up 25 and 50
    // would give 135 BPM.
    pointer.drag (start, { start.translated (0, -25), start.translated (0, -50) });
    EXPECT_FLOAT_EQ (transport->getTempo(), 130.0f);
    EXPECT_FLOAT_EQ (dynamic_cast<KUVTempo*> (tempo)->getTempo(), 130.0f);
}
