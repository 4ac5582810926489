/*
 * Builds the table of parameter declarations once and hands out pointers into it. Rows for one
 * voice, one LFO and the single parameters are written without numbers; buildTable repeats the
 * voice and LFO rows, and makeSpec adds the digit to the names. A row's place in its array decides
 * its parameter index, so the arrays must keep the order of the enums in the header.
 * getParameterSpec is the only way in and checks the index.
 */
#include "processor/ParameterTable.h"

#include "core/ParameterManager.h"

#include <array>
#include <cstring>

namespace
{
// A ParameterSpec before its name is put together. The rows below fill it by position, so a field
// added in the middle would shift their values; the last two flags have defaults and may be left
// out.
struct Row
{
    const char* name;
    int32_t processCurve;
    float processMin, processMax;
    int32_t displayCurve;
    float displayMin, displayMax;
    int32_t decimals;
    const char* units;
    float defaultValue;
    bool meta;
    bool view = false;
    bool nearestWhole = false;
};

constexpr int32_t lin = kCurveLinear, sqr = kCurveSquared, cub = kCurveCubed, lg = kCurveLogarithm,
                  en = kCurveEnum, dInt = kCurveDescribedInt, dFlt = kCurveDescribedFloat;

// Voice block; "On" defaults to 1 for voice 1 only.
const Row voiceRows[VoiceParameter::kNumOffsets] = {
    { "On", en, 0, 1, en, 0, 1, 0, "", 0.0f, false },
    { "DelayTime", sqr, 0, 2000, sqr, 0, 2000, 2, "ms", 0.0f, false },
    { "SyncTime", lin, 0, 2, dFlt, 0, 8, 3, "beats", 0.0f, false },
    { "Feedback", lin, 0, 0.99f, lin, 0, 100, 2, "%", 0.0f, false },
    { "ShiftMode", en, 0, 2, en, 0, 2, 0, "", 0.0f, false },
    { "Tune", lin, -1200, 1200, lin, -12, 12, 2, "st", 0.5f, false },
    // Shown, like its handler plays it, as the nearest whole cent: a value a hair under an item
    // (as hosts and automation lanes write them) is that item.
    { "DiatonicTune", lin, 50, 1450, dInt, -700, 700, 0, "", 0.5f, false, false, true },
    { "FilterType", en, 0, 3, en, 0, 3, 0, "", 0.0f, false },
    { "FltrCutoff", lin, -0.6f, 1, lin, 0, 100, 2, "%", 0.0f, false },
    { "FltrRes", lin, 0, 0.98f, lin, 0, 100, 2, "%", 0.0f, false },
    { "Pan", lin, 0, 1, dInt, 0, 200, 0, "", 0.5f, false },
    { "WetVolume", lg, -70, 18, lg, -70, 18, 2, "dB", 0.79545456f, false },
    { "TimeModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "TimeMod", lin, -100, 100, lin, -100, 100, 2, "ms", 0.5f, false },
    { "FeedbackModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "FeedbackMod", lin, -1, 1, lin, -100, 100, 2, "%", 0.5f, false },
    { "TuneModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "TuneMod", lin, -1200, 1200, lin, -12, 12, 2, "st", 0.5f, false },
    { "CutoffModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "CutoffMod", lin, -1.6f, 1.6f, lin, -100, 100, 2, "%", 0.5f, false },
    { "ResModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "ResMod", lin, -0.98f, 0.98f, lin, -100, 100, 2, "%", 0.5f, false },
    { "PanModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "PanMod", lin, -1, 1, lin, -100, 100, 2, "%", 0.5f, false },
    { "VolModSrc", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "VolumeMod", lin, -1, 1, lin, -100, 100, 2, "%", 0.5f, false },
};

// Order as in LfoParameter. The array size comes from the enum, so a row too many does not
// compile, while a missing one would leave a null name for makeSpec to read. SyncRate's default of
// 0.5 is the middle item, 9 of 0 to 18.
const Row lfoRows[kLfoParameterStride] = {
    { "Shape", en, 0, 4, en, 0, 4, 0, "", 0.0f, false },
    { "TempoSync", en, 0, 1, en, 0, 1, 0, "", 0.0f, false },
    { "SyncRate", en, 0, 18, en, 0, 18, 0, "", 0.5f, false },
    { "Rate", cub, 0.01f, 40, cub, 0.01f, 40, 2, "Hz", 0.0f, false },
};

// Eight rows for the indices 131 to 138, in enum order. Defaults of lists are item over last item:
// TimeSnap's 0.71428573 is 5 / 7, item 5.
const Row gridAndViewRows[] = {
    { "GridVertical", en, 0, 3, en, 0, 3, 0, "", 0.33333334f, false },
    { "GridHorizontal", en, 0, 2, en, 0, 2, 0, "", 0.0f, false },
    { "GridVertLock", en, 0, 1, en, 0, 1, 0, "", 0.0f, false },
    { "GridHorizLock", en, 0, 1, en, 0, 1, 0, "", 0.0f, false },
    { "TempoSync", en, 0, 1, en, 0, 1, 0, "", 1.0f, false },
    { "TimeSnap", en, 0, 7, en, 0, 7, 0, "", 0.71428573f, true },
    { "BottomPanel", en, 0, 1, en, 0, 1, 0, "", 0.0f, false, true },
    { "LFO", en, 0, 3, en, 0, 3, 0, "", 0.0f, false, true },
};

// Twelve rows for the indices 155 to 166. A volume default of 0.79545456 is 0 dB, as 0.79545456 *
// 88 - 70 = 0, while DryVolume starts at the bottom, -70 dB.
const Row globalRows[] = {
    { "GrainSize", lin, 10, 100, lin, 10, 100, 0, "ms", 0.67499977f, false },
    { "GrainRange", lin, 1, 100, lin, 1, 100, 0, "ms", 0.097499996f, false },
    { "GrainShape", lin, 20, 45, lin, 0, 100, 0, "%", 0.87999994f, false },
    { "DryVolume", lg, -70, 18, dFlt, -70, 18, 2, "dB", 0.0f, false },
    { "TrackChannel", en, 0, 2, en, 0, 2, 0, "", 0.0f, false },
    { "TrackHP", lin, -1, 1, lin, 0, 100, 0, "%", 0.29999989f, false },
    { "TrackLP", lin, -1, 1, lin, 0, 100, 0, "%", 0.70000017f, false },
    { "TrackSpeed", lin, 0, 1, lin, 0, 100, 0, "%", 0.40000001f, false },
    { "TrackKey", en, 0, 11, en, 0, 11, 0, "", 0.0f, false },
    { "TrackScale", en, 0, 9, en, 0, 9, 0, "", 0.0f, false },
    { "InputVolume", lg, -70, 18, lg, -70, 18, 2, "dB", 0.79545456f, false },
    { "OutputVolume", lg, -70, 18, lg, -70, 18, 2, "dB", 0.79545456f, false },
};

ParameterSpec makeSpec (const Row& r, const char* prefix, const char* suffix)
{
    ParameterSpec s {};
    // The spec starts zeroed, so the first strncat appends to an empty name. Each limit leaves
    // room for the final zero; a name holds 15 characters, which FeedbackModSrc1 fills exactly, so
    // a longer one would be cut.
    std::strncat (s.name, prefix, sizeof (s.name) - 1);
    std::strncat (s.name, r.name, sizeof (s.name) - 1 - std::strlen (s.name));
    std::strncat (s.name, suffix, sizeof (s.name) - 1 - std::strlen (s.name));
    s.processCurve = r.processCurve;
    s.processMin = r.processMin;
    s.processMax = r.processMax;
    s.displayCurve = r.displayCurve;
    s.displayMin = r.displayMin;
    s.displayMax = r.displayMax;
    s.decimals = r.decimals;
    s.units = r.units;
    s.defaultValue = r.defaultValue;
    s.meta = r.meta;
    s.view = r.view;
    s.nearestWhole = r.nearestWhole;
    return s;
}

std::array<ParameterSpec, kNumProductParameters> buildTable()
{
    std::array<ParameterSpec, kNumProductParameters> t {};
    t[ParameterIndex::VisibleVoice] = makeSpec ({ "VisibleVoice", en, 0, 4, en, 0, 4, 0, "", 0.0f, false, true }, "", "");

    for (int v = 1; v <= kNumVoices; ++v)
    {
        const char digit[2] = { char ('0' + v), 0 };
        // Voice 2's Tune, offset 5, lands at 1 + 26 + 5 = 32 and is named Tune2. The digit is a
        // single character, which limits this scheme to nine voices.
        for (int k = 0; k < VoiceParameter::kNumOffsets; ++k)
            t[(size_t) voiceParameterIndex (v, k)] = makeSpec (voiceRows[k], "", digit);
        // Must follow the loop, which has just copied the shared row's default of 0 into every
        // voice.
        t[(size_t) voiceParameterIndex (v, VoiceParameter::On)].defaultValue = v == 1 ? 1.0f : 0.0f;
    }

    // The index counts up with the rows, so one row more or less would move every later one in
    // this block off its enum name.
    int i = ParameterIndex::GridVertical;
    for (const auto& r : gridAndViewRows)
        t[(size_t) i++] = makeSpec (r, "", "");

    for (int n = 1; n <= kNumLfos; ++n)
    {
        // The number stands inside the name here, not at its end: LFO 2's Rate is LFO2Rate, at 139
        // + 4 + 3 = 146.
        const char prefix[5] = { 'L', 'F', 'O', char ('0' + n), 0 };
        for (int k = 0; k < kLfoParameterStride; ++k)
            t[(size_t) lfoParameterIndex (n, k)] = makeSpec (lfoRows[k], prefix, "");
    }

    // Set anew because the LFO block, written by computed index, lies between the two runs.
    i = ParameterIndex::GrainSize;
    for (const auto& r : globalRows)
        t[(size_t) i++] = makeSpec (r, "", "");
    return t;
}
} // namespace

const ParameterSpec* getParameterSpec (int index) noexcept
{
    // Built on the first call; the language makes that initialisation thread-safe. The table is
    // const and lives until the program ends, so callers may keep the pointer.
    static const std::array<ParameterSpec, kNumProductParameters> table = buildTable();
    if (index < 0 || index >= kNumProductParameters)
        return nullptr;
    return &table[(size_t) index];
}
