// Pending messages, standard output when no window should appear, and the alerts shown
// through the toolkit's look-and-feel, answered with Return and Escape under X.

#include "editor/toolkit/KUVAlertWindow.h"
#include "editor/toolkit/Messages.h"
#include "support/toolkit_fixture.h"
#include "support/ui_script.h"

#include <thread>

TEST (Messages, PendingMessageKeepsTheFirstTextOfASequence)
{
    juce::String pending;
    EXPECT_FALSE (hasMessage (pending));
    setMessageIfEmpty (pending, "first");
    setMessageIfEmpty (pending, "second");
    EXPECT_EQ (pending, "first");
    EXPECT_TRUE (hasMessage (pending));
    clearMessage (pending);
    EXPECT_FALSE (hasMessage (pending));
    setMessageIfEmpty (pending, "second");
    EXPECT_EQ (pending, "second");
}

TEST (Messages, ReportWithoutAlertWritesALineToStandardOutputAndEmptiesTheMessage)
{
    juce::String pending ("Preset could not be loaded.");
    testing::internal::CaptureStdout();
    reportMessage (pending, false);
    juce::String empty;
    reportMessage (empty, false);
    EXPECT_EQ (printMessage ("100% done"), 0);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Preset could not be loaded.\n100% done\n");
    EXPECT_TRUE (pending.isEmpty());
}

class AlertTest : public ToolkitUiTest
{
protected:
    static KUVAlertWindow* modalAlert() { return dynamic_cast<KUVAlertWindow*> (UiTest::topModal()); }
};

TEST_F (AlertTest, OkCancelQuestionAnswersTrueOnReturnAndFalseOnEscape)
{
    for (const auto& [key, expected] : { std::pair<const char*, bool> { "Return", true }, { "Escape", false } })
    {
        juce::String title;
        int buttons = -1;
        UiTest::Script script;
        script.onModal ([&]
                        {
                            if (auto* alert = modalAlert())
                            {
                                title = alert->getName();
                                buttons = alert->getNumImageButtons();
                            }
                        })
            .pressToClose (key);
        script.start();
        const bool answer = showMessage ("Replace the file?", true);
        EXPECT_FALSE (script.timedOut()) << key;
        EXPECT_EQ (answer, expected) << key;
        EXPECT_EQ (title, "Tarvo2");
        EXPECT_EQ (buttons, 2);
    }
}

TEST_F (AlertTest, AlertHasPictureButtonsAtItsBottomRightOnItsDarkBackground)
{
    juce::Image shot;
    juce::Rectangle<int> bounds, okBounds, cancelBounds;
    UiTest::Script script;
    script.onModal ([&]
                    {
                        auto* alert = modalAlert();
                        if (alert == nullptr)
                            return;
                        bounds = alert->getScreenBounds();
                        okBounds = alert->getImageButton (0)->getBounds();
                        cancelBounds = alert->getImageButton (1)->getBounds();
                        shot = UiTest::screenshot();
                    })
        .pressToClose ("Escape");
    script.start();
    showMessage ("Two buttons.", true);
    ASSERT_FALSE (script.timedOut());
    ASSERT_TRUE (shot.isValid());
    const int w = bounds.getWidth(), h = bounds.getHeight();
    EXPECT_EQ (okBounds, juce::Rectangle<int> (w - 148, h - 32, 66, 24));
    EXPECT_EQ (cancelBounds, juce::Rectangle<int> (w - 76, h - 32, 66, 24));

    const auto at = [&] (int x, int y) { return shot.getPixelAt (bounds.getX() + x, bounds.getY() + y); };
    // The alert's background, left of the buttons.
    EXPECT_EQ (at (8, h - 20).getARGB(), 0xff484848u);
    // Inside the OK picture (62 x 20 centred in 66 x 24): its dark face, and the outline at its edge.
    const auto face = at (w - 148 + 2 + 6, h - 32 + 2 + 10);
    EXPECT_LT (face.getBrightness(), 0.35f);
    EXPECT_NE (face.getARGB(), 0xff484848u);
    const auto edge = at (w - 148 + 2 + 31, h - 32 + 2);
    EXPECT_LT (edge.getBrightness(), 0.15f);
}

TEST_F (AlertTest, SingleButtonAlertReturnsAtOnceAndClosesOnEitherKey)
{
    for (const char* key : { "Return", "Escape" })
    {
        int buttons = -1;
        juce::String buttonName;
        EXPECT_TRUE (showMessage ("Preset could not be saved.", false)) << key;
        ASSERT_TRUE (UiTest::pumpUntil (UiTest::modalSettled)) << key;
        if (auto* alert = modalAlert())
        {
            buttons = alert->getNumImageButtons();
            buttonName = alert->getImageButton (0)->getName();
            EXPECT_EQ (alert->getName(), "Tarvo2");
        }
        EXPECT_EQ (buttons, 1);
        EXPECT_EQ (buttonName, "OK");
        UiTest::Script script;
        script.pressToClose (key).start();
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished(); })) << key;
        EXPECT_FALSE (script.timedOut()) << key << " did not close it";
    }
}

TEST_F (AlertTest, AlertsRequestedOffTheMessageThreadArePostedAndConfirmNothing)
{
    bool question = true, notice = false;
    std::thread worker ([&]
                        {
                            question = showMessage ("Asked from a worker.", true);
                            notice = showMessage ("Told from a worker.", false);
                        });
    worker.join();
    EXPECT_FALSE (question);
    EXPECT_TRUE (notice);
    // Both arrive as one-button alerts on the message thread.
    auto& modals = *juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (UiTest::pumpUntil ([&] { return modals.getNumModalComponents() == 2 && UiTest::modalSettled(); }));
    for (int i = 0; i < 2; ++i)
    {
        auto* alert = dynamic_cast<KUVAlertWindow*> (modals.getModalComponent (i));
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getNumImageButtons(), 1);
    }
    UiTest::Script script;
    script.pressToClose ("Return").start();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished(); }));
    EXPECT_FALSE (script.timedOut());
}

TEST_F (AlertTest, ThreeButtonsRequestedGiveOkAndCancel)
{
    std::unique_ptr<juce::AlertWindow> window (
        lookAndFeel.createAlertWindow ("Tarvo2", "Three?", "Yes", "No", "Maybe", juce::MessageBoxIconType::NoIcon, 3, nullptr));
    auto* alert = dynamic_cast<KUVAlertWindow*> (window.get());
    ASSERT_NE (alert, nullptr);
    ASSERT_EQ (alert->getNumImageButtons(), 2);
    EXPECT_EQ (alert->getImageButton (0)->getName(), "OK");
    EXPECT_EQ (alert->getImageButton (1)->getName(), "Cancel");
    EXPECT_TRUE (alert->getImageButton (0)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (alert->getImageButton (1)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (alert->getImageButton (0)->getCommandID(), 1);
    EXPECT_EQ (alert->getImageButton (1)->getCommandID(), 0);

    std::unique_ptr<juce::AlertWindow> none (
        lookAndFeel.createAlertWindow ("Tarvo2", "None", {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, nullptr));
    EXPECT_EQ (dynamic_cast<KUVAlertWindow*> (none.get())->getNumImageButtons(), 0);
}
