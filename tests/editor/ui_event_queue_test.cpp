// The UI event queue: coalescing on (target, kind), order, the deferred list and posting from
// several threads.

#include "editor/toolkit/IEventQueueAccessor.h"
#include "editor/toolkit/UIEventQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Emptying the queue lets a test look at all events in the order they would be carried out, and
// leaves it ready for a second check.
std::vector<UIEvent> drain (UIEventQueue& q)
{
    std::vector<UIEvent> out;
    UIEvent e;
    while (q.pop (e))
        out.push_back (e);
    return out;
}
} // namespace

TEST (UIEventQueue, EventsOfOneTargetAndKindCoalesceIntoTheOldest)
{
    UIEventQueue q;
    q.post (UIEvent::setVisible (5, false));
    q.post (UIEvent::refresh (5));
    q.post (UIEvent::setVisible (6, false));
    // This one meets the first event and takes no place of its own, so four posts leave three
    // events and widget 5 still comes before widget 6.
    q.post (UIEvent::setVisible (5, true));

    const auto events = drain (q);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].target, 5);
    EXPECT_EQ (events[0].kind, (int) UIEventKind::setVisible);
    EXPECT_EQ (events[0].payload[0], 1); // the later visibility, in the older event's place
    EXPECT_EQ (events[1].kind, (int) UIEventKind::refresh);
    EXPECT_EQ (events[2].target, 6);
    EXPECT_EQ (events[2].payload[0], 0);
}

TEST (UIEventQueue, CoalescingTakesStepAndPayloadButKeepsTheByParameterFlag)
{
    UIEventQueue q;
    auto flash = UIEvent::flashImage (100016, 10003, 10004, 5);
    // A step other than 0 stands for a flash that is already counting. The newer event brings step
    // 0, which is what makes a repeated flash or move start again.
    flash.step = 3;
    q.post (flash);
    q.post (UIEvent::flashImage (100016, 1, 2, 7));

    // A refresh by parameter 4 and a refresh of widget 4 share target and kind: they meet.
    q.post (UIEvent::refreshParameter (4));
    q.post (UIEvent::refresh (4));

    const auto events = drain (q);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].step, 0);
    EXPECT_EQ (events[0].payload[0], 1);
    EXPECT_EQ (events[0].payload[1], 2);
    EXPECT_EQ (events[0].payload[2], 7);
    EXPECT_EQ (events[1].byParameter, 1);
}

TEST (UIEventQueue, PopTakesTheOldestAndFailsWhenEmpty)
{
    UIEventQueue q;
    UIEvent e;
    EXPECT_FALSE (q.pop (e));
    // Each target is different, so nothing merges and all 600 must be held and come out in the
    // order they were posted.
    for (int i = 0; i < 600; ++i) // beyond the reserved room
        q.post (UIEvent::refresh (i));
    EXPECT_EQ (q.getNumQueued(), 600);
    for (int i = 0; i < 600; ++i)
    {
        ASSERT_TRUE (q.pop (e));
        EXPECT_EQ (e.target, i);
    }
    EXPECT_FALSE (q.pop (e));
}

TEST (UIEventQueue, DeferredEventOverwritesANewerOneOfTheSameTargetAndKind)
{
    UIEventQueue q;
    auto kept = UIEvent::moveTo (9, 100, 50);
    // The kept move carries its progress in the step and in the last two payload words. On its
    // return all of this has to replace the newer event, or a running move would lose its place.
    kept.step = 4;
    kept.payload[2] = 10;
    kept.payload[3] = 20;
    q.postDeferred (kept);
    q.postDeferred (UIEvent::refresh (1));
    EXPECT_EQ (q.getNumQueued(), 0);

    q.post (UIEvent::moveTo (9, 300, 300)); // posted during the pass
    // Deferred events are not counted until this call. The move takes over the place of the newer
    // one already queued, and the refresh goes in behind it.
    q.requeueDeferred();

    const auto events = drain (q);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].target, 9);
    EXPECT_EQ (events[0].step, 4);
    EXPECT_EQ (events[0].payload[0], 100);
    EXPECT_EQ (events[0].payload[3], 20);
    EXPECT_EQ (events[1].target, 1);

    q.requeueDeferred(); // the deferred list was emptied
    EXPECT_EQ (q.getNumQueued(), 0);
}

TEST (UIEventQueue, PostsFromManyThreadsCoalescePerTarget)
{
    UIEventQueue q;
    std::set<int> refreshed;
    // Multiples of 100 taken modulo 16 give only 0, 4, 8 and 12, so the set has four members and
    // the queue has to end with 16 + 4 = 20 events.
    for (int i = 0; i < 2000; i += 100)
        refreshed.insert (i % 16);
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t)
        posters.emplace_back ([&q, t] {
            for (int i = 0; i < 2000; ++i)
            {
                // The threads disagree about the visibility, and which post comes last depends on
                // timing. Only the number of events is therefore checked: 16000 visibility posts
                // leave one for each of the 16 targets.
                q.post (UIEvent::setVisible (i % 16, (t + i) % 2 == 0));
                if (i % 100 == 0)
                    q.postDeferred (UIEvent::refresh (i % 16));
            }
        });
    for (auto& p : posters)
        p.join();
    // The deferred refreshes are brought in after all threads have ended, so none can arrive
    // behind this call and be missing from the count.
    q.requeueDeferred();

    const auto events = drain (q);
    EXPECT_EQ (events.size(), 16 + refreshed.size());
}

TEST (UIEventQueue, CorePostsThroughTheEditorsAccessor)
{
    // What the core does when MIDI learn is switched: a refresh of the root container, once however
    // often it is switched before the editor's next tick.
    const juce::ScopedJuceInitialiser_GUI gui;
    struct FakeEditor : juce::Component, IEventQueueAccessor
    {
        UIEventQueue* getEventQueue() override { return &events; }
        UIEventQueue events;
    } editor;
    juce::Component notAnEditor;

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (UIEventQueue::postToEditor (&editor, UIEvent::refresh (100000)));
    EXPECT_FALSE (UIEventQueue::postToEditor (&notAnEditor, UIEvent::refresh (100000)));
    EXPECT_FALSE (UIEventQueue::postToEditor (nullptr, UIEvent::refresh (100000)));

    const auto events = drain (editor.events);
    ASSERT_EQ (events.size(), 1u);
    // The event is compared as eight 32-bit words, target and kind first and the rest zero.
    // Reordering or resizing the fields within these 32 bytes fails here, even where code using
    // the field names would still work.
    const int32_t expected[8] = { 100000, 1, 0, 0, 0, 0, 0, 0 };
    EXPECT_EQ (std::memcmp (&events[0], expected, sizeof (expected)), 0);
}
