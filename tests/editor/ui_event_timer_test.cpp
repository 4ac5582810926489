// UI events posted from other threads while the editor's timer runs: they coalesce, and every
// component action happens on the message thread. Checked on the rendered widgets.

#include "tests/editor/support/ui_script.h"
#include "tests/editor/toolkit_fixture.h"

#include <juce_events/juce_events.h>

namespace
{
/** A black block that notes any change made off the message thread. */
class Block : public ProbeWidget
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void moved() override { check(); }
    void visibilityChanged() override { check(); }
    void poll() override
    {
        check();
        ProbeWidget::poll();
    }
    void check()
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            offThread = true;
    }
    std::atomic<bool> offThread { false };
};

class WhitePanel : public ProbeWidget
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
};

constexpr int kBlockType = 120;
constexpr int kWhiteType = 121;

/** The editor's tick: carries out the queued events every 33 ms. */
class Ticker : public juce::Timer
{
public:
    explicit Ticker (UIEventHandler& h) : handler (h) { startTimer (33); }
    ~Ticker() override { stopTimer(); }
    void timerCallback() override
    {
        handler.processUIEvents();
        ++ticks;
    }
    UIEventHandler& handler;
    int ticks = 0;
};
} // namespace

TEST_F (ToolkitTest, EventsPostedFromAnotherThreadRunOnTheMessageThreadAtTheTicks)
{
    factories[kBlockType] = &createWidgetOfClass<Block>;
    factories[kWhiteType] = &createWidgetOfClass<WhitePanel>;
    auto* panel = widgets.createWidget (kRootId, kWhiteType, 2, kNone, 0, 0, 200, 100, true);
    auto* block = dynamic_cast<Block*> (widgets.createWidget (2, kBlockType, 3, kNone, 10, 10, 20, 20, true));
    ASSERT_NE (block, nullptr);

    Ticker ticker (handler);
    std::atomic<bool> done { false };
    std::thread poster ([&] {
        // A burst of requests as the core or a cache would make them, coalescing per widget.
        for (int i = 0; i < 500; ++i)
        {
            queue.post (UIEvent::setVisible (3, i % 2 == 0));
            queue.post (UIEvent::refresh (3));
        }
        queue.post (UIEvent::setVisible (3, true));
        queue.post (UIEvent::moveTo (3, 150, 60));
        done = true;
    });

    UiTest::pumpUntil ([&] { return done && queue.getNumQueued() == 0 && block->getX() == 150; }, 6000);
    poster.join();

    EXPECT_FALSE (block->offThread.load());
    EXPECT_TRUE (block->isVisible());
    EXPECT_EQ (block->getBounds(), juce::Rectangle<int> (150, 60, 20, 20));
    EXPECT_EQ (queue.getNumQueued(), 0);
    // The move took 16 ticks at least; the burst of 1000 requests far fewer polls.
    EXPECT_GE (ticker.ticks, 16);
    EXPECT_LT (block->polls, 100);

    const auto shot = panel->createComponentSnapshot (panel->getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (160, 70).getARGB(), juce::Colours::black.getARGB());
    EXPECT_EQ (shot.getPixelAt (20, 20).getARGB(), juce::Colours::white.getARGB());
}
