/*
 * Turns parameter items and display values into the text shown for them, and holds the note-length
 * tables behind the time snap and LFO rate texts. Plain lists go through pick(), which answers an
 * unlisted item with an empty string. The tables are reached through snapUnitsPerBar() and
 * lfoSyncRateRow(), which instead clamp a bad index to the nearest row, so callers that want an
 * empty text check the range first.
 */
#include "processor/ValueTexts.h"

#include "core/ParameterManager.h"
#include "processor/ParameterTable.h"
#include "processor/dsp/DiatonicScale.h"

#include <charconv>
#include <cmath>

// Rows run from the shortest length to the longest, and the row index is the TimeSnap item. Row 0
// is Off yet still has a length, so snapUnitsPerBar (0) gives 2048.
const TimeSnapRow TimeSnapTable[kNumTimeSnaps] = {
    { 1.0f / 2048.0f, "Off", "" },  { 1.0f / 64.0f, "1/64", "64" }, { 1.0f / 48.0f, "1/32t", "32t" },
    { 1.0f / 32.0f, "1/32", "32" }, { 1.0f / 24.0f, "1/16t", "16t" }, { 1.0f / 16.0f, "1/16", "16" },
    { 1.0f / 12.0f, "1/8t", "8t" }, { 1.0f / 8.0f, "1/8", "8" },
};

// Lengths are fractions of a bar in rising order, so a dotted eighth is 3/16. Items count from the
// other end; go through lfoSyncRateRow().
const LfoSyncRateRow LfoSyncRateTable[kNumLfoSyncRates] = {
    { 1, 64, "1/64" }, { 1, 48, "1/32t" }, { 3, 128, "1/64." }, { 1, 32, "1/32" }, { 1, 24, "1/16t" },
    { 3, 64, "1/32." }, { 1, 16, "1/16" }, { 1, 12, "1/8t" },   { 3, 32, "1/16." }, { 1, 8, "1/8" },
    { 1, 6, "1/4t" },   { 3, 16, "1/8." }, { 1, 4, "1/4" },     { 1, 3, "1/2t" },   { 3, 8, "1/4." },
    { 1, 2, "1/2" },    { 3, 4, "1/2." },  { 1, 1, "1/1" },     { 2, 1, "2/1" },
};

int snapUnitsPerBar (int snapIndex) noexcept
{
    snapIndex = juce::jlimit (0, kNumTimeSnaps - 1, snapIndex);
    // 1/48, 1/24 and 1/12 are not exact floats: truncating their reciprocals gives 47, 23, 11.
    return (int) std::lround (1.0 / (double) TimeSnapTable[snapIndex].lengthInBars);
}

int lfoSyncRateRow (int item) noexcept
{
    // Item 0 is the last row, 2/1, and item 18 is row 0, 1/64. Item 25 would give -7 and is
    // clamped to row 0.
    return juce::jlimit (0, kNumLfoSyncRates - 1, kNumLfoSyncRates - 1 - item);
}

namespace
{
// N comes from the array itself, so a name added to a list widens the accepted range without
// further changes.
template <size_t N>
juce::String pick (const char* const (&names)[N], int item)
{
    return item >= 0 && item < (int) N ? juce::String (names[item]) : juce::String();
}

const char* const longDegreeNames[15] = { "-Octave", "-Seventh", "-Sixth",  "-Fifth",  "-Fourth",
                                          "-Third",  "-Second",  "Unison",  "+Second", "+Third",
                                          "+Fourth", "+Fifth",   "+Sixth",  "+Seventh", "+Octave" };
const char* const shortDegreeNames[15] = { "-Octv", "-Svn", "-Sxth", "-Ffth", "-Frth", "-Thrd", "-Scnd", "Unis",
                                           "+Scnd", "+Thrd", "+Frth", "+Ffth", "+Sxth", "+Svn", "+Octv" };
} // namespace

