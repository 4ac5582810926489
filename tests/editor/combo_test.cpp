// The combo: its index law, the pop-up menu chosen with the mouse under the test's X server, the
// wheel, reset presses, mapping mode, and parameters with fewer than two values.

#include "editor/toolkit/BitmapText.h"
#include "editor/widgets/KUVCombo.h"
#include "tests/editor/controls_fixture.h"
#include "tests/editor/test_window.h"

#include <cmath>

namespace
{
constexpr int kParam = 6;
constexpr int kId = 5;
const juce::Point<int> kInside (20, 7);

std::vector<std::string> strings (std::initializer_list<const char*> list) { return { list.begin(), list.end() }; }

/** The open pop-up menu's window, or null. */
juce::Component* openMenuWindow (const juce::Component* besides)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != besides && c->isVisible() && c->getNumChildComponents() > 0)
            return c;
    return nullptr;
}

/** True while the menu shows the item highlighted (the item under the pointer, which a release
    over the menu chooses). */
bool highlighted (juce::Component& item)
{
    auto* handler = item.getAccessibilityHandler();
    return handler != nullptr && handler->getCurrentState().isSelected();
}
} // namespace

class ComboTest : public ControlsTest
{
protected:
    ComboTest()
    {
        TestWindow::showAtOrigin (*root);
        // A menu closes at once while none of the program's windows has the keyboard focus.
        TestWindow::waitFor ([this] {
            if (! root->hasKeyboardFocus (true))
                root->grabKeyboardFocus();
            return root->hasKeyboardFocus (true);
        }, "the window's keyboard focus");
    }
    ~ComboTest() override { root->removeFromDesktop(); }

    KUVCombo* combo (float start, int numValues)
    {
        core.values[kParam] = start;
        core.steps[kParam] = numValues;
        auto* c = make<KUVCombo> (WidgetTypeId::combo, kId, kParam, 100, 100);
        core.calls.clear();
        return c;
    }

    /** While the combo's menu is open, `action` runs on the message thread; then the menu must
        be closed, or it is dismissed and the test fails. */
    void pressWithMenu (KUVCombo& c, std::function<void (juce::Component& menu)> action, int modifiers = 0)
    {
        // Runs inside the menu's own loop, which the press starts.
        struct Watch : private juce::Timer
        {
            Watch (const juce::Component* b, std::function<void (juce::Component&)> a)
                : besides (b), action (std::move (a)), giveUpAt (now() + (juce::uint32) tarvo2::test::scaledMs (6000))
            {
                startTimer (20);
            }
            ~Watch() override { stopTimer(); }

            static juce::uint32 now() { return juce::Time::getMillisecondCounter(); }

            void timerCallback() override
            {
                auto* menu = openMenuWindow (besides);
                if (menu != nullptr && menu->isShowing() && ! acted)
                {
                    if (shownAt == 0)
                        shownAt = now();
                    // A menu takes a release within its first 250 ms as the end of the press
                    // that opened it, not as a choice: the action starts 300 ms after the
                    // menu showed, time by design.
                    if (now() - shownAt < 300)
                        return;
                    acted = true;
                    if (action)
                        action (*menu);
                    else
                        juce::PopupMenu::dismissAllActiveMenus();
                }
                // The timer comes back while the action waits: a menu still open at the bound
                // is dismissed.
                if (menu != nullptr && now() > giveUpAt)
                    juce::PopupMenu::dismissAllActiveMenus();
            }

            const juce::Component* besides;
            std::function<void (juce::Component&)> action;
            juce::uint32 giveUpAt, shownAt = 0;
            bool acted = false;
        } watch (root.get(), action);
        c.mouseDown (mouseAt (c, kInside, kInside, withButton (modifiers)));
        EXPECT_EQ (watch.acted, action != nullptr) << "menu shown";
    }

    TestWindow::Pointer pointer;
};

