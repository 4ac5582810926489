#include "wrapper/Vst2BlockGate.h"
#include "wrapper/Vst2Instance.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
// JUCE's calls, the same for every instance (its wrapper's static functions).
std::atomic<AEffectProcessProc> juceProcess { nullptr };
std::atomic<AEffectProcessDoubleProc> juceProcessDouble { nullptr };
std::atomic<AEffectSetParameterProc> juceSetParameter { nullptr };
std::atomic<AEffectGetParameterProc> juceGetParameter { nullptr };

template <typename Sample>
void silence (int numOutputs, Sample** outputs, VstInt32 frames)
{
    if (outputs == nullptr || frames <= 0)
        return;
    for (int channel = 0; channel < numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::fill (outputs[channel], outputs[channel] + frames, Sample (0));
}

/** A block through the gate: JUCE's call when it is open, silence on every output when not, and
    nothing at all for an effect that is not an open instance of ours (a host that plays on
    after effClose): its AEffect is not read. The parameter notices JUCE made meanwhile go to
    the host once the block is out of JUCE (Vst2ThreadRule.h). */
template <typename Sample, auto& juceCall>
void gated (AEffect* effect, Sample** inputs, Sample** outputs, VstInt32 frames)
{
    const Vst2Instances::Use instance (effect);
    if (! instance)
        return;
    auto& gate = instance->gate;
    if (gate.enterBlock())
    {
        juceCall.load() (effect, inputs, outputs, frames);
        gate.leaveBlock();
        instance->deliverNotices (false);
    }
    else
    {
        silence (gate.outputs.load(), outputs, frames);
    }
}

void gatedSetParameter (AEffect* effect, VstInt32 index, float value)
{
    const Vst2Instances::Use instance (effect);
    if (! instance || ! instance->gate.enterParameterCall())
        return;
    juceSetParameter.load() (effect, index, value);
    instance->gate.leaveParameterCall();
}

float gatedGetParameter (AEffect* effect, VstInt32 index)
{
    const Vst2Instances::Use instance (effect);
    if (! instance || ! instance->gate.enterParameterCall())
        return 0.0f;
    const auto value = juceGetParameter.load() (effect, index);
    instance->gate.leaveParameterCall();
    return value;
}

void waitUntilZero (const std::atomic<int>& count) noexcept
{
    while (count.load() != 0)
        std::this_thread::yield();
}
} // namespace

namespace Vst2BlockGate
{
bool Gate::enterBlock() noexcept
{
    inside.fetch_add (1);
    if (closers.load() == 0 && ! off.load())
        return true;
    inside.fetch_sub (1);
    return false;
}

void Gate::leaveBlock() noexcept { inside.fetch_sub (1); }

bool Gate::enterParameterCall() noexcept
{
    parameterCalls.fetch_add (1);
    if (! shut.load())
        return true;
    parameterCalls.fetch_sub (1);
    return false;
}

void Gate::leaveParameterCall() noexcept { parameterCalls.fetch_sub (1); }

void Gate::close() noexcept
{
    closers.fetch_add (1);
    waitUntilZero (inside);
}

void Gate::open() noexcept { closers.fetch_sub (1); }

void Gate::shutForGood() noexcept
{
    shut.store (true);
    close();
    waitUntilZero (parameterCalls);
}

void Gate::reset (int numOutputs) noexcept
{
    closers.store (0);
    off.store (false);
    shut.store (false);
    outputs.store (numOutputs);
}

void install (AEffect* effect)
{
    // Every instance has the same four of JUCE's calls; the stores only ever write those.
    juceProcess.store (effect->processReplacing);
    juceProcessDouble.store (effect->processDoubleReplacing);
    juceSetParameter.store (effect->setParameter);
    juceGetParameter.store (effect->getParameter);
    effect->processReplacing = gated<float, juceProcess>;
    effect->processDoubleReplacing = gated<double, juceProcessDouble>;
    effect->setParameter = gatedSetParameter;
    effect->getParameter = gatedGetParameter;
}

Closed::Closed (Gate& g) : gate (g) { gate.close(); }

Closed::~Closed() { gate.open(); }

VstIntPtr processEvents (Vst2Instance& instance, AEffect* effect, VstEvents* events, AEffectDispatcherProc juceDispatcher)
{
    auto& gate = instance.gate;
    if (! gate.enterBlock())
        return 0;
    const auto result = juceDispatcher (effect, effProcessEvents, 0, 0, events, 0.0f);
    gate.leaveBlock();
    return result;
}
} // namespace Vst2BlockGate