namespace ValueTexts
{
juce::String visibleVoice (int item)
{
    static const char* const names[] = { "Voice 1", "Voice 2", "Voice 3", "Voice 4", "Voice 5" };
    return pick (names, item);
}

juce::String onOff (int item)
{
    static const char* const names[] = { "Off", "On" };
    return pick (names, item);
}

juce::String shiftMode (int item)
{
    static const char* const names[] = { "No Echo Shift", "Echo Shift", "Diatonic" };
    return pick (names, item);
}

juce::String filterType (int item)
{
    static const char* const names[] = { "Off", "LP", "BP", "HP" };
    return pick (names, item);
}

juce::String modSource (int item)
{
    static const char* const names[] = { "-", "LFO 1", "LFO 2", "LFO 3", "LFO 4" };
    return pick (names, item);
}

juce::String pan (int value)
{
    if (value == 100)
        return "C";
    if (value < 100)
        return "L " + juce::String (100 - value) + "%";
    return "R " + juce::String (value - 100) + "%";
}

juce::String diatonicTune (int value)
{
    // Adding 700 makes the lowest value 0, so the division never rounds a negative number towards
    // zero. The text then names the nearest degree: 260 gives 960, degree 9 and 60 cents, which
    // becomes degree 10 and -40 cents, "+Frth-40". Exactly 50 cents stays with the lower degree.
    const int b = value + 700;
    int degree = b / 100;
    int cents = b - 100 * degree;
    if (cents > 50)
    {
        ++degree;
        cents -= 100;
    }

    juce::String text;
    if (degree >= 0 && degree < 15)
        text = cents == 0 ? longDegreeNames[degree] : shortDegreeNames[degree];
    // Only the plus needs writing; a negative number brings its own sign.
    if (cents > 0)
        text << "+" << cents;
    else if (cents < 0)
        text << cents;
    return text;
}

juce::String syncTime (float value, int snapIndex)
{
    // Four beats make a bar. One beat at the 1/32t snap is 0.25 bars x 48 units, shown as "12 /
    // 32t"; with snap off it is shown as "0.25".
    const float bars = value * 0.25f;
    if (snapIndex <= 0 || snapIndex >= kNumTimeSnaps)
    {
        char buf[32];
        // Writes up to four significant digits with a point in any locale. to_chars adds no
        // terminating zero, so the length is taken from r.ptr.
        const auto r = std::to_chars (buf, buf + sizeof (buf), (double) bars, std::chars_format::general, 4);
        return juce::String (buf, (size_t) (r.ptr - buf));
    }
    const int per = snapUnitsPerBar (snapIndex);
    const int count = (int) std::floor ((double) per * (double) bars + 0.5);
    return juce::String (count) + " / " + TimeSnapTable[snapIndex].shortName;
}

juce::String dryVolume (float value)
{
    // A tolerance rather than equality, so that a small rounding error in the value still reads as
    // Off.
    if (std::abs (value - -70.0f) <= 3.9999999e-05f)
        return "Off";
    return formatFloat (value, 2) + " dB";
}

juce::String timeSnap (int item)
{
    return item >= 0 && item < kNumTimeSnaps ? juce::String (TimeSnapTable[item].name) : juce::String();
}

juce::String gridVertical (int item)
{
    static const char* const names[] = { "Feedback", "Tune", "Res", "Level" };
    return pick (names, item);
}

juce::String gridHorizontal (int item)
{
    static const char* const names[] = { "Time", "Cutoff", "Pan" };
    return pick (names, item);
}

juce::String bottomPanel (int item)
{
    static const char* const names[] = { "Global", "Tracking" };
    return pick (names, item);
}

juce::String lfoPage (int item)
{
    static const char* const names[] = { "LFO 1", "LFO 2", "LFO 3", "LFO 4" };
    return pick (names, item);
}

juce::String lfoShape (int item)
{
    static const char* const names[] = { "Sine", "Saw", "Square", "Triangle", "Random" };
    return pick (names, item);
}

juce::String lfoSyncRate (int item)
{
    // The range is checked here because lfoSyncRateRow() would clamp a bad item and name an end
    // row.
    return item >= 0 && item < kNumLfoSyncRates ? juce::String (LfoSyncRateTable[lfoSyncRateRow (item)].name)
                                                : juce::String();
}

juce::String trackChannel (int item)
{
    static const char* const names[] = { "Left", "Mix", "Right" };
    return pick (names, item);
}

juce::String trackKey (int item)
{
    return item >= 0 && item < 12 ? juce::String (dsp::NoteNameTable[item]) : juce::String();
}

juce::String trackScale (int item)
{
    return item >= 0 && item < dsp::kNumScales ? juce::String (dsp::ScaleTable[item].name) : juce::String();
}

juce::String abbreviate (int parameterIndex, const juce::String& text)
{
    // The comparisons below need the full scale name exactly, so renaming a scale in its table
    // means changing it here too.
    if (parameterIndex != ParameterIndex::TrackScale)
        return text;
    if (text == "Harmonic Minor")
        return "Harm Min";
    if (text == "Melodic Minor")
        return "Mldc Minr";
    if (text == "Mixolydian")
        return "Mixolydn";
    return text;
}
} // namespace ValueTexts
