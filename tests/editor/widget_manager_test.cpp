// The widget manager: creation by type id, parameter lists, placement, lookup, removal and
// polling.

#include "tests/editor/support/ui_script.h"
#include "tests/editor/toolkit_fixture.h"
#include "tests/support/time_scale.h"

#include <chrono>

using Bindings = std::vector<ParameterWidgetBindings::Binding>;

TEST_F (ToolkitTest, CreationHandsTheContextBindsRegistersAndPlacesBeforeInitialising)
{
    // Holds what the widget could see at the moment it was initialised. Checking after creation
    // would show the same end state whatever the order of the steps had been. The flags start as
    // false, so they also fail if the hook never runs.
    struct Seen
    {
        bool found = false, child = false, visible = false, bound = false, polled = false;
        juce::Rectangle<int> bounds;
        WidgetContext context;
    } seen;

    ProbeWidget::onInitialise() = [&] (ProbeWidget& w) {
        seen.found = widgets.findWidget (w.getWidgetId()) == &w;
        seen.child = w.getParentComponent() == root.get();
        seen.visible = w.isVisible();
        seen.bounds = w.getBounds();
        // One binding for each of the two parameters, 3 and 11.
        seen.bound = bindings.getBindings().size() == 2;
        seen.context = w.getContext();
    };

    auto* w = make (7, { 3, 11 });
    ASSERT_NE (w, nullptr);

    EXPECT_EQ (w->getWidgetId(), 7);
    EXPECT_TRUE (w->getWantsKeyboardFocus());
    EXPECT_EQ (w->initialisations, 1);
    // The checks on seen have to stay ahead of the second make below: the hook is still set then
    // and would overwrite them.
    EXPECT_TRUE (seen.found);
    EXPECT_TRUE (seen.child);
    EXPECT_TRUE (seen.visible);
    EXPECT_EQ (seen.bounds, juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_TRUE (seen.bound);
    EXPECT_EQ (seen.context.widgets, &widgets);
    EXPECT_EQ (seen.context.changeNotifier, &core);
    EXPECT_EQ (seen.context.parameterValues, &core);
    EXPECT_EQ (seen.context.commandHandler, &core);
    EXPECT_EQ (seen.context.stateValues, &core);
    EXPECT_EQ (seen.context.valueDescriber, &core);
    EXPECT_EQ (seen.context.undoHandler, &core);
    EXPECT_EQ (seen.context.presetQuery, &core);

    // The first entry of the list becomes the primary parameter and the rest the further ones; all
    // of them are bound.
    EXPECT_EQ (w->getPrimaryParameter(), 3);
    EXPECT_EQ (w->getFurtherParameters(), std::vector<int> ({ 11 }));
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 3, 7 }, { 11, 7 } }));
    EXPECT_EQ (widgets.getParentId (7), kRootId);
    // The new widget lies above its earlier siblings.
    auto* above = make (8);
    // In JUCE a higher child index is drawn further to the front, so index 1 lies above index 0.
    EXPECT_EQ (root->getIndexOfChildComponent (above), 1);
    EXPECT_EQ (root->getIndexOfChildComponent (w), 0);
}

TEST_F (ToolkitTest, ParameterListEndsAtMinusOneOrAfterSixteenEntries)
{
    struct Case
    {
        const char* what;
        std::vector<int> list; // given to createWidget as is (at least 16 entries)
        std::vector<int> bound;
        // Also 0 for an empty list, so the primary parameter alone can't tell "no parameter" from
        // "parameter 0". The first and last cases differ only in what is bound.
        int primary;
    };
    std::vector<int> sixteen, seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.push_back (i + 1);
    // The long list holds 1 to 17 and the expected one 1 to 16, so reading one entry too many
    // would show up as a binding of 17.
    sixteen.assign (seventeen.begin(), seventeen.begin() + 16);

    const std::vector<Case> cases = {
        { "first entry -1", std::vector<int> (16, -1), {}, 0 },
        { "three then -1", { 4, 5, 6, -1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 }, { 4, 5, 6 }, 4 },
        { "sixteen without -1, a 17th after them", seventeen, sixteen, 1 },
        { "index 0 first", { 0, 2, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, { 0, 2 }, 0 },
    };

    int id = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case takes a new id, because the widgets of earlier cases stay registered and a
        // used id would be refused. The bindings are filtered by that id below for the same
        // reason.
        auto* w = dynamic_cast<ProbeWidget*> (
            widgets.createWidget (kRootId, ProbeType::plain, ++id, c.list.data(), 0, 0, 10, 10, true));
        ASSERT_NE (w, nullptr);

        std::vector<int> bound;
        for (const auto& b : bindings.getBindings())
            if (b.widgetId == id)
                bound.push_back (b.parameterIndex);
        EXPECT_EQ (bound, c.bound);
        EXPECT_EQ (w->getPrimaryParameter(), c.primary);
        std::vector<int> all;
        // The primary parameter counts only if something was bound; otherwise its 0 would look
        // like a real index.
        if (! c.bound.empty())
            all.push_back (w->getPrimaryParameter());
        all.insert (all.end(), w->getFurtherParameters().begin(), w->getFurtherParameters().end());
        EXPECT_EQ (all, c.bound);
    }
}

