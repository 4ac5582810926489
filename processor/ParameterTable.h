#pragma once
// The product's 167 parameters as data: names, mappings, defaults and flags.

#include <cstdint>

namespace ParameterIndex
{
enum Index : int
{
    VisibleVoice = 0,
#define TARVO2_VOICE_BLOCK(v) \
    On##v, DelayTime##v, SyncTime##v, Feedback##v, ShiftMode##v, Tune##v, DiatonicTune##v, FilterType##v, \
    FltrCutoff##v, FltrRes##v, Pan##v, WetVolume##v, TimeModSrc##v, TimeMod##v, FeedbackModSrc##v,       \
    FeedbackMod##v, TuneModSrc##v, TuneMod##v, CutoffModSrc##v, CutoffMod##v, ResModSrc##v, ResMod##v,   \
    PanModSrc##v, PanMod##v, VolModSrc##v, VolumeMod##v,
    TARVO2_VOICE_BLOCK (1)
    TARVO2_VOICE_BLOCK (2)
    TARVO2_VOICE_BLOCK (3)
    TARVO2_VOICE_BLOCK (4)
    TARVO2_VOICE_BLOCK (5)
#undef TARVO2_VOICE_BLOCK
    GridVertical,
    GridHorizontal,
    GridVertLock,
    GridHorizLock,
    TempoSync,
    TimeSnap,
    BottomPanel,
    LFO,
#define TARVO2_LFO_BLOCK(n) LFO##n##Shape, LFO##n##TempoSync, LFO##n##SyncRate, LFO##n##Rate,
    TARVO2_LFO_BLOCK (1)
    TARVO2_LFO_BLOCK (2)
    TARVO2_LFO_BLOCK (3)
    TARVO2_LFO_BLOCK (4)
#undef TARVO2_LFO_BLOCK
    GrainSize,
    GrainRange,
    GrainShape,
    DryVolume,
    TrackChannel,
    TrackHP,
    TrackLP,
    TrackSpeed,
    TrackKey,
    TrackScale,
    InputVolume,
    OutputVolume,
    kNumParameters
};
static_assert (OutputVolume == 166, "parameter indices out of step");
static_assert (GridVertical == 131 && LFO1Shape == 139 && GrainSize == 155, "parameter blocks out of step");
} // namespace ParameterIndex

/** Offsets inside a voice block. */
namespace VoiceParameter
{
enum Offset : int
{
    On = 0,
    DelayTime,
    SyncTime,
    Feedback,
    ShiftMode,
    Tune,
    DiatonicTune,
    FilterType,
    FltrCutoff,
    FltrRes,
    Pan,
    WetVolume,
    TimeModSrc,
    TimeMod,
    FeedbackModSrc,
    FeedbackMod,
    TuneModSrc,
    TuneMod,
    CutoffModSrc,
    CutoffMod,
    ResModSrc,
    ResMod,
    PanModSrc,
    PanMod,
    VolModSrc,
    VolumeMod,
    kNumOffsets
};
} // namespace VoiceParameter

constexpr int kNumProductParameters = ParameterIndex::kNumParameters;
constexpr int kNumVoices = 5;
constexpr int kFirstVoiceParameter = 1;
constexpr int kVoiceParameterStride = 26;
constexpr int kNumLfos = 4;
constexpr int kFirstLfoParameter = 139;
constexpr int kLfoParameterStride = 4;

/** voice 1 to 5, offset a VoiceParameter. */
constexpr int voiceParameterIndex (int voice, int offset) noexcept
{
    return kFirstVoiceParameter + kVoiceParameterStride * (voice - 1) + offset;
}

/** lfo 1 to 4; k 0 Shape, 1 TempoSync, 2 SyncRate, 3 Rate. */
constexpr int lfoParameterIndex (int lfo, int k) noexcept
{
    return kFirstLfoParameter + kLfoParameterStride * (lfo - 1) + k;
}

/** One parameter's declaration. Curves are ParameterCurve codes. */
struct ParameterSpec
{
    char name[16];
    int32_t processCurve;
    float processMin, processMax;
    int32_t displayCurve;
    float displayMin, displayMax;
    int32_t decimals;
    const char* units;
    float defaultValue; // normalised
    bool meta;
    bool view; // only selects what the editor shows
    bool nearestWhole; // a described integer shown as its nearest whole number, not truncated
};

/** The declaration of parameter index (0 to 166); null outside that range. */
const ParameterSpec* getParameterSpec (int index) noexcept;
