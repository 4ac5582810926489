#include "processor/ProcessGraph.h"

#include "engine/module/mox_ug_control.h"
#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/ProductModules.h"

#include <cmath>

namespace
{
// Unit generator type ids.
enum UnitType : int
{
    kInertia = 1,
    kFadeOut = 4,
    kCopy = 5,
    kBuffer = 6,
    kMultiply = 7,
    kSmoother = 8,
    kNoise = 9,
    kStatic = 10,
    kAdd = 11,
    kAdd4 = 12,
    kDivide = 14,
    kCrossfade = 15,
    kPhasorHz = 16,
    kPhasorTempo = 18,
    kDelay = 19,
    kMixer = 21,
    kSampleAndHold = 25,
    kBounds = 26,
    kLfo = 27,
    kState = 29,
    kLevelMeter = 33,
    kGenFilter = 34
};

constexpr int M = kChainMain;
constexpr int O = kChainOutput;
constexpr int V = kChainAllVoices;

class Builder
{
public:
    explicit Builder (AudioStream& e) : engine (e) {}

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

void buildModules (Builder& b)
{
    // Input stage.
    b.make (M, kState, 2);
    b.make (M, kBuffer, 3);
    b.make (M, kBuffer, 4);
    b.make (M, kInertia, 5);
    b.make (M, kInertia, 6);
    b.make (M, kMultiply, 7);
    b.link (M, 7, 1, M, 5);
    b.make (M, kMultiply, 8);
    b.link (M, 8, 1, M, 5);
    b.make (M, kCrossfade, 14);
    b.link (M, 14, 0, M, 7);
    b.link (M, 14, 1, M, 8);

    // Level meters (linked last).
    for (int id = kInputMeterLeft; id <= kOutputMeterRight; ++id)
        b.make (O, kLevelMeter, id);

    // Tracking path and its latency.
    b.make (M, kStatic, 15);
    b.make (M, kStatic, 16);
    b.make (M, kGenFilter, 17);
    b.link (M, 17, 1, M, 15);
    b.make (M, kGenFilter, 18);
    b.link (M, 18, 0, M, 17);
    b.link (M, 18, 1, M, 16);
    b.make (M, ProductModuleType::PitchGuess, kPitchGuessSlot);
    b.link (M, kPitchGuessSlot, 0, M, 18);
    b.make (M, kInertia, 20);
    b.make (M, kMultiply, 21);
    b.link (M, 21, 0, M, 20);
    b.make (M, kDivide, 22);
    b.link (M, 22, 0, M, 21);
    b.link (M, 22, 1, M, 2, 4);
    b.make (M, kMultiply, 23);
    b.link (M, 23, 0, M, 22);
    b.make (M, kDelay, 24);
    b.link (M, 24, 0, M, 7);
    b.link (M, 24, 1, M, 22);
    b.make (M, kDelay, 25);
    b.link (M, 25, 0, M, 8);
    b.link (M, 25, 1, M, 22);

    // Voice controls.
    b.make (V, kInertia, 27);
    b.make (V, kStatic, 28);
    b.make (V, kInertia, 26);
    b.make (V, kInertia, 36);
    b.make (V, kInertia, 38);
    for (int id : { 29, 30, 31, 34, 35, 32, 33, 39, 37 })
        b.make (V, kInertia, id);

    b.make (M, kInertia, 13);
    b.make (M, kNoise, 42);

    // LFOs: rate, free phase, tempo phase, shaper, sample-and-hold, output copy.
    for (int n = 0; n < 4; ++n)
    {
        const int o = 6 * n;
        b.make (M, kInertia, 43 + o);
        b.make (M, kPhasorHz, 44 + o);
        b.link (M, 44 + o, 0, M, 43 + o);
        b.make (M, kPhasorTempo, 45 + o);
        b.make (M, kLfo, 46 + o);
        b.link (M, 46 + o, 0, M, 44 + o);
        b.make (M, kSampleAndHold, 47 + o);
        b.link (M, 47 + o, 0, M, 42);
        b.link (M, 47 + o, 1, M, 46 + o);
        b.make (M, kCopy, 48 + o);
    }

    // Voice modulation paths: multiplier (in1 <- depth), smoother, adder (in0 <- base), bounds.
    b.make (V, kMultiply, 75);
    b.link (V, 75, 1, V, 36);
    b.make (V, kSmoother, 76);
    b.link (V, 76, 0, V, 75);
    b.make (V, kAdd4, 77);
    b.make (V, kBounds, 78);
    b.link (V, 78, 0, V, 77);

    b.make (V, kMultiply, 67);
    b.link (V, 67, 1, V, 34);
    b.make (V, kSmoother, 68);
    b.link (V, 68, 0, V, 67);
    b.make (V, kAdd, 69);
    b.link (V, 69, 0, V, 31);
    b.make (V, kBounds, 70);
    b.link (V, 70, 0, V, 69);

    b.make (V, kMultiply, 71);
    b.link (V, 71, 1, V, 35);
    b.make (V, kAdd, 72);
    b.link (V, 72, 0, V, 32);
    b.make (V, kBounds, 73);
    b.link (V, 73, 0, V, 72);

    b.make (V, kMultiply, 79);
    b.link (V, 79, 1, V, 38);
    b.make (V, kSmoother, 80);
    b.link (V, 80, 0, V, 79);
    b.make (V, kAdd, 81);
    b.link (V, 81, 0, V, 30);
    b.make (V, kBounds, 82);
    b.link (V, 82, 0, V, 81);

    b.make (V, kMultiply, 83);
    b.link (V, 83, 1, V, 37);
    b.make (V, kSmoother, 84);
    b.link (V, 84, 0, V, 83);
    b.make (V, kAdd, 85);
    b.link (V, 85, 0, V, 29);
    b.make (V, kBounds, 86);
    b.link (V, 86, 0, V, 85);

    b.make (V, kMultiply, 87);
    b.link (V, 87, 1, V, 39);
    b.make (V, kSmoother, 88);
    b.link (V, 88, 0, V, 87);
    b.make (V, kAdd, 89);
    b.link (V, 89, 0, V, 33);
    b.make (V, kBounds, 90);
    b.link (V, 90, 0, V, 89);

    // Synced delay time.
    b.make (V, ProductModuleType::SyncTimeQuantizer, 91);
    b.link (V, 91, 0, M, 2, 1);
    b.link (V, 91, 1, V, 28);
    b.make (V, kSmoother, 92);
    b.link (V, 92, 0, V, 91);

    // Voice audio path.
    b.make (V, ProductModuleType::NoteRatio, 40);
    b.make (V, kAdd, 41);
    b.link (V, 41, 0, V, 40);
    b.make (V, ProductModuleType::ShiftModule, 93);
    b.link (V, 93, 2, V, 78);
    b.link (V, 93, 4, V, 86);
    b.make (V, ProductModuleType::BalanceModule, 94);
    b.link (V, 94, 0, V, 93, 0);
    b.link (V, 94, 1, V, 93, 1);
    b.link (V, 94, 2, V, 82);
    b.make (V, ProductModuleType::StereoSatFilter, 74);
    b.link (V, 74, 0, V, 94, 0);
    b.link (V, 74, 1, V, 94, 1);
    b.link (V, 74, 2, V, 70);
    b.link (V, 74, 3, V, 73);
    // The voice's gain closes with a short fade when the voice is switched off; the fade's end
    // switches the chain off.
    b.make (V, kFadeOut, kVoiceFadeSlot);
    b.link (V, kVoiceFadeSlot, 0, V, 90);
    b.make (V, kMultiply, 95);
    b.link (V, 95, 1, V, kVoiceFadeSlot);
    b.make (V, kMultiply, 96);
    b.link (V, 96, 1, V, kVoiceFadeSlot);

    // Dry paths, mixers and output gains.
    b.make (M, kMultiply, 97);
    b.make (M, kMultiply, 98);
    b.make (O, kMultiply, 103);
    b.make (O, kMultiply, 104);
    b.make (O, kMixer, 99);
    b.make (O, kMixer, 100);

    b.link (M, 97, 0, M, 7);
    b.link (M, 97, 1, M, 13);
    b.link (M, 98, 0, M, 8);
    b.link (M, 98, 1, M, 13);

    b.link (O, 99, 0, M, 97);
    b.link (O, 100, 0, M, 98);
    for (int v = 1; v <= kNumVoiceChains; ++v)
    {
        b.link (O, 99, v, kChainFirstVoice + v - 1, 95);
        b.link (O, 100, v, kChainFirstVoice + v - 1, 96);
    }

    b.link (O, 103, 1, M, 6);
    b.link (O, 104, 1, M, 6);

    // Sinks that keep the latency delays running while no voice reads them, so a voice that
    // turns to Diatonic finds their lines filled.
    b.make (O, kLevelMeter, kLatencySinkLeft);
    b.make (O, kLevelMeter, kLatencySinkRight);
    b.link (O, kLatencySinkLeft, 0, M, 24);
    b.link (O, kLatencySinkRight, 0, M, 25);

    b.link (O, kInputMeterLeft, 0, M, 7);
    b.link (O, kInputMeterRight, 0, M, 8);
    b.link (O, kOutputMeterLeft, 0, O, 103);
    b.link (O, kOutputMeterRight, 0, O, 104);
}

void sendRamp (EventSender& s, int chain, int module, float ms)
{
    s.setTarget (chain, module);
    s.sendFloat (EngineEventType::SetRiseTime, ms);
    s.sendFloat (EngineEventType::SetFallTime, ms);
}

void sendInitialEvents (EventSender& s)
{
    s.setTarget (M, 17);
    s.sendInt (EngineEventType::SetFilterType, 1);
    s.setTarget (M, 18);
    s.sendInt (EngineEventType::SetFilterType, 0);

    for (int id : { 20, 5, 6 })
        sendRamp (s, M, id, 50.0f);
    sendRamp (s, M, 13, 25.0f);
    sendRamp (s, V, 27, 25.0f);
    sendRamp (s, V, 26, 5.0f);
    for (int id : { 29, 33, 31, 32, 30 })
        sendRamp (s, V, id, 150.0f);

    s.setTarget (M, 2);
    s.sendFloat (EngineEventType::SetSmoothing, 0.005f);

    struct Bounds { int id; float lower, upper; };
    for (const auto& b : { Bounds { 70, -0.6f, 1.0f }, Bounds { 73, 0.0f, 0.98f }, Bounds { 82, 0.0f, 1.0f },
                           Bounds { 86, 0.0f, 1.0f }, Bounds { 90, 0.0f, 8.0f }, Bounds { 78, 5.0f, 4000.0f } })
    {
        s.setTarget (V, b.id);
        s.sendFloat (EngineEventType::SetLowerBound, b.lower);
        s.sendFloat (EngineEventType::SetUpperBound, b.upper);
    }

    struct Smoothing { int id; float c; };
    for (const auto& sm : { Smoothing { 84, 0.005f }, Smoothing { 80, 0.005f }, Smoothing { 88, 0.004f },
                            Smoothing { 76, 0.002f }, Smoothing { 68, 0.02f }, Smoothing { 92, 0.0002f } })
    {
        s.setTarget (V, sm.id);
        s.sendFloat (EngineEventType::SetSmoothing, sm.c);
    }

    s.setTarget (V, kVoiceFadeSlot);
    s.sendFloat (EngineEventType::SetRelease, kVoiceFadeMs);
    s.sendInt (EngineEventType::SetEndsVoice, 1);

    s.setTarget (M, 23);
    s.sendFloat (EngineEventType::SetValue, -1.0f);
    s.setTarget (M, 21);
    s.sendFloat (EngineEventType::SetValue, 1000.0f);
}
} // namespace

namespace ProcessGraph
{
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
    e->addPrivateBuffer (95);
    e->addPrivateBuffer (96);
    // The voice filters run side by side after every voice's chain reached them: what the rest
    // of a voice's chain reads from before the filter must stay that voice's own.
    e->addPrivateBuffers (94);
    e->addPrivateBuffer (kVoiceFadeSlot);
    registerProductModules (*e);

