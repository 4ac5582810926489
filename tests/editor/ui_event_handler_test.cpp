// Carrying out UI events: refreshes, the 16 handlings of a move, visibility, image flashes,
// clip lights, bringing to front, unknown kinds and targets, and events posted during a pass.

#include "tests/editor/toolkit_fixture.h"

namespace
{
int movedTo (int start, int destination, int handling)
{
    // The last handling returns the destination itself, so rounding in the fraction below cannot
    // leave a widget a pixel short.
    if (handling >= 16)
        return destination;
    // The first handling moves nothing and each later one adds a fifteenth of the way, cut off
    // towards zero. From 10 to 160 the sixth stands at 10 + 150 * 5 / 15 = 60. The float factor
    // repeats the arithmetic expected of the handler, so a change of rounding there has to be made
    // here too.
    return start + (int) ((float) (destination - start) * ((float) (handling - 1) * 0.06666667f));
}
} // namespace

TEST_F (ToolkitTest, MoveToTakesSixteenHandlingsKeepingTheSize)
{
    auto* w = make (3); // at (10, 20), 30 x 40
    // One axis grows and the other falls below zero, so truncation is checked for both signs. Each
    // pass is one handling, and the event stays queued until the sixteenth.
    queue.post (UIEvent::moveTo (3, 160, -25));

    for (int handling = 1; handling <= 16; ++handling)
    {
        SCOPED_TRACE (handling);
        handler.processUIEvents();
        EXPECT_EQ (w->getX(), movedTo (10, 160, handling));
        EXPECT_EQ (w->getY(), movedTo (20, -25, handling));
        EXPECT_EQ (w->getWidth(), 30);
        EXPECT_EQ (w->getHeight(), 40);
        EXPECT_EQ (queue.getNumQueued(), handling < 16 ? 1 : 0);
    }
    // The 15th handling stands at 14/15 of the way, short of the destination.
    EXPECT_EQ (movedTo (10, 160, 15), 150);
}

