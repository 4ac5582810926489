// The parameter model: the write path, process and display mappings, value texts, the
// JUCE parameter adapter.

#include <gtest/gtest.h>

#include "core/ParameterAdapter.h"
#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The fields follow the argument order of exposedParameterChanged, which the braced push_back
// below depends on.
struct Delivery
{
    int offset, index;
    float processValue, normalised;
};

/** Records every delivered change. */
class RecordingNotifier : public IExposedParameterChangedCoreNotifier
{
public:
    // p is the value after the process mapping and n is the normalised one, as stored in the
    // model.
    void exposedParameterChanged (int offset, int index, float p, float n) override
    {
        calls.push_back ({ offset, index, p, n });
    }
    std::vector<Delivery> calls;
};

/** Texts of enumerated and described parameters. */
class TestDescriber : public IParameterValueDescriber
{
public:
    int getNumSteps (int) override { return 0; }
    // Both integer texts give "item N" and the float text starts with f, so an expected string
    // shows which way the model asked.
    juce::String& describeValue (juce::String& out, int, int value) override
    {
        out = "item " + juce::String (value);
        return out;
    }
    juce::String& describeFloatValue (juce::String& out, int, float value) override
    {
        // Two decimals, so 3.75 reads "f3.75".
        out = "f" + formatFloat (value, 2);
        return out;
    }
    juce::String& describeShortValue (juce::String& out, int index, int value) override
    {
        return describeValue (out, index, value);
    }
};

// Eight exposed parameters that have not been written yet. The notifier is attached from the
// start, so the first write to each of them is recorded; tests clear the calls before the write
// they study.
struct ModelFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (model.allocateRecords (8, 0));
        model.setChangeNotifier (&notifier);
        model.setValueDescriber (&describer);
    }

    ParameterManager model;
    RecordingNotifier notifier;
    TestDescriber describer;
};
} // namespace

