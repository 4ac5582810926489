// What the product editor shows as the parameters that choose its pages change, the knobs'
// detents, and the clearing of the meters' clip lights after loads.

#include "editor/widgets/KUVRotary.h"
#include "tests/editor/ui_editor_fixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace
{
namespace L = EditorLayout;
namespace O = EditorLayout::VoiceOffset;

/** Every widget some rule shows or hides. */
std::set<int> ruleDrivenWidgets()
{
    // The set is built from the layout and not from the rules, so the two can be compared: 3
    // single widgets, 5 * 5 for the voices and 4 * 3 for the LFOs make 40. Offset 0 stands for the
    // voice page itself.
    std::set<int> ids { L::kTimeSnapBox, L::kLfoPanel, L::kTrackingPanel };
    for (int v = 1; v <= 5; ++v)
        for (int offset : { 0, O::delayTime, O::syncTime, O::tune, O::diatonicTune })
            ids.insert (L::voicePanel (v) + offset);
    for (int n = 1; n <= 4; ++n)
        ids.insert ({ L::kFirstLfoBox + n - 1, L::lfoRate (n), L::lfoSyncRate (n) });
    return ids;
}
} // namespace

TEST_F (UIEditorTest, ChoosingParametersShowOneWidgetOfEachPlace)
{
    struct Case
    {
        const char* what;
        int parameter;
        float value;
        std::vector<int> shown, hidden;
    };
    const int b1 = L::voicePanel (1), b3 = L::voicePanel (3);
    // The cases run in this order in one open editor, and each starts from what the ones before it
    // left. The numeric page ids lie 35 apart from voice to voice, as do the time knobs within
    // them: 20044 on the first page, 20079 on the second.
    const Case cases[] = {
        { "VisibleVoice item 0", 0, 0.0f, { b1 }, { 20067, 20102, 20137, 20172 } },
        { "VisibleVoice item 2", 0, 0.5f, { 20102 }, { 20032, 20067, 20137, 20172 } },
        { "VisibleVoice at 1.0 is the last voice", 0, 1.0f, { 20172 }, { 20032, 20067, 20102, 20137 } },
        { "LFO at 1.0 is page 3", 138, 1.0f, { 20216 }, { 20213, 20214, 20215 } },
        { "LFO item 1", 138, 0.26f, { 20214 }, { 20213, 20215, 20216 } },
        { "LFO item 0", 138, 0.0f, { 20213 }, { 20214, 20215, 20216 } },
        { "ShiftMode3 diatonic", 57, 1.0f, { b3 + O::diatonicTune }, { b3 + O::tune } },
        { "ShiftMode3 echo shift", 57, 0.5f, { b3 + O::tune }, { b3 + O::diatonicTune } },
        { "ShiftMode3 off", 57, 0.0f, { b3 + O::tune }, { b3 + O::diatonicTune } },
        { "TempoSync on",
          135,
          1.0f,
          { 20237, 20045, 20080, 20115, 20150, 20185 },
          { 20044, 20079, 20114, 20149, 20184 } },
        { "TempoSync off",
          135,
          0.0f,
          { 20044, 20079, 20114, 20149, 20184 },
          { 20237, 20045, 20080, 20115, 20150, 20185 } },
        { "LFO2TempoSync on", 144, 1.0f, { L::lfoSyncRate (2) }, { L::lfoRate (2) } },
        { "LFO4TempoSync off", 152, 0.0f, { L::lfoRate (4) }, { L::lfoSyncRate (4) } },
        { "BottomPanel tracking", 137, 1.0f, { 20218 }, { 20217 } },
        { "BottomPanel LFO and grains", 137, 0.0f, { 20217 }, { 20218 } },
    };

    open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both lists are checked after each change: the shown ids alone would not notice a widget
        // of the same place that had stayed visible.
        change (c.parameter, c.value);
        for (int id : c.shown)
            EXPECT_TRUE (visible (id)) << id << " hidden";
        for (int id : c.hidden)
            EXPECT_FALSE (visible (id)) << id << " shown";
    }
}

TEST_F (UIEditorTest, FortyRulesEachWidgetUnderOneParameter)
{
    auto& e = open();
    const std::vector<VisibilityRule>& rules = e.getVisibilityRules().getRules();
    // Three checks together pin the rule list down: the number, no widget ruled twice, and the
    // same set of widgets as the layout gives. A new rule therefore needs its widget in
    // ruleDrivenWidgets() and a new number here.
    EXPECT_EQ (rules.size(), 40u);
    std::map<int, int> parameterOf;
    for (const auto& r : rules)
    {
        // emplace reports false when the widget already has an entry, which catches two rules,
        // perhaps on different parameters, that would compete for one widget.
        EXPECT_TRUE (parameterOf.emplace (r.widgetId, r.parameterIndex).second) << "widget " << r.widgetId << " twice";
    }
    std::set<int> ruled;
    for (const auto& [id, parameter] : parameterOf)
        ruled.insert (id);
    EXPECT_EQ (ruled, ruleDrivenWidgets());
    // First and last in the order they are added.
    EXPECT_EQ (rules.front().widgetId, L::kTimeSnapBox);
    EXPECT_EQ (rules.back().widgetId, L::kTrackingPanel);
}