TEST_F (ToolkitTest, MoveToTheOwnPositionRepositionsWithoutMoving)
{
    auto* w = make (3);
    queue.post (UIEvent::moveTo (3, 10, 20));
    int passes = 0;
    // A move without distance is not cut short but takes its full sixteen passes. The limit of 100
    // ends the loop if the event were never finished.
    while (queue.getNumQueued() > 0 && passes < 100)
    {
        handler.processUIEvents();
        ++passes;
        EXPECT_EQ (w->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    }
    EXPECT_EQ (passes, 16);
}

TEST_F (ToolkitTest, MoveOfARemovedWidgetIsDroppedAtItsNextHandling)
{
    make (3);
    queue.post (UIEvent::moveTo (3, 100, 100));
    handler.processUIEvents();
    handler.processUIEvents();
    EXPECT_EQ (queue.getNumQueued(), 1);

    // The move is in the middle of its run when the widget goes, so the handler has to look its
    // target up by id at each handling and not only at the first.
    widgets.removeWidget (3);
    handler.processUIEvents();
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, ANewMoveDuringAnAnimationRestartsFromTheCurrentPlace)
{
    auto* w = make (3);
    queue.post (UIEvent::moveTo (3, 160, 20));
    for (int i = 0; i < 6; ++i)
        handler.processUIEvents();
    const int reached = w->getX();
    EXPECT_EQ (reached, movedTo (10, 160, 6));

    // The second move starts from 60, where the first had got to, and not from 10. Its first
    // handling therefore leaves the widget in place, and fifteen more bring it back to 10.
    queue.post (UIEvent::moveTo (3, 10, 20)); // coalesces with the kept one: step 0 again
    handler.processUIEvents();
    EXPECT_EQ (w->getX(), reached);
    for (int i = 0; i < 15; ++i)
        handler.processUIEvents();
    EXPECT_EQ (w->getX(), 10);
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, FlashImageShowsTheFlashAtOnceAndTheRestAfterItsTicks)
{
    auto* light = make<ImageProbe> (100016, {}, ProbeType::image);
    queue.post (UIEvent::flashImage (100016, 10003, 10004, 5));

    // The first tick counts as one of the five: it shows the flash image, the next three only
    // count, and the fifth shows the rest image. A poll goes with each change of image and not
    // with each tick.
    const std::vector<std::vector<int>> imagesAfter = {
        { 10003 }, { 10003 }, { 10003 }, { 10003 }, { 10003, 10004 },
    };
    const std::vector<int> pollsAfter = { 1, 1, 1, 1, 2 };
    for (size_t tick = 0; tick < imagesAfter.size(); ++tick)
    {
        SCOPED_TRACE (tick + 1);
        handler.processUIEvents();
        EXPECT_EQ (light->images, imagesAfter[tick]);
        EXPECT_EQ (light->polls, pollsAfter[tick]);
        EXPECT_EQ (queue.getNumQueued(), tick < 4 ? 1 : 0);
    }
}

TEST_F (ToolkitTest, FlashPostedWhileCountingRestartsWithTheNewImages)
{
    auto* light = make<ImageProbe> (100016, {}, ProbeType::image);
    queue.post (UIEvent::flashImage (100016, 10003, 10004, 5));
    for (int i = 0; i < 3; ++i)
        handler.processUIEvents();

    // Another MIDI message: the light stays lit five more ticks.
    queue.post (UIEvent::flashImage (100016, 10003, 10004, 5));
    // Without the restart the rest image would come after two more ticks, 5 - 3. Instead the flash
    // image is set a second time and four ticks pass without the rest image; the fifth brings it.
    for (int i = 0; i < 4; ++i)
        handler.processUIEvents();
    EXPECT_EQ (light->images, std::vector<int> ({ 10003, 10003 }));
    handler.processUIEvents();
    EXPECT_EQ (light->images, std::vector<int> ({ 10003, 10003, 10004 }));
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, FlashOfOneTickOrLessShowsTheRestImageAtOnce)
{
    auto* light = make<ImageProbe> (7, {}, ProbeType::image);
    // With no tick left to wait, both images are set in one pass and the event is not kept. Zero
    // and negative counts behave like 1 instead of counting on without end.
    for (const int ticks : { 1, 0, -3 })
    {
        SCOPED_TRACE (ticks);
        light->images.clear();
        queue.post (UIEvent::flashImage (7, 1, 2, ticks));
        handler.processUIEvents();
        EXPECT_EQ (light->images, std::vector<int> ({ 1, 2 }));
        EXPECT_EQ (queue.getNumQueued(), 0);
    }
}

TEST_F (ToolkitTest, EventsForMissingOrUnfitTargetsAndUnknownKindsAreDropped)
{
    auto* plain = make (7);
    // Every event here has its own pair of target and kind, so none is merged away before it
    // reaches the handler.
    std::vector<UIEvent> events = {
        UIEvent::flashImage (7, 1, 2, 5), // not an image widget
        UIEvent::clearClip (7),           // not a meter
        UIEvent::moveTo (99, 1, 1),       // no such widget
        UIEvent::flashImage (99, 1, 2, 5),
        UIEvent::setVisible (99, false),
        UIEvent::toFront (99),
        UIEvent::refresh (99),
    };
    for (const int kind : { 0, 2, 8, -1 })
    {
        // The unknown kinds carry the payload that would hide widget 7, so taking one of them for
        // a visibility event would show in isVisible() below.
        UIEvent e = UIEvent::setVisible (7, false);
        e.kind = kind;
        events.push_back (e);
    }
    for (const auto& e : events)
        queue.post (e);

    handler.processUIEvents();
    EXPECT_EQ (queue.getNumQueued(), 0);
    EXPECT_TRUE (plain->isVisible());
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_TRUE (probeLog().empty());
}

TEST_F (ToolkitTest, SetVisibleReadsTheLowByte)
{
    auto* w = make (7);
    struct Case
    {
        int32_t word;
        bool visible;
    };
    // 0x100 is not zero as a word but its low byte is, so the widget hides; 0x1ff has 0xff there
    // and shows it. The expected results alternate, so no case passes merely because the widget
    // kept its last state.
    for (const auto& c : { Case { 0, false }, Case { 1, true }, Case { 0x100, false }, Case { 0x1ff, true } })
    {
        SCOPED_TRACE (c.word);
        // The factory takes a bool, so a word with higher bits set has to be written into the
        // payload afterwards.
        auto e = UIEvent::setVisible (7, false);
        e.payload[0] = c.word;
        queue.post (e);
        handler.processUIEvents();
        EXPECT_EQ (w->isVisible(), c.visible);
    }
}

TEST_F (ToolkitTest, RefreshPollsTheWidgetOrEveryWidgetBoundToTheParameter)
{
    make (1, { 4 });
    make (2, { 5, 4 });
    make (3, { 5 });
    bindings.add (4, 1); // bound twice: polled twice

    queue.post (UIEvent::refresh (3));
    handler.processUIEvents();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 3" }));

    probeLog().clear();
    queue.post (UIEvent::refreshParameter (4));
    handler.processUIEvents();
    // The polls come in the order the bindings were added, and the binding added last polls widget
    // 1 again. Widget 2 is reached through its second parameter, so a refresh is not limited to
    // primary ones.
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 1", "poll 2", "poll 1" }));

    probeLog().clear();
    queue.post (UIEvent::refreshParameter (6)); // no bindings
    handler.processUIEvents();
    EXPECT_TRUE (probeLog().empty());
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, ClearClipReachesMetersAndToFrontRaisesAWidget)
{
    auto* meter = make<MeterProbe> (20004, {}, ProbeType::meter);
    auto* a = make (1);
    make (2);
    queue.post (UIEvent::clearClip (20004));
    queue.post (UIEvent::clearClip (20004));
    queue.post (UIEvent::toFront (1));
    handler.processUIEvents();

    // The two clears merge in the queue, so the meter is cleared once. Widget 1 was made before
    // widget 2 and would lie behind it; the last child index is the front.
    EXPECT_EQ (meter->clears, 1);
    EXPECT_EQ (root->getIndexOfChildComponent (a), root->getNumChildComponents() - 1);
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, EventsPostedDuringAPassAreCarriedOutInTheSamePass)
{
    auto* first = make (1);
    auto* second = make (2);
    auto* light = make<ImageProbe> (3, {}, ProbeType::image);
    // The poll adds to the queue while the handler is working through it. One call has to carry
    // out both new events, so the handler must go on until the queue is empty and not stop at the
    // number it began with.
    first->onPoll = [this] {
        queue.post (UIEvent::setVisible (2, false));
        queue.post (UIEvent::refresh (3));
    };

    queue.post (UIEvent::refresh (1));
    handler.processUIEvents();
    EXPECT_FALSE (second->isVisible());
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 1", "poll 3" }));
    EXPECT_EQ (light->polls, 1);
    EXPECT_EQ (queue.getNumQueued(), 0);
}

TEST_F (ToolkitTest, MovePostedDuringAPassForAMovingWidgetTakesOverAtTheEndOfThePass)
{
    // A widget's poll asks for another move of a widget that is already moving: both are
    // handled once in this pass and kept; when they return to the queue the later one wins.
    auto* mover = make (5);
    auto* poster = make (6);
    poster->onPoll = [this] { queue.post (UIEvent::moveTo (5, 500, 500)); };

    queue.post (UIEvent::moveTo (5, 160, 20));
    queue.post (UIEvent::refresh (6));
    handler.processUIEvents();
    EXPECT_EQ (mover->getPosition(), juce::Point<int> (10, 20));
    ASSERT_EQ (queue.getNumQueued(), 1);

    handler.processUIEvents();
    // The later move wins but goes on from the step and start already reached, so this is its
    // second handling: 490 / 15 = 32.67 truncates to 32 and x becomes 42; 480 / 15 = 32 puts y at
    // 52.
    EXPECT_EQ (mover->getX(), 10 + (int) (490.0f * 0.06666667f));
    EXPECT_EQ (mover->getY(), 20 + (int) (480.0f * 0.06666667f));
}
