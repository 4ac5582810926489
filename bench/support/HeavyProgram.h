#pragma once
// The heaviest program the effect runs, shared by the benches that measure its load: five voices
// on, Diatonic tracking, every voice filtered, every modulation driven by the four LFOs. Values
// are normalised; set (index, value) writes one parameter (through the parameter manager or, in
// a host, through the plug-in's setParameter), and the input is a sawtooth melody the tracker
// can follow.

#include "processor/ParameterTable.h"

#include <cmath>
#include <cstddef>

namespace bench
{
/** Writes the heavy program's parameters; the others keep what they had. */
template <typename Set>
void setHeavyProgram (Set&& set)
{
    using VP = VoiceParameter::Offset;
    namespace PI = ParameterIndex;
    auto item = [&set] (int index, int i, int count) { set (index, ((float) i + 0.5f) / (float) count); };

    item (PI::TrackChannel, 1, 3);
    for (int n = 1; n <= kNumLfos; ++n)
    {
        item (lfoParameterIndex (n, 0), n - 1, 5);
        item (lfoParameterIndex (n, 1), n % 2, 2);
        set (lfoParameterIndex (n, 3), 0.3f + 0.1f * (float) n);
    }
    for (int v = 1; v <= kNumVoices; ++v)
    {
        auto p = [v] (VP o) { return voiceParameterIndex (v, o); };
        item (p (VP::On), 1, 2);
        item (p (VP::ShiftMode), v <= 3 ? 2 : 1, 3);
        set (p (VP::DiatonicTune), 0.3f + 0.1f * (float) v);
        set (p (VP::Tune), 0.4f + 0.04f * (float) v);
        set (p (VP::SyncTime), 0.05f * (float) v);
        set (p (VP::Feedback), 0.5f);
        item (p (VP::FilterType), 1 + v % 3, 4);
        set (p (VP::FltrCutoff), 0.6f);
        set (p (VP::FltrRes), 0.4f);
        for (VP src : { VP::TimeModSrc, VP::FeedbackModSrc, VP::TuneModSrc, VP::CutoffModSrc, VP::ResModSrc,
                        VP::PanModSrc, VP::VolModSrc })
            item (p (src), 1 + (v + (int) src) % 4, 5);
        for (VP depth : { VP::TimeMod, VP::FeedbackMod, VP::TuneMod, VP::CutoffMod, VP::ResMod, VP::PanMod,
                          VP::VolumeMod })
            set (p (depth), 0.6f);
    }
    set (PI::DryVolume, 0.7f);
}

/** Sample i of the input at the given rate: a sawtooth at 220 Hz and four notes above it, a new
    note every half second. */
inline float heavyInput (std::size_t i, double rate)
{
    const double phase = (double) i;
    const double f = 220.0 * std::pow (2.0, (double) ((int) (phase / rate / 0.5) % 5) * 2.0 / 12.0);
    const double x = std::fmod (phase * f / rate, 1.0);
    return (float) (0.3 * (2.0 * x - 1.0));
}
} // namespace bench
