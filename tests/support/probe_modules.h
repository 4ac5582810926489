/*
 * Small modules with predictable output. In prepare() each marks its output as a stream, a static
 * value or silence, and process() has to follow that mark: n writes for a stream, one for a static
 * value, a skip for silence. registerAll() makes the modules known to an engine by type number,
 * and SubBlockLog records how rendering was divided.
 */
#pragma once
// Test-only modules for exercising the engine's graph machinery.

#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"

#include <vector>

namespace probe
{
constexpr int kSourceType = 60001;
constexpr int kGainType = 60002;
constexpr int kAddType = 60003;

/** Writes a sample counter (1, 2, 3, ...) as a stream, or a constant (SetValue) as a static signal,
    or silence when the constant is 0. intValue of SetValue 1 switches to the constant. */
class Source final : public Module
{
public:
    Source() { setIO (0, 1); }
    bool prepare() override
    {
        if (! useConstant) outputs[0].markStream();
        else if (constant == 0.0f) outputs[0].markZero();
        else outputs[0].markStatic();
        return true;
    }
    void process (int n) noexcept override
    {
        auto& o = outputs[0];
        // The counter runs on from block to block, so two blocks of 4 give 1 to 4 and then 5 to 8;
        // a gap or repeat shows samples lost or rendered twice.
        if (! useConstant)
            for (int i = 0; i < n; ++i) o.write ((float) ++counter);
        else if (o.zero) o.skip();
        else o.write (constant);
    }
    bool handleEvent (const EngineEvent& e, Chain&) override
    {
        if (e.type != EngineEventType::SetValue) return false;
        // Only stores the value; the output's mark changes at the next prepare().
        useConstant = true;
        constant = e.floatValue;
        return true;
    }
    // Restarts the count but keeps a constant that was set.
    void reset() override { ++resets; counter = 0; }
    void postReset() override { ++postResets; }

    long counter = 0;
    bool useConstant = false;
    float constant = 0.0f;
    int resets = 0, postResets = 0;
};

/** out = in x gain; SetValue sets the gain. */
class Gain final : public Module
{
public:
    Gain() { setIO (1, 1); }
    bool prepare() override
    {
        const auto& i = inputs[0];
        // The output takes the kind of its input, so silence stays silence whatever the gain, and
        // a live input makes the output live.
        if (i.zero) outputs[0].markZero();
        else if (i.isStatic) outputs[0].markStatic();
        else outputs[0].markStream();
        if (i.live) outputs[0].markLive();
        return true;
    }
    void process (int n) noexcept override
    {
        auto& o = outputs[0];
        if (o.zero) { o.skip(); return; }
        // A static input holds one value, so it is read without moving the pointer; a stream is
        // advanced by n samples.
        if (o.isStatic) { o.write (in[0][0] * gain); return; }
        for (int k = 0; k < n; ++k) o.write (*in[0]++ * gain);
    }
    bool handleEvent (const EngineEvent& e, Chain&) override
    {
        if (e.type != EngineEventType::SetValue) return false;
        gain = e.floatValue;
        return true;
    }
    void reset() override { ++resets; }
    void postReset() override { ++postResets; }

    float gain = 1.0f;
    int resets = 0, postResets = 0;
};

/** out = in0 + in1, always as a stream. */
class Add final : public Module
{
public:
    Add() { setIO (2, 1); }
    bool prepare() override
    {
        outputs[0].markStream();
        if (inputs[0].live || inputs[1].live) outputs[0].markLive();
        // Stride 0 keeps reading the single value of a static input, while a stream moves on: 1,
        // 2, 3 plus a static 5 gives 6, 7, 8. process() relies on strides from a prepare() made
        // with the current inputs.
        stride0 = inputs[0].isStatic ? 0 : 1;
        stride1 = inputs[1].isStatic ? 0 : 1;
        return true;
    }
    void process (int n) noexcept override
    {
        for (int k = 0; k < n; ++k)
        {
            outputs[0].write (*in[0] + *in[1]);
            in[0] += stride0;
            in[1] += stride1;
        }
    }
    int stride0 = 0, stride1 = 0;
};

inline void registerAll (AudioStream& e)
{
    // Each factory call returns a new object, so modules share no counter or gain.
    e.registerModuleType (kSourceType, [] { return new Source(); });
    e.registerModuleType (kGainType, [] { return new Gain(); });
    e.registerModuleType (kAddType, [] { return new Add(); });
}

/** Collects the sub-blocks the engine renders. */
struct SubBlockLog final : BlockCallback
{
    // Room for 64 entries up front keeps the noexcept callback from allocating until that many
    // sub-blocks are stored.
    SubBlockLog() { blocks.reserve (64); }
    void subBlock (int start, int length) noexcept override { blocks.push_back ({ start, length }); }
    std::vector<std::pair<int, int>> blocks;
};
} // namespace probe
