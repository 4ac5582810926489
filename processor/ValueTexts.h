#pragma once
// Value texts of the enumerated and described parameters, and the note-length tables.

#include <juce_core/juce_core.h>

struct TimeSnapRow
{
    float lengthInBars;
    const char* name;
    const char* shortName;
};

constexpr int kNumTimeSnaps = 8;
extern const TimeSnapRow TimeSnapTable[kNumTimeSnaps];

struct LfoSyncRateRow
{
    int numerator;
    int denominator;
    const char* name;
};

constexpr int kNumLfoSyncRates = 19;
extern const LfoSyncRateRow LfoSyncRateTable[kNumLfoSyncRates];

/** Snap units per bar of a TimeSnapTable row (64, 48, 32, 24, 16, 12 or 8), rounded to nearest. */
int snapUnitsPerBar (int snapIndex) noexcept;

/** LfoSyncRateTable row of an LFO sync-rate item (item i is row 18 - i), limited to the table. */
int lfoSyncRateRow (int item) noexcept;

/** Pure text functions; none depends on the process locale. An unlisted value gives "". */
namespace ValueTexts
{
juce::String visibleVoice (int item);
juce::String onOff (int item);
juce::String shiftMode (int item);
juce::String filterType (int item);
juce::String modSource (int item);
/** Display value 0 to 200, 100 is the centre. */
juce::String pan (int value);
/** Display value -700 to 700: scale degrees x 100 plus cents. */
juce::String diatonicTune (int value);
/** Display value in beats (0 to 8) at the given TimeSnap item. */
juce::String syncTime (float value, int snapIndex);
/** Display value in dB. */
juce::String dryVolume (float value);
juce::String timeSnap (int item);
juce::String gridVertical (int item);
juce::String gridHorizontal (int item);
juce::String bottomPanel (int item);
juce::String lfoPage (int item);
juce::String lfoShape (int item);
juce::String lfoSyncRate (int item);
juce::String trackChannel (int item);
juce::String trackKey (int item);
juce::String trackScale (int item);
/** Short forms of three scale names for TrackScale; any other text or index is returned unchanged. */
juce::String abbreviate (int parameterIndex, const juce::String& text);
} // namespace ValueTexts