TEST_F (ToolkitTest, FixedSizeWidgetIgnoresTheRequestedSize)
{
    // The helper asks for 30 by 40 at (10, 20). The position is kept, and the size becomes the
    // widget's own 48 by 60.
    auto* own = make (20, {}, ProbeType::fixed);
    EXPECT_EQ (own->getBounds(), juce::Rectangle<int> (10, 20, 48, 60));

    std::vector<int> none (16, -1);
    auto* zero = widgets.createWidget (kRootId, ProbeType::fixed, 21, none.data(), 5, 6, 0, 0, false);
    EXPECT_EQ (zero->getBounds(), juce::Rectangle<int> (5, 6, 48, 60));
    EXPECT_FALSE (zero->isVisible());
}

TEST_F (ToolkitTest, WidgetWithoutAKnownParentIsRegisteredButUnplacedAndInvisible)
{
    for (const int parent : { 0, 4242 })
    {
        SCOPED_TRACE (parent);
        // Without a parent no component owns the widget, so the test has to delete it. Both rounds
        // use id 300, since 4242 % 7 is 0; that works because the first orphan has left the
        // registry before the second is made.
        std::unique_ptr<Widget> orphan (make (300 + parent % 7, { 5 }, ProbeType::plain, parent));
        ASSERT_NE (orphan, nullptr);
        EXPECT_EQ (widgets.findWidget (orphan->getWidgetId()), orphan.get());
        EXPECT_EQ (orphan->getParentComponent(), nullptr);
        EXPECT_FALSE (orphan->isVisible());
        EXPECT_TRUE (orphan->getBounds().isEmpty());
        EXPECT_EQ (orphan->getPosition(), juce::Point<int> (0, 0));
        // The registry keeps the parent id that was asked for, even if no widget has it.
        EXPECT_EQ (widgets.getParentId (orphan->getWidgetId()), parent);
        EXPECT_EQ (bindings.getBindings().size(), 1u);
        // Deleting it by hand also takes it out of the registry and the bindings.
        const int id = orphan->getWidgetId();
        orphan.reset();
        EXPECT_EQ (widgets.findWidget (id), nullptr);
        EXPECT_TRUE (bindings.getBindings().empty());
    }
}

TEST_F (ToolkitTest, UnknownTypeOrFailedFactoryRegistersNothing)
{
    // The first two types have no factory here, while the third has one that fails. The results
    // must be the same.
    for (const int type : { 12, 999, (int) ProbeType::failing })
    {
        SCOPED_TRACE (type);
        std::vector<int> params = { 1, 2, -1 };
        // Filled up to 16 entries, as the function receives only a pointer and can't know the
        // length.
        params.resize (16, -1);
        // Id 50 can be used in every round because a failed creation must not leave it taken.
        EXPECT_EQ (widgets.createWidget (kRootId, type, 50, params.data(), 0, 0, 10, 10, true), nullptr);
        EXPECT_EQ (widgets.findWidget (50), nullptr);
        EXPECT_TRUE (bindings.getBindings().empty());
        EXPECT_EQ (root->getNumChildComponents(), 0);
    }
    EXPECT_EQ (widgets.getNumWidgets(), 1); // the root
}

