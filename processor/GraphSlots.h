#pragma once
// The module ids of the effect's engine graph, one name a slot. The graph builder, the
// parameter routes and the handlers address every module through these names; the ids are
// unique across the main, voice and output chains.

enum GraphSlot : int
{
    // Main chain: host input and the gains of the dry path.
    kHostState = 2,         // outputs: tempo, sixteenth length (ms), playing, recording, sample rate
    kHostInputLeft = 3,     // the host's input buffers
    kHostInputRight = 4,
    kInputVolume = 5,       // input volume, linear
    kOutputVolume = 6,      // output volume, linear (the output chain's gains read it)
    kInputLeft = 7,         // host input times input volume
    kInputRight = 8,

    // Output chain: level meters.
    kInputMeterLeft = 9,
    kInputMeterRight = 10,
    kOutputMeterLeft = 11,
    kOutputMeterRight = 12,

    // Main chain: dry volume, tracking path and its latency.
    kDryVolume = 13,        // dry volume, linear
    kTrackMix = 14,         // both inputs mixed, one choice of the tracked channel
    kTrackHighPassValue = 15,
    kTrackLowPassValue = 16,
    kTrackHighPass = 17,    // first filter of the tracking path; its input selects the channel
    kTrackLowPass = 18,
    kPitchGuess = 19,       // pitch of the tracked input
    kTrackLatencyValue = 20, // latency of the tracking, set by the tracking speed
    kTrackLatencyScaled = 21, // ... times 1000
    kTrackLatencyTime = 22, // ... over the sample rate: the latency delays' time
    kNegatedLatency = 23,   // ... times -1, taken off a Diatonic voice's delay time
    kDelayedLeft = 24,      // the input delayed by the tracking latency
    kDelayedRight = 25,

    // Every voice chain: parameter values.
    kTuneValue = 26,
    kDelayTimeValue = 27,
    kSyncTimeValue = 28,
    kFeedbackValue = 29,
    kPanValue = 30,
    kCutoffValue = 31,
    kResonanceValue = 32,
    kWetVolumeValue = 33,
    kCutoffModDepth = 34,
    kResonanceModDepth = 35,
    kTimeModDepth = 36,
    kFeedbackModDepth = 37,
    kPanModDepth = 38,
    kVolumeModDepth = 39,
    kNoteRatio = 40,        // Diatonic interval from the pitch guess
    kNoteRatioSum = 41,     // ... plus the Diatonic cents

    // Main chain: noise and the four LFOs (LFO n's slots are LFO 1's plus kLfoSlotStride * (n - 1)).
    kNoiseSource = 42,
    kLfo1Rate = 43,
    kLfo1FreePhase = 44,    // phase at the rate in Hz
    kLfo1TempoPhase = 45,   // phase at a tempo-synced rate
    kLfo1Shaper = 46,       // wave shape of the selected phase
    kLfo1Hold = 47,         // sample-and-hold of the noise (Random)
    kLfo1Output = 48,       // copy of the shaper or the hold: what the mod sources read

    // Every voice chain: modulation paths (source times depth, smoothed, added to the value,
    // bounded) and the audio path.
    kCutoffModScaled = 67,
    kCutoffModSmoothed = 68,
    kCutoffSum = 69,
    kCutoffBounded = 70,
    kResonanceModScaled = 71, // resonance's path has no smoother
    kResonanceSum = 72,
    kResonanceBounded = 73,
    kFilter = 74,           // stereo filter after the balance
    kTimeModScaled = 75,
    kTimeModSmoothed = 76,
    kTimeSum = 77,          // delay time: value or synced time, modulation, minus latency
    kTimeBounded = 78,
    kPanModScaled = 79,
    kPanModSmoothed = 80,
    kPanSum = 81,
    kPanBounded = 82,
    kFeedbackModScaled = 83,
    kFeedbackModSmoothed = 84,
    kFeedbackSum = 85,
    kFeedbackBounded = 86,
    kVolumeModScaled = 87,
    kVolumeModSmoothed = 88,
    kVolumeSum = 89,
    kVolumeBounded = 90,
    kSyncTimeQuantizer = 91, // synced delay time in ms at the host's tempo
    kSyncTimeSmoothed = 92,
    kShifter = 93,          // the voice's delay and pitch shifter
    kBalance = 94,
    kWetLeft = 95,          // the voice's output times its fade
    kWetRight = 96,

    // Main chain: the dry path.
    kDryLeft = 97,
    kDryRight = 98,

    // Output chain: mixers (input 0 dry, input v voice v) and output gains.
    kMixLeft = 99,
    kMixRight = 100,
    kVoiceFade = 101,       // every voice chain: fade of the wet gain, ends the voice
    kOutputLeft = 103,
    kOutputRight = 104,
    kLatencySinkLeft = 105, // keep the latency delays running
    kLatencySinkRight = 106
};

constexpr int kNumGraphLfos = 4;
constexpr int kLfoSlotStride = 6;

/** The slot of LFO lfo (1 to 4) that stands where lfo1Slot stands for LFO 1. */
constexpr int lfoSlot (int lfo, GraphSlot lfo1Slot) noexcept
{
    return lfo1Slot + kLfoSlotStride * (lfo - 1);
}

static_assert (lfoSlot (kNumGraphLfos, kLfo1Output) < kCutoffModScaled, "LFO slots out of step");
