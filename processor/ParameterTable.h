#pragma once
// The product's 167 parameters as data: names, mappings, defaults and flags.

#include <cstdint>

// A voice's 26 parameters and an LFO's four, in their order. Voice v's parameter is named with
// v after it (Tune1), its offset in the voice block without (VoiceParameter::Tune): one list
// gives both.
#define TARVO2_VOICE_BLOCK(v) \
    On##v, DelayTime##v, SyncTime##v, Feedback##v, ShiftMode##v, Tune##v, DiatonicTune##v, FilterType##v, \
    FltrCutoff##v, FltrRes##v, Pan##v, WetVolume##v, TimeModSrc##v, TimeMod##v, FeedbackModSrc##v,       \
    FeedbackMod##v, TuneModSrc##v, TuneMod##v, CutoffModSrc##v, CutoffMod##v, ResModSrc##v, ResMod##v,   \
    PanModSrc##v, PanMod##v, VolModSrc##v, VolumeMod##v,
#define TARVO2_LFO_BLOCK(n) LFO##n##Shape, LFO##n##TempoSync, LFO##n##SyncRate, LFO##n##Rate,

namespace ParameterIndex
{
enum Index : int
{
    VisibleVoice = 0,
    TARVO2_VOICE_BLOCK (1)
    TARVO2_VOICE_BLOCK (2)
    TARVO2_VOICE_BLOCK (3)
    TARVO2_VOICE_BLOCK (4)
    TARVO2_VOICE_BLOCK (5)
    GridVertical,
    GridHorizontal,
    GridVertLock,
    GridHorizLock,
    TempoSync,
    TimeSnap,
    BottomPanel,
    LFO,
    TARVO2_LFO_BLOCK (1)
    TARVO2_LFO_BLOCK (2)
    TARVO2_LFO_BLOCK (3)
    TARVO2_LFO_BLOCK (4)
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
    TARVO2_VOICE_BLOCK ()
    kNumOffsets
};
} // namespace VoiceParameter

/** Offsets inside an LFO block. */
namespace LfoParameter
{
enum Offset : int
{
    Shape = ParameterIndex::LFO1Shape - ParameterIndex::LFO1Shape,
    TempoSync = ParameterIndex::LFO1TempoSync - ParameterIndex::LFO1Shape,
    SyncRate = ParameterIndex::LFO1SyncRate - ParameterIndex::LFO1Shape,
    Rate = ParameterIndex::LFO1Rate - ParameterIndex::LFO1Shape,
    kNumOffsets = ParameterIndex::LFO2Shape - ParameterIndex::LFO1Shape
};
} // namespace LfoParameter

#undef TARVO2_VOICE_BLOCK
#undef TARVO2_LFO_BLOCK

constexpr int kNumProductParameters = ParameterIndex::kNumParameters;
constexpr int kNumVoices = 5;
constexpr int kFirstVoiceParameter = ParameterIndex::On1;
constexpr int kVoiceParameterStride = VoiceParameter::kNumOffsets;
constexpr int kNumLfos = 4;
constexpr int kFirstLfoParameter = ParameterIndex::LFO1Shape;
constexpr int kLfoParameterStride = LfoParameter::kNumOffsets;

/** voice 1 to 5, offset a VoiceParameter. */
constexpr int voiceParameterIndex (int voice, int offset) noexcept
{
    return kFirstVoiceParameter + kVoiceParameterStride * (voice - 1) + offset;
}

/** lfo 1 to 4, k an LfoParameter. */
constexpr int lfoParameterIndex (int lfo, int k) noexcept
{
    return kFirstLfoParameter + kLfoParameterStride * (lfo - 1) + k;
}

static_assert (kVoiceParameterStride == 26 && kLfoParameterStride == 4, "parameter blocks out of step");
static_assert (voiceParameterIndex (2, VoiceParameter::On) == ParameterIndex::On2
                   && voiceParameterIndex (kNumVoices, VoiceParameter::VolumeMod) == ParameterIndex::VolumeMod5
                   && voiceParameterIndex (kNumVoices + 1, 0) == ParameterIndex::GridVertical,
               "voice blocks and the stride out of step");
static_assert (lfoParameterIndex (2, LfoParameter::Shape) == ParameterIndex::LFO2Shape
                   && lfoParameterIndex (kNumLfos, LfoParameter::Rate) == ParameterIndex::LFO4Rate
                   && lfoParameterIndex (kNumLfos + 1, 0) == ParameterIndex::GrainSize,
               "LFO blocks and the stride out of step");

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