TEST_F (ToolkitTest, SecondWidgetUnderARegisteredIdIsRefused)
{
    auto* first = make (500, { 1 });
    ASSERT_NE (first, nullptr);

    int initialised = 0;
    // Set after the first widget was made, so it counts only the refused ones. A refusal has to
    // come before the new widget is initialised.
    ProbeWidget::onInitialise() = [&] (ProbeWidget&) { ++initialised; };
    EXPECT_EQ (make (500, { 2, 3 }), nullptr);
    // Without a parent the id is refused as well: the registry decides, not the place in the
    // component tree.
    EXPECT_EQ (make (500, {}, ProbeType::plain, 0), nullptr);

    EXPECT_EQ (initialised, 0);
    EXPECT_EQ (root->getNumChildComponents(), 1);
    EXPECT_EQ (widgets.findWidget (500), first);
    // Parameters 2 and 3 of the refused widget must not be left bound to id 500, where they would
    // reach the first widget.
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 1, 500 } }));
    // The root's own id can't be taken either.
    EXPECT_EQ (make (kRootId), nullptr);
    EXPECT_EQ (widgets.findWidget (kRootId), root.get());
}

TEST_F (ToolkitTest, AnonymousWidgetsArePlacedButNeverRegisteredOrBound)
{
    // Decorations such as separators have no id of their own; several may exist at once.
    auto* a = make (Widget::kAnonymousId, { 4 });
    auto* b = make (Widget::kAnonymousId);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (root->getNumChildComponents(), 2);
    EXPECT_TRUE (a->isVisible() && b->isVisible());
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (10, 20, 30, 40));
    EXPECT_EQ (widgets.findWidget (Widget::kAnonymousId), nullptr);
    // Parameter 4 was given to the first one, but bindings go by widget id, and an anonymous
    // widget has none to be found under.
    EXPECT_TRUE (bindings.getBindings().empty());
    EXPECT_EQ (widgets.getNumWidgets(), 1);
}

TEST_F (ToolkitTest, RemovingAWidgetDeletesItWithItsChildrenAndTheirBindings)
{
    auto* panel = make (10, { 1 });
    make (11, { 2 }, ProbeType::plain, 10);
    // Shares parameter 1 with widgets 10 and 13. Its binding has to go while that of 13 stays, so
    // the removal must go by widget and not by parameter.
    make (12, { 1, 3 }, ProbeType::fixed, 10);
    make (13, { 1 });
    ASSERT_EQ (panel->getNumChildComponents(), 2);

    widgets.removeWidget (10);

    EXPECT_EQ (root->getNumChildComponents(), 1);
    for (const int id : { 10, 11, 12 })
        EXPECT_EQ (widgets.findWidget (id), nullptr) << id;
    EXPECT_NE (widgets.findWidget (13), nullptr);
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 1, 13 } }));

    // The removed poll-list entry is gone too: polling reaches only living widgets.
    widgets.pollWidgets();
    // Widget 13 is of the plain type, which doesn't ask to be polled, so an entry could only come
    // from a removed widget.
    EXPECT_TRUE (probeLog().empty());
}

TEST_F (ToolkitTest, RemovingAnUnknownIdDoesNothing)
{
    make (10, { 1 });
    widgets.removeWidget (77);
    // The anonymous id is treated like an unknown one, so decorations can't be removed this way.
    widgets.removeWidget (Widget::kAnonymousId);
    EXPECT_EQ (widgets.getNumWidgets(), 2);
    EXPECT_EQ (bindings.getBindings().size(), 1u);
    EXPECT_EQ (root->getNumChildComponents(), 1);
}

TEST_F (ToolkitTest, WidgetsDeletedWithTheirParentLeaveTheRegistry)
{
    auto* panel = make (10);
    make (11, { 6 }, ProbeType::polled, 10);
    // Deleted without going through the manager, so the registry, the bindings and the poll list
    // must be cleared by the destruction of the widgets themselves.
    delete panel;

    EXPECT_EQ (widgets.findWidget (10), nullptr);
    EXPECT_EQ (widgets.findWidget (11), nullptr);
    EXPECT_TRUE (bindings.getBindings().empty());
    widgets.pollWidgets();
    EXPECT_TRUE (probeLog().empty());
}