    Builder b (*e);
    buildModules (b);

    e->setupInputRoutes();
    e->setInputRoute (0, 3);
    e->setInputRoute (1, 4);
    e->setupOutputRoutes();
    e->setOutputRoute (0, 103);
    e->setOutputRoute (1, 104);

    sendInitialEvents (sender);

    const int latencyDelay[2] = { 0, 200 };
    e->configureModule (M, 24, latencyDelay);
    e->configureModule (M, 25, latencyDelay);
    const int voiceDelay[2] = { 0, 4210 };
    e->configureModule (V, 93, voiceDelay);

    e->setActive (true);
    sender.close();
    return b.ok;
}

void linkChannels (AudioStreamHandle& handle, int numInputs, int numOutputs)
{
    AudioStream* e = handle.get();
    if (e == nullptr)
        return;

    const bool monoIn = numInputs == 1;
    const bool monoOut = monoIn && numOutputs == 1;

    e->connectInChain (M, 7, 0, M, 3, 0);
    if (monoOut)
        e->connectInChain (M, 8, 0, kChainNone, 0, 0);
    else
        e->connectInChain (M, 8, 0, M, monoIn ? 3 : 4, 0);
    e->connectInChain (O, 103, 0, O, 99, 0);
    if (monoOut)
        e->connectInChain (O, 104, 0, kChainNone, 0, 0);
    else
        e->connectInChain (O, 104, 0, O, 100, 0);

    EventSender sender;
    sender.open (handle);
    sender.setTime (0);
    sender.setTarget (V, 94);
    sender.sendInt (ProductEventType::SetMonoOutput, monoOut ? 1 : 0);
    sender.close();
}

float dryPathGain (const AudioStreamHandle& handle) noexcept
{
    AudioStream* e = handle.get();
    if (e == nullptr)
        return 0.0f;
    float gain = 1.0f;
    for (int slot : { kInputVolumeSlot, kDryVolumeSlot, kOutputVolumeSlot })
    {
        const auto* level = dynamic_cast<const UGInertiaV*> (e->getModule (M, slot));
        gain *= level != nullptr ? level->getNextValue() : 0.0f;
    }
    return std::isfinite (gain) ? gain : 0.0f;
}
} // namespace ProcessGraph
