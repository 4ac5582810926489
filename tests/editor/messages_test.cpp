// Pending messages, standard output when no window should appear, and the alerts shown
// through the toolkit's look-and-feel, answered with Return and Escape under X.

#include "editor/toolkit/KUVAlertWindow.h"
#include "tests/support/time_scale.h"
#include "editor/toolkit/Messages.h"
#include "support/toolkit_fixture.h"
#include "support/ui_script.h"

#include <atomic>
#include <thread>

// Covers the pending-message string, its output as a line of text, and showMessage called from the
// message thread, from workers, under the message manager lock and from a thread told to stop. A
// UiTest::Script plays the user: onModal reads the open box, then pressToClose sends the key. A
// question blocks its caller until it is answered, so on the message thread the script has to be
// started first. A notice returns at once, so those tests pump messages until the box has settled
// and only then start the script.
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
    // The text refused above is accepted now: it was the occupied string that refused it, not the
    // text itself.
    setMessageIfEmpty (pending, "second");
    EXPECT_EQ (pending, "second");
}

TEST (Messages, ReportWithoutAlertWritesALineToStandardOutputAndEmptiesTheMessage)
{
    juce::String pending ("Preset could not be loaded.");
    // One capture spans all three calls below, so the expected text also proves that nothing else
    // was printed.
    testing::internal::CaptureStdout();
    reportMessage (pending, false);
    juce::String empty;
    // An empty message prints nothing, not even a line break.
    reportMessage (empty, false);
    // In a printf format, "% d" would be a conversion. The text has to come out unchanged, as
    // data.
    EXPECT_EQ (printMessage ("100% done"), 0);
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "Preset could not be loaded.\n100% done\n");
    EXPECT_TRUE (pending.isEmpty());
}

class AlertTest : public ToolkitUiTest
{
protected:
    // Null when no modal component is up or when it is of another class, so callers test the
    // result.
    static KUVAlertWindow* modalAlert() { return dynamic_cast<KUVAlertWindow*> (UiTest::topModal()); }
};

TEST_F (AlertTest, OkCancelQuestionAnswersTrueOnReturnAndFalseOnEscape)
{
    for (const auto& [key, expected] : { std::pair<const char*, bool> { "Return", true }, { "Escape", false } })
    {
        juce::String title;
        // No box can have -1 buttons, so the check below fails if the step never ran or found no
        // alert.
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
        // Has to come before showMessage, which does not return until the box is answered. The
        // steps run from the box's own loop and fill the variables that are checked afterwards.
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
                        // Screen coordinates, because the screenshot covers the screen. The button
                        // bounds below are relative to the alert.
                        bounds = alert->getScreenBounds();
                        okBounds = alert->getImageButton (0)->getBounds();
                        cancelBounds = alert->getImageButton (1)->getBounds();
                        // Taken while the box is still up. The pixels are examined after it has
                        // closed.
                        shot = UiTest::screenshot();
                    })
        .pressToClose ("Escape");
    script.start();
    showMessage ("Two buttons.", true);
    ASSERT_FALSE (script.timedOut());
    ASSERT_TRUE (shot.isValid());
    const int w = bounds.getWidth(), h = bounds.getHeight();
    // OK spans w - 148 to w - 82 and Cancel w - 76 to w - 10, which leaves 6 pixels between them,
    // 10 at the right and 8 below.
    EXPECT_EQ (okBounds, juce::Rectangle<int> (w - 148, h - 32, 66, 24));
    EXPECT_EQ (cancelBounds, juce::Rectangle<int> (w - 76, h - 32, 66, 24));

    const auto at = [&] (int x, int y) { return shot.getPixelAt (bounds.getX() + x, bounds.getY() + y); };
    // The alert's background, left of the buttons.
    EXPECT_EQ (at (8, h - 20).getARGB(), 0xff484848u);
    // Inside the OK picture (62 x 20 centred in 66 x 24): its dark face, and the outline at its edge.
    const auto face = at (w - 148 + 2 + 6, h - 32 + 2 + 10);
    // The background 0x48 has a brightness of about 0.28 and would pass this limit too, so the
    // second check is needed to show that a button was painted there.
    EXPECT_LT (face.getBrightness(), 0.35f);
    EXPECT_NE (face.getARGB(), 0xff484848u);
    // The middle of the picture's top row. Here the limit of 0.15 is low enough to rule out the
    // background by itself.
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
        // showMessage has already returned, so the box appears and settles only while messages are
        // pumped here.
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
        // No modal call is running the loop for the script, so the test pumps until its steps are
        // done.
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished(); })) << key;
        EXPECT_FALSE (script.timedOut()) << key << " did not close it";
    }
}

