/*
 * Creates and links the engine's modules, sends them their starting settings, and later re-links
 * the stages that depend on the host's channel counts. build() runs first: it prepares the voice
 * chains and private buffers, lets buildModules() fill the graph through a Builder, then queues
 * the starting events and activates the engine. The first inputs of the input and output gains
 * stay open until linkChannels() connects them. dryPathGain() sends nothing and reads the volume
 * modules directly.
 */
#include "processor/ProcessGraph.h"

#include "engine/module/mox_ug_control.h"
#include "engine/module/mox_unittypes.h"
#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/GraphSlots.h"
#include "processor/dsp/ProductModules.h"
#include "processor/dsp/ShiftModule.h"

#include <cmath>

namespace
{
constexpr int M = kChainMain;
constexpr int O = kChainOutput;
constexpr int V = kChainAllVoices;

class Builder
{
public:
    explicit Builder (AudioStream& e) : engine (e) {}

    // A module counts as made only if the engine hands back the very id asked for, since links
    // address modules by these ids. The engine call stands left of && so that it still runs after
    // an earlier failure; link() keeps the same order.
    void make (int chain, int type, int id) { ok = engine.createModule (type, chain, id) == id && ok; }

    /** dst.in <- src.out; a voice destination with source chain 2 reads its own voice chain. */
    void link (int dstChain, int dst, int in, int srcChain, int src, int out = 0)
    {
        ok = engine.connect (srcChain, src, out, dstChain, dst, in) && ok;
    }