TEST_F (UIEditorTest, AParameterWithoutRulesChangesNothingShown)
{
    auto& e = open();
    // This is a copy, so it keeps the earlier values while the editor's own state goes on
    // changing.
    const auto before = e.getDisplayState();
    std::map<int, bool> shown;
    for (int id : ruleDrivenWidgets())
        shown[id] = visible (id);

    for (int parameter : { 4 /* Feedback1 */, 131 /* GridVertical */, 136 /* TimeSnap */, 139 /* LFO1Shape */ })
    {
        editor->dispatchParameterValue (parameter, 1.0f);
        // The queue is looked at before the events are processed, because the pass would empty it
        // and hide an event that had been posted without need.
        EXPECT_EQ (e.getEventQueue()->getNumQueued(), 0) << parameter;
        e.processUIEvents();
    }
    for (int id : ruleDrivenWidgets())
        EXPECT_EQ (visible (id), shown[id]) << id;
    EXPECT_EQ (e.getDisplayState().visibleVoice, before.visibleVoice);
    EXPECT_EQ (e.getDisplayState().tempoSync, before.tempoSync);
}

TEST_F (UIEditorTest, ItemIndicesTruncateAndStopAtTheLastItem)
{
    auto& e = open();
    struct Case
    {
        int parameter;
        float value;
        int item;
    };
    // The index is the value times the number of items, truncated and held at the last item.
    // Parameter 138 has four: 0.7499 * 4 = 2.9996 gives 2, 0.75 gives 3, and 1.0 would give 4 but
    // stops at 3. Parameter 0 has five, parameter 5 three and parameter 135 two.
    for (const auto& c : { Case { 138, 1.0f, 3 }, Case { 138, 0.75f, 3 }, Case { 138, 0.7499f, 2 },
                           Case { 0, 0.9999f, 4 }, Case { 0, 0.2f, 1 }, Case { 0, 0.1999f, 0 },
                           Case { 5, 2.0f / 3.0f, 2 }, Case { 5, 1.0f, 2 }, Case { 135, 0.5f, 1 }, Case { 135, 0.49f, 0 } })
        EXPECT_EQ (e.toItemIndex (c.parameter, c.value), c.item) << c.parameter << " at " << c.value;

    // The read functions take the value from the core instead of an argument. Item 3 also counts
    // as true, so the flag is not limited to parameters with two items.
    core->setParameter (138, 1.0f);
    EXPECT_EQ (e.readItemIndex (138), 3);
    EXPECT_TRUE (e.readItemFlag (138));
}