TEST_F (ComboTest, IndexLaw)
{
    const struct
    {
        float v;
        int n;
        int index;
    } cases[] = { { 0.5f, 4, 2 }, { 0.24f, 4, 0 }, { 0.25f, 4, 1 }, { 0.99f, 4, 3 }, { 1.0f, 4, 3 },
                  { 0.5f, 2, 1 }, { 0.49f, 2, 0 }, { -1.0f, 4, 0 }, { 0.7f, 1, 0 }, { 0.7f, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (KUVCombo::indexForValue (c.v, c.n), c.index) << c.v << " of " << c.n;

    EXPECT_FLOAT_EQ (KUVCombo::valueForIndex (3, 4), 1.0f);
    EXPECT_FLOAT_EQ (KUVCombo::valueForIndex (1, 4), 1.0f / 3.0f);
    for (const int n : { 1, 0, -3 })
    {
        EXPECT_FALSE (std::isnan (KUVCombo::valueForIndex (0, n))) << n;
        EXPECT_FLOAT_EQ (KUVCombo::valueForIndex (0, n), 0.0f) << n;
    }
}

TEST_F (ComboTest, FourValuesAtHalfShowIndexTwo)
{
    auto* c = combo (0.5f, 4);
    EXPECT_EQ (c->getCurrentIndex(), 2);
    EXPECT_EQ (c->getBounds(), juce::Rectangle<int> (100, 100, 52, 15));

    juce::Image expected (juce::Image::ARGB, 52, 15, true);
    {
        juce::Graphics g (expected);
        g.drawImageAt (images.getImage (KUVCombo::kBackgroundImage), 0, 0);
        drawBitmapText (g, "2", 1, 1, images);
    }
    EXPECT_TRUE (sameImages (render (*c), expected));

    c->parameterValueChanged (kParam, 0.8f);
    EXPECT_EQ (c->getCurrentIndex(), 3);

    // In mapping mode: the learnt controller across the whole combo.
    core.mapping = true;
    core.controllers[kParam] = 12;
    juce::Image learnt (juce::Image::ARGB, 52, 15, true);
    {
        juce::Graphics g (learnt);
        g.drawImageAt (images.getImage (KUVCombo::kBackgroundImage), 0, 0);
        drawBitmapTextAligned (g, "CC 12", 0, 0, 52, true, images);
    }
    EXPECT_TRUE (sameImages (render (*c), learnt));
}

TEST_F (ComboTest, ChoosingTheFourthItemSendsOne)
{
    auto* c = combo (0.5f, 4);
    const auto* besides = root.get();
    pressWithMenu (*c, [this, besides] (juce::Component& menu) {
        ASSERT_GE (menu.getNumChildComponents(), 4);
        auto& item = *menu.getChildComponent (3);
        const auto centre = item.getScreenBounds().getCentre();
        // The menu follows the mouse on a timer of its own and only moves of more than 2 pixels:
        // the pointer crosses the item in steps, and is pressed once the item is highlighted. On
        // a busy machine the menu may miss a click, and a user would click again.
        for (int attempt = 0; attempt < 3 && openMenuWindow (besides) != nullptr; ++attempt)
        {
            for (const int dx : { -12, -4, 4 })
                pointer.moveTo (centre.translated (dx, 0));
            if (! TestWindow::waitFor ([&item] { return highlighted (item); }, "the fourth item's highlight"))
                break;
            pointer.press();
            pointer.release();
            UiTest::pumpUntil ([besides] { return openMenuWindow (besides) == nullptr; }, TestWindow::kEventBoundMs);
        }
    });

    EXPECT_EQ (core.calls, strings ({ "learn target 6", "begin 6", "set 6 1.000000", "end 6", "record 5" }));
    EXPECT_EQ (c->getCurrentIndex(), 3);
    ASSERT_EQ (core.history.getNumSteps(), 1);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].before, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ (core.history.getStep (0).floatChanges[0].after, 1.0f);
}

TEST_F (ComboTest, MenuListsEveryValueAndADismissedMenuChangesNothing)
{
    auto* c = combo (0.0f, 3);
    int items = 0;
    pressWithMenu (*c, [&] (juce::Component& menu) {
        items = menu.getNumChildComponents();
        EXPECT_GE (menu.getWidth(), 52);
        juce::PopupMenu::dismissAllActiveMenus();
    });
    EXPECT_EQ (items, 3);
    EXPECT_EQ (core.calls, strings ({ "learn target 6", "begin 6", "end 6", "record 5" }));
    EXPECT_EQ (core.history.getNumSteps(), 0);

    EXPECT_EQ (c->getCurrentIndex(), 0);
    c->applyMenuResult (0);
    c->applyMenuResult (4); // beyond the list
    EXPECT_EQ (c->getCurrentIndex(), 0);
}

TEST_F (ComboTest, ComboDeletedWhileItsMenuIsOpenOnlyEndsTheHostGesture)
{
    auto* c = combo (0.0f, 3);
    pressWithMenu (*c, [this] (juce::Component&) { widgets.removeWidget (kId); });
    EXPECT_EQ (widgets.findWidget (kId), nullptr);
    EXPECT_EQ (core.calls, strings ({ "learn target 6", "begin 6", "end 6" }));
}

TEST_F (ComboTest, ResetPressAndMappingModeShowNoMenu)
{
    auto* c = combo (0.0f, 4);
    core.defaults[kParam] = 0.6f;
    pressWithMenu (*c, nullptr, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (core.calls,
               strings ({ "learn target 6", "begin 6", "default 6", "set 6 0.600000", "end 6", "record 5" }));
    EXPECT_EQ (c->getCurrentIndex(), 2);

    core.mapping = true;
    core.calls.clear();
    pressWithMenu (*c, nullptr);
    EXPECT_EQ (core.calls, strings ({ "learn target 6", "begin 6", "end 6", "record 5" }));
    EXPECT_EQ (core.history.getNumSteps(), 1);
}

TEST_F (ComboTest, WheelStepsToThePreviousOrNextValue)
{
    auto* c = combo (0.5f, 4); // index 2
    wheel (*c, 0.0f, 0.0f);    // 0 counts as upward: the previous value
    EXPECT_EQ (core.calls, strings ({ "learn target 6", "begin 6", "set 6 0.333333", "end 6", "record 5" }));

    const struct
    {
        float x, y;
        int modifiers;
        int index;
    } steps[] = { { 0.0f, 0.2f, 0, 0 },  { 0.0f, 0.2f, 0, 0 }, // not below 0
                  { 0.0f, -0.2f, 0, 1 }, { 0.0f, -0.2f, 0, 2 }, { 0.0f, -0.2f, 0, 3 }, { 0.0f, -0.2f, 0, 3 },
                  { 0.3f, -0.2f, juce::ModifierKeys::shiftModifier, 2 }, // shift: the horizontal one
                  { -0.3f, 0.2f, juce::ModifierKeys::shiftModifier, 3 } };
    for (const auto& s : steps)
    {
        wheel (*c, s.x, s.y, s.modifiers);
        EXPECT_EQ (c->getCurrentIndex(), s.index);
        EXPECT_FLOAT_EQ (core.values[kParam], (float) s.index / 3.0f);
    }

    // The wheel works in mapping mode too; each step is an undo step of its own.
    core.mapping = true;
    const int stepsBefore = core.history.getNumSteps();
    wheel (*c, 0.0f, 1.0f);
    EXPECT_EQ (c->getCurrentIndex(), 2);
    EXPECT_EQ (core.history.getNumSteps(), stepsBefore + 1);
}

TEST_F (ComboTest, FewerThanTwoValuesSendNothing)
{
    for (const int n : { 1, 0 })
    {
        SCOPED_TRACE (n);
        auto* c = combo (0.7f, n);
        EXPECT_EQ (c->getCurrentIndex(), 0);
        pressWithMenu (*c, nullptr);
        wheel (*c, 0.0f, -1.0f);
        c->applyMenuResult (1);
        c->parameterValueChanged (kParam, 0.9f);
        render (*c);

        EXPECT_EQ (core.calls, strings ({ "learn target 6", "learn target 6" }));
        EXPECT_FLOAT_EQ (core.values[kParam], 0.7f);
        EXPECT_EQ (core.history.getNumSteps(), 0);
        widgets.removeWidget (kId);
    }
}