    bool ok = true;

private:
    AudioStream& engine;
};

/** A voice's modulation path: the source (in0, linked by its handler) times the depth, smoothed
    (where smoothed is not 0), added to the value (in0 of the sum; where value is 0 the sum takes
    four inputs and its handlers link them), bounded. */
void buildModPath (Builder& b, int scaled, int depth, int smoothed, int sum, int value, int bounded)
{
    b.make (V, UnitType::UG2Multiply, scaled);
    b.link (V, scaled, 1, V, depth);
    // Slot 0 means no smoother, as on the resonance path. With or without one, input 1 of the sum
    // is not linked in this function, so the modulation reaches the value only once a handler
    // makes that link.
    if (smoothed != 0)
    {
        b.make (V, UnitType::UGSmoother, smoothed);
        b.link (V, smoothed, 0, V, scaled);
    }
    b.make (V, value != 0 ? UnitType::UG2Add : UnitType::UG4Add, sum);
    if (value != 0)
        b.link (V, sum, 0, V, value);
    // The bound comes after the sum, so that no source or depth can push the result past the
    // limits set in sendInitialEvents().
    b.make (V, UnitType::UGBounds, bounded);
    b.link (V, bounded, 0, V, sum);
}

// Each link names two modules created above it; keep that order when adding a module.
void buildModules (Builder& b)
{
    // Input stage.
    b.make (M, UnitType::UGState, kHostState);
    b.make (M, UnitType::UGBuffer, kHostInputLeft);
    b.make (M, UnitType::UGBuffer, kHostInputRight);
    b.make (M, UnitType::UGInertiaV, kInputVolume);
    b.make (M, UnitType::UGInertiaV, kOutputVolume);
    b.make (M, UnitType::UG2Multiply, kInputLeft);
    b.link (M, kInputLeft, 1, M, kInputVolume);
    b.make (M, UnitType::UG2Multiply, kInputRight);
    b.link (M, kInputRight, 1, M, kInputVolume);
    b.make (M, UnitType::UGLinearCrossfade, kTrackMix);
    b.link (M, kTrackMix, 0, M, kInputLeft);
    b.link (M, kTrackMix, 1, M, kInputRight);

    // Level meters (linked last).
    for (int id = kInputMeterLeft; id <= kOutputMeterRight; ++id)
        b.make (O, UnitType::UGLevelMeter, id);

    // Tracking path and its latency.
    b.make (M, UnitType::UGStatic, kTrackHighPassValue);
    b.make (M, UnitType::UGStatic, kTrackLowPassValue);
    b.make (M, UnitType::UGGenFilter, kTrackHighPass);
    b.link (M, kTrackHighPass, 1, M, kTrackHighPassValue);
    b.make (M, UnitType::UGGenFilter, kTrackLowPass);
    b.link (M, kTrackLowPass, 0, M, kTrackHighPass);
    b.link (M, kTrackLowPass, 1, M, kTrackLowPassValue);
    b.make (M, ProductModuleType::PitchGuess, kPitchGuess);
    b.link (M, kPitchGuess, 0, M, kTrackLowPass);
    b.make (M, UnitType::UGInertiaV, kTrackLatencyValue);
    // The delay time is value x 1000 / host state output 4, and the 1000 arrives as an event in
    // sendInitialEvents(). A value of 960 with 48000 at that output gives 20. Both delay lines
    // take this one time, which keeps left and right aligned.
    b.make (M, UnitType::UG2Multiply, kTrackLatencyScaled);
    b.link (M, kTrackLatencyScaled, 0, M, kTrackLatencyValue);
    b.make (M, UnitType::UG2Divide, kTrackLatencyTime);
    b.link (M, kTrackLatencyTime, 0, M, kTrackLatencyScaled);
    b.link (M, kTrackLatencyTime, 1, M, kHostState, 4);
    // The same time with its sign turned, so that an adder given it as an input takes the latency
    // off.
    b.make (M, UnitType::UG2Multiply, kNegatedLatency);
    b.link (M, kNegatedLatency, 0, M, kTrackLatencyTime);
    b.make (M, UnitType::UGDelay, kDelayedLeft);
    b.link (M, kDelayedLeft, 0, M, kInputLeft);
    b.link (M, kDelayedLeft, 1, M, kTrackLatencyTime);
    b.make (M, UnitType::UGDelay, kDelayedRight);
    b.link (M, kDelayedRight, 0, M, kInputRight);
    b.link (M, kDelayedRight, 1, M, kTrackLatencyTime);

    // Voice controls.
    b.make (V, UnitType::UGInertiaV, kDelayTimeValue);
    b.make (V, UnitType::UGStatic, kSyncTimeValue);
    b.make (V, UnitType::UGInertiaV, kTuneValue);
    b.make (V, UnitType::UGInertiaV, kTimeModDepth);
    b.make (V, UnitType::UGInertiaV, kPanModDepth);
    for (int id : { kFeedbackValue, kPanValue, kCutoffValue, kCutoffModDepth, kResonanceModDepth, kResonanceValue,
                    kWetVolumeValue, kVolumeModDepth, kFeedbackModDepth })
        b.make (V, UnitType::UGInertiaV, id);

    b.make (M, UnitType::UGInertiaV, kDryVolume);
    b.make (M, UnitType::UGNoise, kNoiseSource);

    // LFOs: rate, free phase, tempo phase, shaper, sample-and-hold, output copy.
    for (int n = 1; n <= kNumGraphLfos; ++n)
    {
        const int rate = lfoSlot (n, kLfo1Rate), freePhase = lfoSlot (n, kLfo1FreePhase);
        const int shaper = lfoSlot (n, kLfo1Shaper), hold = lfoSlot (n, kLfo1Hold);
        b.make (M, UnitType::UGInertiaV, rate);
        b.make (M, UnitType::UGPhasorHz, freePhase);
        b.link (M, freePhase, 0, M, rate);
        b.make (M, UnitType::UGPhasorTempo, lfoSlot (n, kLfo1TempoPhase));
        b.make (M, UnitType::UGLFO, shaper);
        // The shaper starts on the free phase. The tempo phase and the output copy get no link
        // here, so the choice of phase and of output signal is left to the handlers.
        b.link (M, shaper, 0, M, freePhase);
        b.make (M, UnitType::UGSampleAndHold, hold);
        b.link (M, hold, 0, M, kNoiseSource);
        b.link (M, hold, 1, M, shaper);
        b.make (M, UnitType::UGCopy, lfoSlot (n, kLfo1Output));
    }

    // Voice modulation paths.
    buildModPath (b, kTimeModScaled, kTimeModDepth, kTimeModSmoothed, kTimeSum, 0, kTimeBounded);
    buildModPath (b, kCutoffModScaled, kCutoffModDepth, kCutoffModSmoothed, kCutoffSum, kCutoffValue, kCutoffBounded);
    buildModPath (b, kResonanceModScaled, kResonanceModDepth, 0, kResonanceSum, kResonanceValue, kResonanceBounded);
    buildModPath (b, kPanModScaled, kPanModDepth, kPanModSmoothed, kPanSum, kPanValue, kPanBounded);
    buildModPath (b, kFeedbackModScaled, kFeedbackModDepth, kFeedbackModSmoothed, kFeedbackSum, kFeedbackValue,
                  kFeedbackBounded);
    buildModPath (b, kVolumeModScaled, kVolumeModDepth, kVolumeModSmoothed, kVolumeSum, kWetVolumeValue, kVolumeBounded);

    // Synced delay time.
    b.make (V, ProductModuleType::SyncTimeQuantizer, kSyncTimeQuantizer);
    b.link (V, kSyncTimeQuantizer, 0, M, kHostState, 1);
    b.link (V, kSyncTimeQuantizer, 1, V, kSyncTimeValue);
    b.make (V, UnitType::UGSmoother, kSyncTimeSmoothed);
    b.link (V, kSyncTimeSmoothed, 0, V, kSyncTimeQuantizer);

    // Voice audio path.
    b.make (V, ProductModuleType::NoteRatio, kNoteRatio);
    b.make (V, UnitType::UG2Add, kNoteRatioSum);
    b.link (V, kNoteRatioSum, 0, V, kNoteRatio);
    b.make (V, ProductModuleType::ShiftModule, kShifter);
    // Both controls are read after their bounds, so the shifter gets a delay of 5 to 4000 ms and a
    // feedback of 0 to 1 whatever the modulation does.
    b.link (V, kShifter, ShiftPort::kDelayMs, V, kTimeBounded);
    b.link (V, kShifter, ShiftPort::kFeedback, V, kFeedbackBounded);
    b.make (V, ProductModuleType::BalanceModule, kBalance);
    b.link (V, kBalance, 0, V, kShifter, ShiftPort::kOutLeft);
    b.link (V, kBalance, 1, V, kShifter, ShiftPort::kOutRight);
    b.link (V, kBalance, 2, V, kPanBounded);
    b.make (V, ProductModuleType::StereoSatFilter, kFilter);
    b.link (V, kFilter, 0, V, kBalance, 0);
    b.link (V, kFilter, 1, V, kBalance, 1);
    b.link (V, kFilter, 2, V, kCutoffBounded);
    b.link (V, kFilter, 3, V, kResonanceBounded);
    // The voice's gain closes with a short fade when the voice is switched off; the fade's end
    // switches the chain off.
    b.make (V, UnitType::UGFadeOut, kVoiceFade);
    b.link (V, kVoiceFade, 0, V, kVolumeBounded);
    b.make (V, UnitType::UG2Multiply, kWetLeft);
    b.link (V, kWetLeft, 1, V, kVoiceFade);
    b.make (V, UnitType::UG2Multiply, kWetRight);
    b.link (V, kWetRight, 1, V, kVoiceFade);

    // Dry paths, mixers and output gains.
    b.make (M, UnitType::UG2Multiply, kDryLeft);
    b.make (M, UnitType::UG2Multiply, kDryRight);
    b.make (O, UnitType::UG2Multiply, kOutputLeft);
    b.make (O, UnitType::UG2Multiply, kOutputRight);
    b.make (O, UnitType::UGMixer, kMixLeft);
    b.make (O, UnitType::UGMixer, kMixRight);

    b.link (M, kDryLeft, 0, M, kInputLeft);
    b.link (M, kDryLeft, 1, M, kDryVolume);
    b.link (M, kDryRight, 0, M, kInputRight);
    b.link (M, kDryRight, 1, M, kDryVolume);

    b.link (O, kMixLeft, 0, M, kDryLeft);
    b.link (O, kMixRight, 0, M, kDryRight);
    // Mixer input 0 carries the dry signal, so the voices start at input 1 while their chains
    // start at kChainFirstVoice: v = 1 reads the first voice chain, v = 5 reads kChainFirstVoice +
    // 4.
    for (int v = 1; v <= kNumVoiceChains; ++v)
    {
        b.link (O, kMixLeft, v, kChainFirstVoice + v - 1, kWetLeft);
        b.link (O, kMixRight, v, kChainFirstVoice + v - 1, kWetRight);
    }

    b.link (O, kOutputLeft, 1, M, kOutputVolume);
    b.link (O, kOutputRight, 1, M, kOutputVolume);

    // Sinks that keep the latency delays running while no voice reads them, so a voice that
    // turns to Diatonic finds their lines filled.
    b.make (O, UnitType::UGLevelMeter, kLatencySinkLeft);
    b.make (O, UnitType::UGLevelMeter, kLatencySinkRight);
    b.link (O, kLatencySinkLeft, 0, M, kDelayedLeft);
    b.link (O, kLatencySinkRight, 0, M, kDelayedRight);

    b.link (O, kInputMeterLeft, 0, M, kInputLeft);
    b.link (O, kInputMeterRight, 0, M, kInputRight);
    b.link (O, kOutputMeterLeft, 0, O, kOutputLeft);
    b.link (O, kOutputMeterRight, 0, O, kOutputRight);
}

void sendRamp (EventSender& s, int chain, int module, float ms)
{
    s.setTarget (chain, module);
    s.sendFloat (EngineEventType::SetRiseTime, ms);
    s.sendFloat (EngineEventType::SetFallTime, ms);
}

// A setTarget() holds for the sends that follow it until the next one, so each event must stay
// below its own target.
void sendInitialEvents (EventSender& s)
{
    s.setTarget (M, kTrackHighPass);
    s.sendInt (EngineEventType::SetFilterType, 1);
    s.setTarget (M, kTrackLowPass);
    s.sendInt (EngineEventType::SetFilterType, 0);

    for (int id : { kTrackLatencyValue, kInputVolume, kOutputVolume })
        sendRamp (s, M, id, 50.0f);
    sendRamp (s, M, kDryVolume, 25.0f);
    sendRamp (s, V, kDelayTimeValue, 25.0f);
    sendRamp (s, V, kTuneValue, 5.0f);
    for (int id : { kFeedbackValue, kWetVolumeValue, kCutoffValue, kResonanceValue, kPanValue })
        sendRamp (s, V, id, 150.0f);

    s.setTarget (M, kHostState);
    s.sendFloat (EngineEventType::SetSmoothing, 0.005f);

    struct Bounds { int id; float lower, upper; };
    // Limits at the end of each modulation path. A resonance value of 0.9 with 0.3 of modulation
    // adds up to 1.2 and is held at 0.98. The cutoff is the only one of the six that may go below
    // zero.
    for (const auto& b : { Bounds { kCutoffBounded, -0.6f, 1.0f }, Bounds { kResonanceBounded, 0.0f, 0.98f },
                           Bounds { kPanBounded, 0.0f, 1.0f }, Bounds { kFeedbackBounded, 0.0f, 1.0f },
                           Bounds { kVolumeBounded, 0.0f, 8.0f }, Bounds { kTimeBounded, 5.0f, 4000.0f } })
    {
        s.setTarget (V, b.id);
        s.sendFloat (EngineEventType::SetLowerBound, b.lower);
        s.sendFloat (EngineEventType::SetUpperBound, b.upper);
    }

    struct Smoothing { int id; float c; };
    // Resonance is absent because buildModules() gives its path no smoother.
    for (const auto& sm : { Smoothing { kFeedbackModSmoothed, 0.005f }, Smoothing { kPanModSmoothed, 0.005f },
                            Smoothing { kVolumeModSmoothed, 0.004f }, Smoothing { kTimeModSmoothed, 0.002f },
                            Smoothing { kCutoffModSmoothed, 0.02f }, Smoothing { kSyncTimeSmoothed, 0.0002f } })
    {
        s.setTarget (V, sm.id);
        s.sendFloat (EngineEventType::SetSmoothing, sm.c);
    }

    // These two belong together: the release sets the length of the fade, and SetEndsVoice ties
    // the chain's switch-off to its end, so a voice is not cut before its gain has closed.
    s.setTarget (V, kVoiceFade);
    s.sendFloat (EngineEventType::SetRelease, kVoiceFadeMs);
    s.sendInt (EngineEventType::SetEndsVoice, 1);

    // Both products have only input 0 linked; the other factor is the value sent here.
    s.setTarget (M, kNegatedLatency);
    s.sendFloat (EngineEventType::SetValue, -1.0f);
    s.setTarget (M, kTrackLatencyScaled);
    s.sendFloat (EngineEventType::SetValue, 1000.0f);
}
} // namespace

