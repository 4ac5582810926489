// Which widget shows which parameter: notification order, repeats, removal, and widgets that
// change the bindings while they are being told of a change.

#include "tests/editor/toolkit_fixture.h"
#include "tests/support/time_scale.h"

#include <chrono>
#include <future>

using Bindings = std::vector<ParameterWidgetBindings::Binding>;

TEST_F (ToolkitTest, NotificationReachesBoundWidgetsInBindingOrderRepeatsIncluded)
{
    make (1, { 4 });
    make (2, { 5, 4 });
    make (3, { 5 });
    bindings.add (4, 1);  // widget 1 bound twice
    bindings.add (4, 77); // no such widget: skipped

    bindings.notifyValueChanged (4, 0.25f);
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "value 1 4 0.250", "value 2 4 0.250", "value 1 4 0.250" }));
}

TEST_F (ToolkitTest, RemovingAWidgetsBindingsKeepsTheOrderOfTheRest)
{
    bindings.add (1, 10);
    bindings.add (2, 11);
    bindings.add (3, 10);
    bindings.add (1, 12);
    bindings.add (1, 11);
    bindings.removeWidget (11);
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 1, 10 }, { 3, 10 }, { 1, 12 } }));
    bindings.removeWidget (99);
    EXPECT_EQ (bindings.getBindings().size(), 3u);
}

TEST_F (ToolkitTest, AWidgetMayChangeTheBindingsWhileBeingNotified)
{
    auto* changer = make (1, { 4 });
    make (2, { 4 });
    make (3, { 4 });
    make (9, { 8 });

    // While told, widget 1 binds widget 9 to the parameter many times over (the list grows past
    // its room) and unbinds widget 2, which was still due in this round.
    changer->onValue = [&] (int, float) {
        changer->onValue = nullptr;
        for (int i = 0; i < 100; ++i)
            bindings.add (4, 9);
        bindings.removeWidget (2);
    };

    bindings.notifyValueChanged (4, 0.5f);
    // This round reaches the widgets bound when it began, each once.
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "value 1 4 0.500", "value 2 4 0.500", "value 3 4 0.500" }));

    probeLog().clear();
    bindings.notifyValueChanged (4, 0.75f);
    ASSERT_EQ (probeLog().size(), 102u);
    EXPECT_EQ (probeLog()[0], "value 1 4 0.750");
    EXPECT_EQ (probeLog()[1], "value 3 4 0.750");
    EXPECT_EQ (probeLog()[2], "value 9 4 0.750");
}

TEST_F (ToolkitTest, AWidgetBeingNotifiedMayWaitForAnotherThreadThatBinds)
{
    auto* w = make (1, { 4 });
    bool finished = false;
    w->onValue = [&] (int, float) {
        auto binder = std::async (std::launch::async, [&] { bindings.add (6, 1); });
        finished = binder.wait_for (tarvo2::test::scaled (std::chrono::seconds (5))) == std::future_status::ready;
        if (! finished)
            std::_Exit (3); // a deadlock: no way to unwind the waiting thread
    };

    bindings.notifyValueChanged (4, 1.0f);
    EXPECT_TRUE (finished);
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 4, 1 }, { 6, 1 } }));
}

TEST_F (ToolkitTest, AWidgetRemovedByAnotherDuringNotificationIsNotTold)
{
    auto* first = make (1, { 4 });
    make (2, { 4 });
    first->onValue = [&] (int, float) { widgets.removeWidget (2); };

    bindings.notifyValueChanged (4, 0.5f);
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "value 1 4 0.500" }));
    EXPECT_EQ (bindings.getBindings(), Bindings ({ { 4, 1 } }));
}