TEST_F (ToolkitTest, PollReachesOnlyWidgetsThatAskedForItInAscendingIdOrder)
{
    // The creation order 30, 5, 17, 12 differs from the id order on purpose. Widget 12 lies inside
    // 30 and is still polled before it, so nesting doesn't matter; 17 is plain and is left out.
    make (30, {}, ProbeType::polled);
    make (5, {}, ProbeType::fixed);
    make (17);
    make (12, {}, ProbeType::polled, 30);

    widgets.pollWidgets();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 5", "poll 12", "poll 30" }));
}

TEST_F (ToolkitTest, AWidgetMayRemoveAnotherWhileBeingPolled)
{
    auto* first = make (1, {}, ProbeType::polled);
    make (2, {}, ProbeType::polled);
    make (3, {}, ProbeType::polled);
    // Widget 2 disappears after the round has begun but before its turn. The manager has to check
    // that each widget still exists right before polling it, or it would call a deleted one.
    first->onPoll = [this] { widgets.removeWidget (2); };

    widgets.pollWidgets();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 1", "poll 3" }));
}

TEST_F (ToolkitTest, APollTakesTheCoresLockWithoutHoldingTheRegistrysLock)
{
    // The editor is made while the core holds its preset store's lock, and every widget made then
    // takes the registry's lock; the program name's poll takes the preset store's lock. One order
    // only: the core's lock first. A poll that held the registry's lock would wait here for a
    // thread that holds the core's lock and waits for the registry.
    juce::CriticalSection coreLock;
    std::atomic<bool> coreLockHeld { false };
    std::atomic<bool> pollGotCoreLock { false };
    // Declared outside the callback so that the thread can outlive the poll and be joined after
    // it.
    std::thread construction;
    auto* polled = make (1, {}, ProbeType::polled);
    polled->onPoll = [&]
    {
        // It has to be a second thread, because a JUCE critical section lets the thread that
        // already holds it enter again.
        construction = std::thread ([&]
                                    {
                                        const juce::ScopedLock sl (coreLock);
                                        coreLockHeld = true;
                                        // The result doesn't matter; the call is made because it
                                        // needs the registry's lock.
                                        widgets.findWidget (1);
                                    });
        // Waits until the other thread really holds the core's lock, so that the attempts below
        // can meet it taken.
        while (! coreLockHeld)
            std::this_thread::yield();
        const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (2000);
        while (! pollGotCoreLock && juce::Time::getMillisecondCounter() < giveUpAt)
        {
            // Tries with a deadline instead of a blocking enter. If the two threads did wait for
            // each other, the test would then fail with a message instead of hanging.
            if (coreLock.tryEnter())
            {
                pollGotCoreLock = true;
                coreLock.exit();
            }
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the step between two looks, inside the wait
        }
    };

    widgets.pollWidgets();
    // Joined only once the poll has returned. Had the manager held the registry's lock, it would
    // be free by now and the thread could finish.
    construction.join();
    EXPECT_TRUE (pollGotCoreLock.load()) << "the poll waited " << tarvo2::test::scaledMs (2000) << " ms for the core's lock";
    EXPECT_EQ (polled->polls, 1);
}

TEST_F (ToolkitTest, CreatingFromAnotherThreadWaitsForTheMessageThread)
{
    // A worker creates a widget while the message thread runs its loop; the manager's
    // message-manager lock makes the worker wait until the message thread lets it in.
    std::atomic<Widget*> made { nullptr };
    std::thread worker ([&] {
        std::vector<int> params = { 9, -1 };
        params.resize (16, -1);
        // Stored only after createWidget has returned, so a non-null pointer means that the widget
        // is complete.
        made = widgets.createWidget (kRootId, ProbeType::plain, 40, params.data(), 1, 2, 3, 4, true);
    });
    // The message thread must keep running its loop here. Joining at once would block it while the
    // worker waits to be let in, and neither would go on.
    UiTest::pumpUntil ([&made] { return made.load() != nullptr; }, 2000);
    worker.join();

    ASSERT_NE (made.load(), nullptr);
    EXPECT_EQ (made.load()->getParentComponent(), root.get());
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 9, 40 } }));
}