//==============================================================================
TEST_F (ModelFixture, WritePathClampsFiltersAndDelivers)
{
    // Each case makes two writes to a fresh parameter. The first is there to use up the
    // unconditional delivery; the second is the one judged.
    struct Case
    {
        const char* what;
        int curve;        // process curve
        float processMax; // highest item for enum
        float first;      // first write (always delivered)
        float second;
        float stored;     // value after the second write
        bool delivered;   // second write delivered
    };
    // NaN fails every ordered comparison, so a clamp written carelessly could let it through to
    // the model.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Changes below about a millionth are dropped. An enum with highest item 4 has five items,
    // each 0.2 wide: 0.41 and 0.59 both lie in item 2 (2.05 and 2.95 before truncation), so the
    // value is stored but not delivered, while 0.61 gives 3.05, item 3, and is delivered.
    const Case cases[] = {
        { "1.5 clamps to 1", kCurveLinear, 1, 0.5f, 1.5f, 1.0f, true },
        { "NaN clamps to 0", kCurveLinear, 1, 0.5f, nan, 0.0f, true },
        { "negative clamps to 0", kCurveLinear, 1, 0.5f, -3.0f, 0.0f, true },
        { "change of 5e-7 ignored", kCurveLinear, 1, 0.5f, 0.5f + 5.0e-7f, 0.5f, false },
        { "change of 2e-6 accepted", kCurveLinear, 1, 0.5f, 0.5f + 2.0e-6f, 0.5f + 2.0e-6f, true },
        { "enum keeping its item stored silently", kCurveEnum, 4, 0.41f, 0.59f, 0.59f, false },
        { "enum changing its item delivered", kCurveEnum, 4, 0.41f, 0.61f, 0.61f, true },
        { "enum: a tiny change is ignored", kCurveEnum, 4, 0.41f, 0.41f + 1.0e-7f, 0.41f, false },
        { "curve 8 stores without delivery", kCurveDescribedInt, 1, 0.2f, 0.7f, 0.7f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new model for each case, because a parameter that has been written once no longer
        // delivers unconditionally.
        ParameterManager m;
        RecordingNotifier n;
        ASSERT_TRUE (m.allocateRecords (1, 0));
        m.setChangeNotifier (&n);
        m.setProcessMapping (0, c.curve, 0.0f, c.processMax);

        m.setNormalised (3, 0, c.first);
        const bool firstDelivered = n.calls.size() == 1;
        // A described integer has no process value to send, so even its first write stays silent.
        EXPECT_EQ (firstDelivered, c.curve != kCurveDescribedInt);
        n.calls.clear();

        // The offset differs from the 3 of the first write, so the recorded 7 can only come from
        // this one.
        m.setNormalised (7, 0, c.second);
        EXPECT_FLOAT_EQ (m.getNormalised (0), c.stored);
        EXPECT_EQ (! n.calls.empty(), c.delivered);
        if (! n.calls.empty())
        {
            EXPECT_EQ (n.calls[0].offset, 7);
            // What is delivered is the clamped value, not the one passed in.
            EXPECT_FLOAT_EQ (n.calls[0].normalised, c.stored);
        }
    }
}

TEST_F (ModelFixture, FirstWriteIsDeliveredEvenAtTheCurrentValue)
{
    // A parameter starts at 0 but is marked unset until a write arrives. That is why writing 0 is
    // delivered once, and why the same write is then filtered out.
    EXPECT_TRUE (model.isValueUnset (0));
    model.setNormalised (0, 0, 0.0f);
    ASSERT_EQ (notifier.calls.size(), 1u);
    EXPECT_FALSE (model.isValueUnset (0));
    model.setNormalised (0, 0, 0.0f);
    EXPECT_EQ (notifier.calls.size(), 1u);
}

TEST_F (ModelFixture, IndicesPastTheExposedCountAreIgnored)
{
    // With eight parameters, 8 is the first index out of range. Bad writes are dropped, and bad
    // reads give 0 or an empty text instead of failing.
    model.setNormalised (0, 8, 0.5f);
    model.setNormalised (0, -1, 0.5f);
    EXPECT_TRUE (notifier.calls.empty());
    EXPECT_EQ (model.getNormalised (8), 0.0f);
    EXPECT_EQ (model.getValueText (8), "");
    EXPECT_EQ (model.getName (99), "");
}

TEST_F (ModelFixture, EachProcessCurveMapsTheValue)
{
    // The curve bends the normalised value before it is spread over the range. Squared at 0.25
    // gives 10 + 10 * 0.0625 = 10.625, and cube root at 0.125 gives 10 + 10 * 0.5 = 15. The
    // logarithm curve maps like the linear one.
    struct Case
    {
        int curve;
        float n;
        bool delivered;
        float expected;
    };
    // range 10..20 (enum: highest item 4)
    const Case cases[] = {
        { kCurveLinear, 0.25f, true, 12.5f },
        { kCurveSquared, 0.25f, true, 10.625f },
        { kCurveSquareRoot, 0.25f, true, 15.0f },
        { kCurveCubed, 0.5f, true, 11.25f },
        { kCurveCubeRoot, 0.125f, true, 15.0f },
        { kCurveEnum, 0.5f, true, 2.0f },
        { kCurveEnum, 0.99f, true, 4.0f },
        { kCurveEnum, 1.0f, true, 4.0f },
        { kCurveLogarithm, 0.25f, true, 12.5f },
        { kCurveNull, 0.25f, false, 0.0f },
        { kCurveDescribedInt, 0.25f, false, 0.0f },
        { kCurveDescribedFloat, 0.25f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "curve " << c.curve << " n " << c.n);
        ParameterManager m;
        RecordingNotifier n;
        ASSERT_TRUE (m.allocateRecords (1, 0));
        m.setChangeNotifier (&n);
        // For an enum the maximum is its highest item, so 4 declares five items.
        m.setProcessMapping (0, c.curve, c.curve == kCurveEnum ? 0.0f : 10.0f, c.curve == kCurveEnum ? 4.0f : 20.0f);
        m.setNormalised (0, 0, c.n);
        ASSERT_EQ (n.calls.size(), c.delivered ? 1u : 0u);
        if (c.delivered)
        {
            EXPECT_NEAR (n.calls[0].processValue, c.expected, 1.0e-5f);
        }
        // Storing does not depend on delivery: the null and described curves keep the value
        // although the notifier hears nothing.
        EXPECT_FLOAT_EQ (m.getNormalised (0), c.n);
    }
}

TEST (EnumItem, NeverDependsOnMinAndCutsTheTop)
{
    // The item is n * (max + 1), truncated and then cut at max: 0.5 * 5 = 2.5 gives 2, and 0.99 *
    // 5 = 4.95 gives 4. At 1.0 the product is 5, one past the last item, hence the cut.
    EXPECT_EQ (enumItem (0.5f, 4.0f), 2);
    EXPECT_EQ (enumItem (0.99f, 4.0f), 4);
    EXPECT_EQ (enumItem (1.0f, 4.0f), 4);
    EXPECT_EQ (enumItem (0.0f, 4.0f), 0);
    EXPECT_EQ (enumItem (0.5f, 0.0f), 0);
    // C++ does not define the conversion of NaN to an int, so the result has to be settled as 0
    // beforehand.
    EXPECT_EQ (enumItem (0.5f, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST_F (ModelFixture, LinkedParametersFollowWithTheSameOffset)
{
    // The enum member shows that a linked parameter is judged by its item and not by the raw
    // value.
    model.setProcessMapping (2, kCurveEnum, 0.0f, 4.0f);
    // false means that linking leaves the members' values alone. Declaring the group does not link
    // it yet.
    const int group = model.addLinkGroup (false, { 0, 1, 2 });
    for (int i = 0; i < 3; ++i)
        model.setNormalised (0, i, 0.4f);
    notifier.calls.clear();

    model.setNormalised (9, 0, 0.7f); // not linked yet
    EXPECT_EQ (notifier.calls.size(), 1u);
    EXPECT_FLOAT_EQ (model.getNormalised (1), 0.4f);

    model.linkGroup (group);
    notifier.calls.clear();
    // Parameter 0 stands at 0.7 and 1 at 0.4 here, so both change. For the enum, 0.45 * 5 = 2.25
    // is still item 2.
    model.setNormalised (5, 1, 0.45f);
    // parameter 1 itself, then 0; 2 is an enum whose item (2) stays: skipped, not stored
    ASSERT_EQ (notifier.calls.size(), 2u);
    EXPECT_EQ (notifier.calls[0].index, 1);
    EXPECT_EQ (notifier.calls[1].index, 0);
    EXPECT_EQ (notifier.calls[1].offset, 5);
    EXPECT_FLOAT_EQ (model.getNormalised (0), 0.45f);
    // This differs from a direct write, which would have stored the new value silently. A follower
    // whose item stays the same keeps its old value.
    EXPECT_FLOAT_EQ (model.getNormalised (2), 0.4f);

    notifier.calls.clear();
    // 0.9 * 5 = 4.5 is item 4, so this time the enum follows as well and three changes are
    // recorded.
    model.setNormalised (0, 0, 0.9f); // enum member moves to item 4
    EXPECT_EQ (notifier.calls.size(), 3u);
    EXPECT_FLOAT_EQ (model.getNormalised (2), 0.9f);

    model.unlinkGroup (group);
    notifier.calls.clear();
    model.setNormalised (0, 0, 0.1f);
    EXPECT_EQ (notifier.calls.size(), 1u);
}

TEST_F (ModelFixture, PropagateOnLinkCopiesTheFirstMember)
{
    const int group = model.addLinkGroup (true, { 3, 4 });
    model.setNormalised (0, 3, 0.8f);
    model.setNormalised (0, 4, 0.2f);
    // Member 3 is listed first in the group, so its 0.8 overwrites the 0.2 of member 4 at the
    // moment of linking.
    model.linkGroup (group);
    EXPECT_FLOAT_EQ (model.getNormalised (4), 0.8f);
}

TEST_F (ModelFixture, ModifiedMarkFollowsTheStoredValue)
{
    // A processor whose overrides do nothing but count parameterChanged, enough to see whether the
    // delivery reached it.
    struct SpyProcess : ProcessBase
    {
        bool handleUICommand (int, int) override { return false; }
        void aboutToLoadState() override {}
        void channelsChanged (int, int) override {}
        void noteOn (EventSender&, int, int, int) override {}
        void noteOff (EventSender&, int, int) override {}
        void allNotesOff (EventSender&, int) override {}
        void controllerChanged (EventSender&, int, int, float) override {}
        void polyPressure (EventSender&, int, int, int, float) override {}
        void parameterChanged (int, int, float) override { ++changes; }
        void closedParameterChanged (int, const ClosedParameterInternal*) override {}
        bool readPresetFile (const juce::String&, juce::String&, int) override { return false; }
        juce::XmlElement* createXmlFromState (const void*, int) override { return nullptr; }
        int changes = 0;
    } process;

    AtomicModifiedFlag modified;
    ParameterDelivery delivery (process, model, &modified);
    // Takes the place of the fixture's recording notifier, so these writes go through the real
    // delivery.
    model.setChangeNotifier (&delivery);
    model.setStoredValue (0, 0.5f);

    // The processor must hear of this first write, yet the program is not modified, since the
    // value equals the stored 0.5. Being delivered and being modified are separate questions.
    model.setNormalised (0, 0, 0.5f); // first write, equal to the stored value
    EXPECT_EQ (process.changes, 1);
    EXPECT_FALSE (modified.isProgramModified());
    EXPECT_TRUE (delivery.fetchAndClearChange());
    // Reading the change mark also clears it, so a second read finds nothing until another change
    // arrives.
    EXPECT_FALSE (delivery.fetchAndClearChange());

    model.setNormalised (0, 0, 0.6f);
    EXPECT_TRUE (modified.isProgramModified());

    model.setNormalised (0, 0, 0.5f); // back to the stored value: still modified
    EXPECT_TRUE (modified.isProgramModified());
    // The comparison allows the same small tolerance as the write filter: 5e-7 counts as equal and
    // 2e-6 does not.
    EXPECT_TRUE (model.isAtStoredValue (0, 0.5f + 5.0e-7f));
    EXPECT_FALSE (model.isAtStoredValue (0, 0.5f + 2.0e-6f));
}

//==============================================================================
namespace
{
// One display mapping, a normalised value and the text it must give. what names the case in a
// failure message.
struct TextCase
{
    const char* what;
    int curve;
    float min, max;
    int decimals;
    const char* units;
    float n;
    const char* expected;
};

// With no decimals a linear value is truncated, so 25.9 reads 25; with decimals it is rounded,
// halves away from zero. 0.125 and 0.875 are exact in binary, so those cases are true halves. A
// result such as -0.02 must lose its sign once it rounds to zero. Enum and described texts come
// from the describer and do not get the units.
const TextCase textCases[] = {
    { "linear, 1 decimal", kCurveLinear, 0, 100, 1, "%", 0.25f, "25.0%" },
    { "linear, whole number truncated", kCurveLinear, 0, 100, 0, "%", 0.259f, "25%" },
    { "linear, 1 decimal rounds", kCurveLinear, 0, 100, 1, "%", 0.259f, "25.9%" },
    { "half away from zero, positive", kCurveLinear, 0, 1, 2, "", 0.125f, "0.13" },
    { "half away from zero, negative", kCurveLinear, -1, 0, 2, "", 0.875f, "-0.13" },
    { "never -0.0", kCurveLinear, -1, 1, 1, "", 0.49f, "0.0" },
    { "never -0", kCurveLinear, -1, 1, 0, "", 0.49f, "0" },
    { "negative whole number", kCurveLinear, -10, 10, 0, "dB", 0.0f, "-10dB" },
    { "squared", kCurveSquared, 0, 100, 2, "", 0.5f, "25.00" },
    { "square root", kCurveSquareRoot, 0, 100, 1, "", 0.25f, "50.0" },
    { "cubed", kCurveCubed, 0, 1000, 0, " ms", 0.5f, "125 ms" },
    { "cube root", kCurveCubeRoot, 0, 8, 2, "", 0.125f, "4.00" },
    { "logarithm maps like linear", kCurveLogarithm, 20, 20000, 0, "Hz", 0.5f, "10010Hz" },
    { "units cut to 7 bytes", kCurveLinear, 0, 1, 1, "abcdefghij", 1.0f, "1.0abcdefg" },
    { "enum through the describer", kCurveEnum, 0, 4, 0, "x", 0.5f, "item 2" },
    // the whole number truncated toward zero, even a hair under the next one (3.99998)
    { "described int", kCurveDescribedInt, 0, 10, 0, "x", 0.37f, "item 3" },
    { "described int a hair under", kCurveDescribedInt, 0, 10, 0, "x", 0.3999998f, "item 3" },
    { "described int under a half", kCurveDescribedInt, 0, 10, 0, "x", 0.349f, "item 3" },
    { "described int toward zero", kCurveDescribedInt, -10, 10, 0, "x", 0.33f, "item -3" },
    { "described float", kCurveDescribedFloat, 0, 10, 0, "x", 0.375f, "f3.75" },
    { "null curve", kCurveNull, 0, 10, 1, "x", 0.5f, "" },
};

// Builds the texts in the order of textCases, so callers can pair them by index. It makes no
// checks itself, which lets the locale test run it between switching the locale and restoring it.
std::vector<std::string> allTexts()
{
    std::vector<std::string> texts;
    TestDescriber describer;
    for (const auto& c : textCases)
    {
        ParameterManager m;
        m.allocateRecords (1, 0);
        m.setValueDescriber (&describer);
        m.setDisplayMapping (0, c.curve, c.min, c.max, c.decimals, c.units);
        // No notifier is attached. The value is stored all the same, and the text is made from the
        // stored value.
        m.setNormalised (0, 0, c.n);
        texts.push_back (m.getValueText (0).toStdString());
    }
    return texts;
}
} // namespace

TEST (ValueTexts, EveryDisplayCurve)
{
    const auto texts = allTexts();
    for (size_t i = 0; i < std::size (textCases); ++i)
        EXPECT_EQ (texts[i], textCases[i].expected) << textCases[i].what;
}

TEST (ValueTexts, DescribedIntegerDeclaredNearestIsTheNearestWholeNumber)
{
    // display -10..10: (normalised, truncated toward zero, nearest with halves up)
    const struct { float n; int truncated, nearest; } cases[] = {
        { 0.5f, 0, 0 },     { 0.71f, 4, 4 },    { 0.74f, 4, 5 },      { 0.7499999f, 4, 5 }, { 0.726f, 4, 5 },
        { 0.26f, -4, -5 },  { 0.274f, -4, -5 }, { 0.276f, -4, -4 },   { 0.2500001f, -4, -5 },
        { 0.0f, -10, -10 }, { 1.0f, 10, 10 },
    };
    TestDescriber describer;
    // The first pass leaves the flag off, the second sets it for parameter 0. Both parameters have
    // the same mapping, so a difference between their texts can come only from the flag.
    for (const bool nearest : { false, true })
    {
        ParameterManager m;
        m.allocateRecords (2, 0);
        m.setValueDescriber (&describer);
        m.setDisplayMapping (0, kCurveDescribedInt, -10, 10, 0, "");
        m.setDisplayMapping (1, kCurveDescribedInt, -10, 10, 0, "");
        if (nearest)
            m.setNearestWhole (0);
        for (const auto& c : cases)
        {
            // The display value is -10 + 20 * n. At 0.74 that is 4.8: truncated 4, nearest 5. At
            // 0.26 it is -4.8: truncated toward zero -4, nearest -5.
            const int expected = nearest ? c.nearest : c.truncated;
            // getValueTextFor works on the value passed in, so neither parameter needs a write.
            EXPECT_EQ (m.getValueTextFor (0, c.n), "item " + juce::String (expected)) << c.n << " nearest " << nearest;
            // the flag belongs to its parameter alone
            EXPECT_EQ (m.getValueTextFor (1, c.n), "item " + juce::String (c.truncated)) << c.n;
        }
    }
}

TEST (ValueTexts, FormatFloatRoundsHalfAwayFromZero)
{
    struct Case
    {
        double x;
        int decimals;
        const char* expected;
    };
    // Negative decimals round to the left of the point: with -2, 1250 becomes 1300. A negative
    // number that rounds to zero is shown without its sign.
    const Case cases[] = {
        { 0.125, 2, "0.13" },  { -0.125, 2, "-0.13" }, { 2.5, 0, "3" },     { -2.5, 0, "-3" },
        { -0.04, 1, "0.0" },   { -0.0, 2, "0.00" },    { 1234.0, -2, "1200" }, { 1250.0, -2, "1300" },
        { 123456.789, 2, "123456.79" },                { 0.3, 9, "0.300000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formatFloat (c.x, c.decimals).toStdString(), c.expected) << c.x << " / " << c.decimals;

    // No fixed buffer: the largest doubles format in full.
    EXPECT_EQ (formatFloat (std::numeric_limits<double>::max(), 2).length(), 309 + 3);
    // The largest double has 309 digits before the point. The 1 is the minus sign and the 41 is
    // the point with its 40 decimals.
    EXPECT_EQ (formatFloat (-std::numeric_limits<double>::max(), 40).length(), 1 + 309 + 41);
}

TEST (ValueTexts, SameTextsUnderAGermanLocale)
{
    // The name is copied at once, because a later setlocale call may overwrite the text its
    // pointer refers to.
    const std::string previous = std::setlocale (LC_ALL, nullptr);
    // A failed setlocale returns null and leaves the locale as it was, so skipping here needs no
    // restore.
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";

    char probe[16];
    // snprintf takes its decimal point from the locale. A comma here proves that the texts below
    // were made under German rules; without that, the comparison would show nothing.
    std::snprintf (probe, sizeof (probe), "%.1f", 2.5);
    const bool commaLocale = std::string (probe) == "2,5";

    const auto texts = allTexts();
    const auto g9 = formatFloat (1.5, 3);
    // The locale belongs to the whole process. It is restored before the checks, so that they and
    // later tests run under the old one.
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_TRUE (commaLocale) << "the locale did not take effect";
    for (size_t i = 0; i < std::size (textCases); ++i)
        EXPECT_EQ (texts[i], textCases[i].expected) << textCases[i].what;
    EXPECT_EQ (g9, "1.500");
}

TEST_F (ModelFixture, DisplayValueWritesThroughTheInverseMapping)
{
    // x is a value in display units and expected is the normalised value that must end up stored.
    struct Case
    {
        int curve;
        float x, expected;
    };
    // Over 0 to 100 the value is scaled to 0..1 and the curve is undone: 25 on the squared curve
    // gives the root of 0.25, which is 0.5, and 50 on the square root curve gives 0.5 squared,
    // 0.25. Values outside the range end at the nearest limit, so 150 stores 1 and -10 stores 0.
    const Case cases[] = {
        { kCurveLinear, 25.0f, 0.25f },   { kCurveSquared, 25.0f, 0.5f }, { kCurveCubed, 12.5f, 0.5f },
        { kCurveSquareRoot, 50.0f, 0.25f }, { kCurveCubeRoot, 50.0f, 0.125f }, { kCurveLinear, 150.0f, 1.0f },
        { kCurveSquared, -10.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        model.setDisplayMapping (0, c.curve, 0.0f, 100.0f, 1, "");
        model.setDisplayValue (0, 0, c.x);
        EXPECT_NEAR (model.getNormalised (0), c.expected, 1.0e-5f) << "curve " << c.curve;
        // Reading back gives the requested value held to the range, which checks the forward and
        // inverse curves against each other.
        EXPECT_NEAR (model.getDisplayValue (0), juce::jlimit (0.0f, 100.0f, c.x), 1.0e-3f) << "curve " << c.curve;
    }
}

TEST_F (ModelFixture, DisplayValueWithAZeroRangeWritesNothing)
{
    // With equal limits the inverse would have to divide by 5 - 5 = 0, so there is no position for
    // 7 and the write is dropped.
    model.setDisplayMapping (0, kCurveLinear, 5.0f, 5.0f, 1, "");
    model.setNormalised (0, 0, 0.3f);
    notifier.calls.clear();
    model.setDisplayValue (0, 0, 7.0f);
    EXPECT_FLOAT_EQ (model.getNormalised (0), 0.3f);
    EXPECT_TRUE (notifier.calls.empty());
}

TEST_F (ModelFixture, DeclarationsAndReads)
{
    model.setName (0, "AVeryLongParameterName");
    model.setAlternativeName (0, "Alt");
    EXPECT_EQ (model.getName (0), "AVeryLongParame"); // 15 bytes
    EXPECT_EQ (model.getAlternativeName (0), "Alt");

    model.setProcessMapping (1, kCurveEnum, 0.0f, 4.0f);
    model.setDisplayMapping (1, kCurveEnum, 0.0f, 4.0f, 0, "");
    model.setDefaultItem (1, 3);
    // Item 3 of highest item 4 is placed at 3 / 4 = 0.75. Read back, 0.75 * 5 = 3.75 truncates to
    // item 3 again.
    EXPECT_FLOAT_EQ (model.getDefaultValue (1), 0.75f);
    // An enum has one step more than its highest item. The continuous parameter 0 reports 0 steps.
    EXPECT_EQ (model.getNumSteps (1), 5);
    EXPECT_EQ (model.getNumSteps (0), 0);
    EXPECT_FLOAT_EQ (model.getDefaultDisplayValue (1), 3.0f);
    EXPECT_EQ (model.getCurveName (1), "enum");
    model.setDisplayMapping (2, kCurveDescribedFloat, 0.0f, 1.0f, 0, "");
    EXPECT_EQ (model.getCurveName (2), "described");
    // An unknown curve number is accepted here and simply has no name.
    model.setDisplayMapping (3, 42, 0.0f, 1.0f, 0, "");
    EXPECT_EQ (model.getCurveName (3), "");

    // The meta mark and the view flag are set on different parameters to show that one does not
    // imply the other.
    model.setMeta (4);
    model.setViewFlag (5);
    EXPECT_TRUE (model.isMeta (4));
    EXPECT_FALSE (model.isMeta (5));
    EXPECT_TRUE (model.getViewFlag (5));

    // The two key numbers are looked up in order: 1, 2 finds the parameter, while 2, 1 stays
    // unknown and gives -1.
    EXPECT_EQ (model.findParameter (1, 2), -1);
    model.addParameterKey (6, 1, 2);
    EXPECT_EQ (model.findParameter (1, 2), 6);
    EXPECT_EQ (model.findParameter (2, 1), -1);
}

TEST (ParameterNames, ValidNames)
{
    EXPECT_FALSE (ParameterManager::isValidName (""));
    EXPECT_FALSE (ParameterManager::isValidName ("Voice Time"));
    // One character too many is refused here, whereas setName cuts a long name to 15 bytes without
    // complaint.
    EXPECT_FALSE (ParameterManager::isValidName ("ABCDEFGHIJKLMNOP")); // 16 characters
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // and e is one.
    EXPECT_FALSE (ParameterManager::isValidName (juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e")));
    EXPECT_TRUE (ParameterManager::isValidName ("VoiceTime1"));
    EXPECT_TRUE (ParameterManager::isValidName ("ABCDEFGHIJKLMNO"));
}

//==============================================================================
namespace
{
// The least a juce::AudioProcessor needs to be created. It serves as the owner of the adapter
// parameters and does no audio work.
class HostProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

TEST_F (ModelFixture, AdapterReadsAndWritesThroughTheModel)
{
    model.setName (0, "Mix");
    model.setDisplayMapping (0, kCurveLinear, 0.0f, 100.0f, 1, "%");
    model.setDefaultValue (0, 0.5f);
    model.setProcessMapping (1, kCurveEnum, 0.0f, 4.0f);
    model.setDisplayMapping (1, kCurveEnum, 0.0f, 4.0f, 0, "");
    model.setMeta (1);
    // Chosen so that the text is longer than the host may see; it is read at the end of the test.
    model.setDisplayMapping (2, kCurveLinear, 0.0f, 1.0e9f, 0, "abcdefg");

    HostProcessor host;
    // Adds one adapter per model parameter in index order, so position i in the host is model
    // index i.
    addModelParameters (host, model);
    ASSERT_EQ (host.getParameters().size(), 8);
    auto* mix = dynamic_cast<ModelParameter*> (host.getParameters()[0]);
    auto* mode = dynamic_cast<ModelParameter*> (host.getParameters()[1]);
    auto* big = dynamic_cast<ModelParameter*> (host.getParameters()[2]);
    ASSERT_TRUE (mix != nullptr && mode != nullptr && big != nullptr);

    // A host write goes through the adapter into the model and on to the notifier. The host gives
    // no sample position, so the offset is 0.
    mix->setValueNotifyingHost (0.25f);
    EXPECT_FLOAT_EQ (model.getNormalised (0), 0.25f);
    ASSERT_EQ (notifier.calls.size(), 1u);
    EXPECT_EQ (notifier.calls[0].offset, 0);
    EXPECT_FLOAT_EQ (mix->getValue(), 0.25f);
    model.setNormalised (0, 0, 0.75f);
    // The adapter keeps no value of its own: a write made directly to the model shows up here at
    // once.
    EXPECT_FLOAT_EQ (mix->getValue(), 0.75f);

    EXPECT_EQ (mix->getName (2), "Mi");
    EXPECT_EQ (mix->getName (100), "Mix");
    EXPECT_FLOAT_EQ (mix->getDefaultValue(), 0.5f);
    EXPECT_EQ (mix->getCurrentValueAsText(), "75.0%");
    EXPECT_EQ (mix->getText (0.25f, 100), "25.0%");
    // The unit after the number is ignored, as are spaces around it. A number beyond the display
    // range is clamped, so 250 becomes 1.
    EXPECT_NEAR (mix->getValueForText ("25.0%"), 0.25f, 1.0e-6f);
    EXPECT_NEAR (mix->getValueForText ("  40 "), 0.4f, 1.0e-6f);
    EXPECT_FLOAT_EQ (mix->getValueForText ("250"), 1.0f);
    EXPECT_FALSE (mix->isDiscrete());

    // The adapter takes discreteness and step count from the enum mapping, and the meta mark from
    // the model.
    EXPECT_TRUE (mode->isDiscrete());
    EXPECT_TRUE (mode->isMetaParameter());
    EXPECT_EQ (mode->getNumSteps(), 5);
    EXPECT_EQ (mode->getText (0.5f, 100), "item 2");
    // An item's text leads back to item / highest, 3 / 4 = 0.75, and that value must give the same
    // text again.
    EXPECT_FLOAT_EQ (mode->getValueForText ("item 3"), 0.75f);
    EXPECT_EQ (mode->getText (mode->getValueForText ("item 3"), 100), "item 3");

    // 10 digits and 7 unit bytes: the host sees the first 16 characters
    EXPECT_EQ (big->getText (1.0f, 1024), "1000000000abcdef");
}

TEST_F (ModelFixture, AdapterTextsIgnoreTheLocale)
{
    model.setDisplayMapping (0, kCurveLinear, 0.0f, 10.0f, 2, "s");
    // The adapter can be used without a processor for turning values into texts and back.
    ModelParameter p (model, 0);

    const std::string previous = std::setlocale (LC_ALL, nullptr);
    if (std::setlocale (LC_ALL, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    const auto text = p.getText (0.125f, 100);
    // A parser that followed the German locale would stop at the point and read 1, giving 0.1
    // instead of 0.125.
    const float back = p.getValueForText ("1.25s");
    std::setlocale (LC_ALL, previous.c_str());

    EXPECT_EQ (text, "1.25s");
    EXPECT_NEAR (back, 0.125f, 1.0e-6f);
}