//==============================================================================
TEST_F (UIEditorTest, KnobsComeToRestOnTheirDetents)
{
    open();
    const auto& tune = L::tuneDetents();
    const auto& diatonic = L::diatonicDetents();
    // The comparison is exact, so a knob has to return the stored detent itself and not a value
    // computed close to it.
    const auto isOneOf = [] (const std::vector<float>& points, float v) {
        return std::find (points.begin(), points.end(), v) != points.end();
    };

    for (int v = 1; v <= 5; ++v)
    {
        SCOPED_TRACE (v);
        auto* tuneKnob = dynamic_cast<KUVRotary*> (widget (L::voicePanel (v) + O::tune));
        auto* diatonicKnob = dynamic_cast<KUVRotary*> (widget (L::voicePanel (v) + O::diatonicTune));
        ASSERT_NE (tuneKnob, nullptr);
        ASSERT_NE (diatonicKnob, nullptr);
        // The sweep covers the range in steps of 0.001, so a gap between two detents in which the
        // knob would move freely shows up as a value that is not in the list.
        for (int i = 0; i <= 1000; ++i)
        {
            const float raw = (float) i / 1000.0f;
            EXPECT_TRUE (isOneOf (tune, tuneKnob->snapValue (raw, false))) << raw;
            const float d = diatonicKnob->snapValue (raw, false);
            EXPECT_TRUE (isOneOf (diatonic, d)) << raw;
            EXPECT_NE (d, 0.5f) << raw;
        }
        // The middle tells the two knobs apart: 0.5 is a resting place of the tune knob, while the
        // diatonic knob has none there and goes to the entry at index 7.
        EXPECT_EQ (tuneKnob->snapValue (0.5f, false), 0.5f);
        EXPECT_EQ (diatonicKnob->snapValue (0.5f, false), diatonic[7]);
    }

    // Single magnetic detents: 0.5 on Pan, 0 dB on every level knob; away from them a knob
    // moves freely.
    std::vector<std::pair<int, float>> singles;
    for (int v = 1; v <= 5; ++v)
    {
        singles.emplace_back (L::voicePanel (v) + O::pan, 0.5f);
        singles.emplace_back (L::voicePanel (v) + O::wetVolume, L::kUnityGainDetent);
    }
    for (int id : { 20003, 20001, 20002 })
        singles.emplace_back (id, L::kUnityGainDetent);
    for (const auto& [id, detent] : singles)
    {
        SCOPED_TRACE (id);
        auto* knob = dynamic_cast<KUVRotary*> (widget (id));
        ASSERT_NE (knob, nullptr);
        // A distance of 0.02 lies within the pull of the detent on either side and 0.1 lies
        // outside it. On Pan, 0.48 and 0.52 both become 0.5, while 0.6 stays 0.6. The pulled
        // values have to match exactly; the free one only within float rounding.
        EXPECT_EQ (knob->snapValue (detent - 0.02f, false), detent);
        EXPECT_EQ (knob->snapValue (detent + 0.02f, false), detent);
        EXPECT_FLOAT_EQ (knob->snapValue (detent + 0.1f, false), detent + 0.1f);
    }
    EXPECT_FLOAT_EQ (L::kUnityGainDetent, 70.0f / 88.0f);

    // A knob without detents keeps any value.
    auto* feedback = dynamic_cast<KUVRotary*> (widget (L::voicePanel (1) + O::feedback));
    EXPECT_FLOAT_EQ (feedback->snapValue (0.4321f, false), 0.4321f);
}

TEST_F (UIEditorTest, SteppedKnobsHaveTheirStepCounts)
{
    open();
    struct Case
    {
        int id, steps;
    };
    for (const auto& c : { Case { 20008, 3 }, Case { 20009, 12 }, Case { 20010, 10 }, Case { 20017, 8 },
                           Case { L::lfoSyncRate (1), 19 }, Case { L::lfoSyncRate (4), 19 } })
    {
        SCOPED_TRACE (c.id);
        auto* knob = dynamic_cast<KUVRotary*> (widget (c.id));
        ASSERT_NE (knob, nullptr);
        ASSERT_TRUE (knob->isStepped());
        // n steps: the values a knob can rest on are k / (n - 1).
        std::set<float> restingPlaces;
        // The set drops repeated values, so its size is the number of resting places. With 19
        // steps they lie 1/18 or about 0.056 apart and the sweep goes by 0.005, so none is
        // skipped. Each place has to come back as the very same float, or it would count twice.
        for (int i = 0; i <= 200; ++i)
            restingPlaces.insert (knob->snapValue ((float) i / 200.0f, false));
        EXPECT_EQ ((int) restingPlaces.size(), c.steps);
    }
}

//==============================================================================
TEST_F (UIEditorTest, TwoLoadsBeforeATickLeaveOneClipClearPerMeter)
{
    auto& e = open();
    juce::MemoryBlock state;
    core->getStateInformation (state);

    // No event pass runs between the loads, so the clears of the first load are still queued when
    // those of the second are posted. They share target and kind and must merge.
    for (int load = 0; load < 2; ++load)
    {
        core->setStateInformation (state.getData(), (int) state.getSize());
        e.pollStatusFlags(); // the core's change message, before any timer tick
    }

    std::map<int, int> clears;
    UIEvent event;
    // The queue is emptied by hand so that the events themselves can be counted; events of other
    // kinds may be among them and are passed over. Comparing the whole map also fails on a missing
    // meter or an additional target.
    while (e.getEventQueue()->pop (event))
        if (event.kind == (int) UIEventKind::clearClip)
        {
            ++clears[event.target];
            EXPECT_EQ (event.byParameter, 0);
            EXPECT_EQ (event.step, 0);
        }
    EXPECT_EQ (clears, (std::map<int, int> { { 20004, 1 }, { 20005, 1 }, { 20006, 1 }, { 20007, 1 } }));
}

TEST_F (UIEditorTest, TheEditorHasNoCommandOfItsOwn)
{
    auto& e = open();
    // False means that the command was not taken. The ids are samples, so a command added to the
    // editor later needs its own test.
    for (int command : { 0, 1, 100011, 100030, 4242 })
        EXPECT_FALSE (e.handleCommand (command, 0)) << command;
}