TEST_F (AlertTest, AQuestionFromAWorkerWaitsForTheUsersAnswerOnTheMessageThread)
{
    for (const auto& [key, expected] : { std::pair<const char*, bool> { "Return", true }, { "Escape", false } })
    {
        // -1 is unanswered, 0 is no and 1 is yes. Atomic because the worker writes it while the
        // message thread reads it.
        std::atomic<int> answer { -1 };
        std::thread worker ([&] { answer = showMessage ("Asked from a worker.", true) ? 1 : 0; });
        // -2 is never stored in answer, so a step that did not run cannot pass for "still
        // unanswered".
        int buttons = -1, answerWhileShown = -2;
        UiTest::Script script;
        script.onModal ([&]
                        {
                            answerWhileShown = answer.load();
                            if (auto* alert = modalAlert())
                                buttons = alert->getNumImageButtons();
                        })
            .pressToClose (key);
        script.start();
        // The worker needs this thread to show the box and take the key. Joining before the answer
        // is there would block both threads for good.
        EXPECT_TRUE (UiTest::pumpUntil ([&] { return answer.load() != -1; }, 30000)) << key;
        worker.join();
        EXPECT_FALSE (script.timedOut()) << key;
        EXPECT_EQ (buttons, 2) << key;
        EXPECT_EQ (answerWhileShown, -1) << key << ": answered before the user did";
        EXPECT_EQ (answer.load(), expected ? 1 : 0) << key;
    }
}

TEST_F (AlertTest, ANoticeFromAWorkerIsPostedAndReturnsAtOnce)
{
    bool notice = false;
    std::thread worker ([&] { notice = showMessage ("Told from a worker.", false); });
    // Nothing is pumped before the join, so a notice that waited for the message thread would hang
    // here. The join also makes the plain bool ready to read.
    worker.join();
    EXPECT_TRUE (notice);
    ASSERT_TRUE (UiTest::pumpUntil (UiTest::modalSettled));
    auto* alert = modalAlert();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getNumImageButtons(), 1);
    UiTest::Script script;
    script.pressToClose ("Return").start();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished(); }));
    EXPECT_FALSE (script.timedOut());
}

TEST_F (AlertTest, AThreadHoldingTheMessageManagerLockCannotAskAndIsAnsweredNo)
{
    // The message thread waits for that thread: a box could never be answered.
    std::atomic<int> answer { -1 };
    std::thread worker ([&]
                        {
                            // A worker gets this lock only when the message thread lets it in, so
                            // the test pumps below before it joins.
                            const juce::MessageManagerLock lock;
                            answer = showMessage ("Asked under the lock.", true) ? 1 : 0;
                        });
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ (answer.load(), 0);
    EXPECT_TRUE (UiTest::pumpPosted()); // a box put off to the message loop would be up by now
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "a box was shown";
}

TEST_F (AlertTest, AThreadToldToStopGivesUpWaitingForTheAnswer)
{
    // A juce::Thread, because it carries the exit flag that ends the wait. A std::thread has none.
    struct Asker final : public juce::Thread
    {
        Asker() : juce::Thread ("asker") {}
        void run() override { answer = showMessage ("Asked by a thread that is stopped.", true) ? 1 : 0; }
        std::atomic<int> answer { -1 };
    } asker;
    int answerWhileShown = -2;
    UiTest::Script script;
    // The box runs its own loop inside the message thread: the steps run from there.
    script.onModal ([&]
                    {
                        answerWhileShown = asker.answer.load();
                        // Set only after the answer has been sampled, so -1 there means the thread
                        // was still waiting when it was told to stop.
                        asker.signalThreadShouldExit();
                    })
        .waitFor ([&] { return asker.answer.load() != -1; }, [] {})
        .pressToClose ("Return"); // OK on the box still up confirms nothing any more
    asker.startThread();
    script.start();
    EXPECT_TRUE (UiTest::pumpUntil ([&] { return script.finished(); }, 30000));
    EXPECT_FALSE (script.timedOut());
    EXPECT_EQ (answerWhileShown, -1) << "answered before the user did";
    // The thread must have ended before asker goes out of scope, as JUCE requires of a Thread.
    EXPECT_TRUE (asker.waitForThreadToExit (tarvo2::test::scaledMs (5000)));
    // Giving up counts as no, and the later Return on the box does not change that.
    EXPECT_EQ (asker.answer.load(), 0);
}

TEST_F (AlertTest, ThreeButtonsRequestedGiveOkAndCancel)
{
    // The caller owns the window. The labels and the count of three passed in are not what comes
    // out: the box gets its own OK and Cancel.
    std::unique_ptr<juce::AlertWindow> window (
        lookAndFeel.createAlertWindow ("Tarvo2", "Three?", "Yes", "No", "Maybe", juce::MessageBoxIconType::NoIcon, 3, nullptr));
    auto* alert = dynamic_cast<KUVAlertWindow*> (window.get());
    ASSERT_NE (alert, nullptr);
    ASSERT_EQ (alert->getNumImageButtons(), 2);
    EXPECT_EQ (alert->getImageButton (0)->getName(), "OK");
    EXPECT_EQ (alert->getImageButton (1)->getName(), "Cancel");
    EXPECT_TRUE (alert->getImageButton (0)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (alert->getImageButton (1)->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    // 1 for OK and 0 for Cancel, as in JUCE's own OK/Cancel boxes.
    EXPECT_EQ (alert->getImageButton (0)->getCommandID(), 1);
    EXPECT_EQ (alert->getImageButton (1)->getCommandID(), 0);

    // No buttons requested gives none, so the pair above is not put on every box.
    std::unique_ptr<juce::AlertWindow> none (
        lookAndFeel.createAlertWindow ("Tarvo2", "None", {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, nullptr));
    EXPECT_EQ (dynamic_cast<KUVAlertWindow*> (none.get())->getNumImageButtons(), 0);
}
