// The editor's caches of the model: the 1e-6 threshold, widgets told before the editor, the
// program name, closed states, and learnt controllers turned into coalescing Refresh events.

#include "editor/toolkit/IEditorParameterListener.h"
#include "editor/toolkit/IEventQueueAccessor.h"
#include "editor/toolkit/IProgramNameDisplay.h"
#include "editor/toolkit/MidiMappingCache.h"
#include "editor/toolkit/UIStateCache.h"
#include "tests/editor/toolkit_fixture.h"

namespace
{
// It has to be both a widget and an IProgramNameDisplay, since the cache reaches the name through
// a widget. The log entry starts with "name", which sets it apart from the value, state and poll
// entries in the same log.
class NameProbe : public ProbeWidget, public IProgramNameDisplay
{
public:
    void setName (const juce::String& name) override { probeLog().push_back ("name " + name.toStdString()); }
};

// A closed state whose whole content is one string, so a test changes it by assigning text. The
// casts in assign and equals are unchecked: only another TextState may be passed to them.
struct TextState : ClosedParameterInternal
{
    TextState (int index, std::string t) : ClosedParameterInternal (index), text (std::move (t)) {}
    void resetToDefault() override { text.clear(); }
    void saveTo (juce::MemoryBlock&) const override {}
    void loadFrom (const juce::MemoryBlock&) override {}
    // The copy is a plain new object, which the caller has to own and delete.
    ClosedParameterInternal* clone() const override { return new TextState (getParameterIndex(), text); }
    void assign (const ClosedParameterInternal& o) override { text = static_cast<const TextState&> (o).text; }
    bool equals (const ClosedParameterInternal& o) const override { return text == static_cast<const TextState&> (o).text; }
    std::string text;
};

// Casts each state to TextState without a check, so it may be bound only to indices whose closed
// state is one.
class StateProbe : public ProbeWidget
{
public:
    void parameterStateChanged (int index, const ClosedParameterInternal& state) override
    {
        probeLog().push_back ("state " + std::to_string (getWidgetId()) + " " + std::to_string (index) + " "
                              + static_cast<const TextState&> (state).text);
    }
};

constexpr int kNameType = 110;
constexpr int kStateType = 111;
} // namespace

// The fixture itself plays the editor and the owner of the event queue, which is why it passes
// this to both caches. What the editor hears goes into the same log as what the widgets hear, so
// one list shows the order between them.
class CacheTest : public ToolkitTest, public IEditorParameterListener, public IEventQueueAccessor
{
protected:
    CacheTest()
    {
        factories[kNameType] = &createWidgetOfClass<NameProbe>;
        factories[kStateType] = &createWidgetOfClass<StateProbe>;
    }

    // Call it after the core's values are set, as the caches take their starting state here. The
    // log is cleared last because initialising can itself tell widgets something, such as the
    // program name.
    void initialise()
    {
        cache.initialise (this, &bindings, &widgets, &core, &core);
        mappings.initialise (this, &core, &core);
        probeLog().clear();
    }

    void parameterChanged (int index, float value) override
    {
        probeLog().push_back ("editor " + std::to_string (index) + " " + juce::String (value, 3).toStdString());
    }
    void parameterStateChanged (int index, const ClosedParameterInternal& state) override
    {
        probeLog().push_back ("editor state " + std::to_string (index) + " "
                              + static_cast<const TextState&> (state).text);
    }
    UIEventQueue* getEventQueue() override { return &queue; }

    UIStateCache cache;
    MidiMappingCache mappings;
};

TEST_F (CacheTest, StepsUnderAMillionthAddUpBeforeAnythingIsTold)
{
    core.values[4] = 0.5f;
    make (1, { 4 });
    initialise();

    float v = 0.5f;
    for (int step = 1; step <= 3; ++step)
    {
        SCOPED_TRACE (step);
        // Near 0.5 a float moves in units of about 6e-8, so each step really adds about 4.8e-7.
        // The distances from 0.5 are then about 4.8e-7, 9.5e-7 and 1.43e-6, and only the third
        // reaches 1e-6.
        v += 5.0e-7f;
        core.values[4] = v;
        probeLog().clear();
        cache.refresh();

        const bool due = std::abs (v - 0.5f) >= 1.0e-6f;
        // When due there are two entries, one from widget 1 and one from the editor.
        EXPECT_EQ (probeLog().size(), due ? 2u : 0u);
        // Until a change is told, the cache keeps the old 0.5. Storing the small steps silently
        // would make each one start a new comparison, and a slow drift would never be told.
        EXPECT_EQ (cache.getParameterValue (4), due ? v : 0.5f);
    }
    // The three steps together reached the threshold at the last one.
    EXPECT_EQ (cache.getParameterValue (4), v);
}

TEST_F (CacheTest, WidgetsAreToldBeforeTheEditorAndABindingTwiceTellsTwice)
{
    make (1, { 4 });
    make (2, { 7, 4 });
    // Making widget 1 already bound parameter 4 to it, so this is a second binding of the same
    // pair. The list is now 4 to 1, 7 to 2, 4 to 2, 4 to 1, and the log below follows that order.
    bindings.add (4, 1);
    initialise();

    core.values[4] = 0.25f;
    core.values[9] = 0.75f; // no widget: only the editor hears of it
    cache.refresh();

    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "value 1 4 0.250", "value 2 4 0.250", "value 1 4 0.250",
                                                       "editor 4 0.250", "editor 9 0.750" }));
    probeLog().clear();
    cache.refresh(); // nothing moved
    EXPECT_TRUE (probeLog().empty());
}