namespace ProcessGraph
{
// The order matters: voice chains exist before modules are made in them, and product types are
// registered before buildModules() asks for PitchGuess, ShiftModule and the others. The result is
// false for an empty handle or when a module or link failed; the routing and configuration steps
// do not affect it.
bool build (AudioStreamHandle& handle)
{
    AudioStream* e = handle.get();
    if (e == nullptr)
        return false;

    EventSender sender;
    sender.open (handle);
    sender.setTime (0);

    e->createVoiceManager();
    handle.createVoiceChains();
    // The mixers in the output chain read these two slots from every voice chain, so in a shared
    // buffer a later voice would overwrite an earlier one.
    e->addPrivateBuffer (kWetLeft);
    e->addPrivateBuffer (kWetRight);
    // The voice filters run side by side after every voice's chain reached them: what the rest
    // of a voice's chain reads from before the filter must stay that voice's own.
    e->addPrivateBuffers (kBalance);
    e->addPrivateBuffer (kVoiceFade);
    registerProductModules (*e);

    Builder b (*e);
    buildModules (b);

    e->setupInputRoutes();
    e->setInputRoute (0, kHostInputLeft);
    e->setInputRoute (1, kHostInputRight);
    e->setupOutputRoutes();
    e->setOutputRoute (0, kOutputLeft);
    e->setOutputRoute (1, kOutputRight);

    sendInitialEvents (sender);

    const int latencyDelay[2] = { 0, 200 };
    e->configureModule (M, kDelayedLeft, latencyDelay);
    e->configureModule (M, kDelayedRight, latencyDelay);
    // The second figure lies above the 4000 that kTimeBounded lets through to the shifter, so
    // raising that bound calls for a look at this one too.
    const int voiceDelay[2] = { 0, 4210 };
    e->configureModule (V, kShifter, voiceDelay);

    e->setActive (true);
    sender.close();
    return b.ok;
}

// Can run again whenever the channel counts change: every branch sets its link explicitly, because
// the previous layout may have left a different one in place. An empty handle is ignored.
void linkChannels (AudioStreamHandle& handle, int numInputs, int numOutputs)
{
    AudioStream* e = handle.get();
    if (e == nullptr)
        return;

    // Mono output needs mono input as well. 1 in and 1 out is mono, 1 in and 2 out feeds the left
    // buffer to both sides, and 2 in with 1 out is linked as stereo.
    const bool monoIn = numInputs == 1;
    const bool monoOut = monoIn && numOutputs == 1;

    e->connectInChain (M, kInputLeft, 0, M, kHostInputLeft, 0);
    if (monoOut)
        e->connectInChain (M, kInputRight, 0, kChainNone, 0, 0);
    else
        e->connectInChain (M, kInputRight, 0, M, monoIn ? kHostInputLeft : kHostInputRight, 0);
    e->connectInChain (O, kOutputLeft, 0, O, kMixLeft, 0);
    if (monoOut)
        e->connectInChain (O, kOutputRight, 0, kChainNone, 0, 0);
    else
        e->connectInChain (O, kOutputRight, 0, O, kMixRight, 0);

    EventSender sender;
    sender.open (handle);
    sender.setTime (0);
    sender.setTarget (V, kBalance);
    sender.sendInt (ProductEventType::SetMonoOutput, monoOut ? 1 : 0);
    sender.close();
}

// Multiplies the three volumes a dry sample passes: 0.5 input, 0.8 dry and 1.0 output give 0.4. An
// empty handle gives 0.
float dryPathGain (const AudioStreamHandle& handle) noexcept
{
    AudioStream* e = handle.get();
    if (e == nullptr)
        return 0.0f;
    float gain = 1.0f;
    for (int slot : { kInputVolume, kDryVolume, kOutputVolume })
    {
        // An empty slot or another module type fails the cast, and its 0 makes the whole product
        // 0.
        const auto* level = dynamic_cast<const UGInertiaV*> (e->getModule (M, slot));
        gain *= level != nullptr ? level->getNextValue() : 0.0f;
    }
    // Keeps an infinite or NaN level out of the caller's arithmetic.
    return std::isfinite (gain) ? gain : 0.0f;
}
} // namespace ProcessGraph