TEST_F (CacheTest, ANameChangeAloneRedrawsOnlyTheProgramName)
{
    make (1, { 4 });
    make<NameProbe> (UIStateCache::kProgramNameWidget, {}, kNameType);
    core.programName = "First";
    // Initialised directly, because the fixture's helper would clear the "name First" entry that
    // is checked next.
    cache.initialise (this, &bindings, &widgets, &core, &core);
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "name First" }));

    probeLog().clear();
    cache.refresh();
    EXPECT_TRUE (probeLog().empty());

    core.programName = "Second";
    cache.refresh();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "name Second" }));

    probeLog().clear();
    // Asking for the name explicitly tells the widget again, even though the name hasn't changed
    // since the last refresh.
    cache.showProgramName();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "name Second" }));
}

TEST_F (CacheTest, WithoutTheNameWidgetTheNameIsOnlyCached)
{
    make (UIStateCache::kProgramNameWidget); // a widget of another kind under that id
    core.programName = "Only cached";
    initialise();
    EXPECT_EQ (cache.getProgramName(), "Only cached");
    EXPECT_TRUE (probeLog().empty());
}

TEST_F (CacheTest, ChangedClosedStatesReachWidgetsThenTheEditor)
{
    // Closed states are numbered on after the plain parameters, so the first one has the index
    // kNumParameters.
    core.closed.emplace_back (new TextState (RecordingCore::kNumParameters, "one"));
    const int index = RecordingCore::kNumParameters;
    make<StateProbe> (1, { index }, kStateType);
    initialise();

    // This call hands out a copy that the caller owns, unlike peekClosedParameterState below,
    // whose pointer stays the cache's and must not be deleted.
    std::unique_ptr<ClosedParameterInternal> copy (cache.getClosedParameterState (index));
    ASSERT_NE (copy, nullptr);
    EXPECT_EQ (static_cast<TextState&> (*copy).text, "one");
    // One index lower lies the last plain parameter, which has no closed state, so the answer is
    // null.
    EXPECT_EQ (cache.getClosedParameterState (index - 1), nullptr);

    cache.refresh();
    EXPECT_TRUE (probeLog().empty());

    static_cast<TextState&> (*core.closed[0]).text = "two";
    // Taken while the cache still holds "one", so that the same pointer can be compared after the
    // refresh.
    const auto* peeked = cache.peekClosedParameterState (index, 0, 0);
    cache.refresh();
    const auto expected = "state 1 " + std::to_string (index) + " two";
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ expected, "editor state " + std::to_string (index) + " two" }));
    // The cached object took the new content in place.
    EXPECT_EQ (cache.peekClosedParameterState (index, 0, 0), peeked);
    EXPECT_EQ (static_cast<const TextState&> (*peeked).text, "two");
}

TEST_F (CacheTest, CacheAnswersAsTheModelTheEditorLastSaw)
{
    core.values[3] = 0.125f;
    initialise();
    core.values[3] = 0.875f;

    EXPECT_EQ (cache.getParameterValue (3), 0.125f);
    // Indices just outside both ends of the range answer 0 instead of failing.
    EXPECT_EQ (cache.getParameterValue (-1), 0.0f);
    EXPECT_EQ (cache.getParameterValue (RecordingCore::kNumParameters), 0.0f);
    EXPECT_EQ (cache.getNumExposedParameters(), RecordingCore::kNumParameters);
    EXPECT_EQ (cache.getParameterName (3), "P3");
    cache.refresh();
    EXPECT_EQ (cache.getParameterValue (3), 0.875f);
}

TEST_F (CacheTest, LearnChangesForOneParameterCoalesceIntoOneRefresh)
{
    make (1, { 3 });
    make (2, { 5 });
    initialise();

    core.controllers[3] = 20;
    mappings.refresh();
    core.controllers[3] = 21; // learnt again before the next tick
    mappings.refresh();
    mappings.refresh(); // nothing new

    ASSERT_EQ (queue.getNumQueued(), 1);
    // The event is taken out to look at its fields and posted again further down, because popping
    // removes it from the queue.
    UIEvent e;
    ASSERT_TRUE (queue.pop (e));
    EXPECT_EQ (e.target, 3);
    EXPECT_EQ (e.kind, (int) UIEventKind::refresh);
    // With this flag set, the target 3 is a parameter index, not a widget id.
    EXPECT_EQ (e.byParameter, 1);
    EXPECT_EQ (mappings.getController (3), 21);

    // At the tick the widgets of that parameter redraw their captions, and no others.
    queue.post (e);
    // Parameter 3 is bound to widget 1 alone, so widget 2, bound to parameter 5, must not appear
    // in the log.
    handler.processUIEvents();
    EXPECT_EQ (probeLog(), std::vector<std::string> ({ "poll 1" }));

    // Removing the mapping is a change too.
    core.controllers.erase (3);
    mappings.refresh();
    EXPECT_EQ (queue.getNumQueued(), 1);
    // A parameter without a controller answers -1.
    EXPECT_EQ (mappings.getController (3), -1);
}
