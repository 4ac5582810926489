/*
 * Wires a module to its engine and chains, and tracks whether it is active. setIO() must come
 * before init(), which sizes both tables and then binds the cursors. setInput() stores a source by
 * its ids and leaves the lookup to the next bind. markActive() spreads activity to the sources,
 * and setActive() later acts on the change since its last call.
 */
#include "engine/module/mox_module.h"
#include "engine/mox_chain.h"
#include "engine/voice/mox_audiostream.h"

Module::~Module() { outputs.release(); }

void Module::setIO (int ins, int outs)
{
    numInputs = ins;
    numOutputs = outs;
}

void Module::bindBuffers()
{
    // The tables keep addresses of these elements, so resizing in or out later would leave cursors
    // dangling.
    in.assign ((size_t) numInputs, engine->getSilence());
    out.assign ((size_t) numOutputs, nullptr);

    for (int i = 0; i < numInputs; ++i)
        inputs[i].cursor = &in[(size_t) i];

    for (int i = 0; i < numOutputs; ++i)
    {
        auto& o = outputs[i];
        o.cursor = &out[(size_t) i];
        // Starts past the last float, so beginSubBlock() must rewind it before the first write.
        out[(size_t) i] = o.buffer + mox::kBlockSize;
        o.lastValue = 0.0f;
    }
}

bool Module::init (AudioStream* e, int chain, int id)
{
    engine = e;
    chainId = chain;
    moduleId = id;
    if (! outputs.init (moduleId, numOutputs, engine))
        return false;
    if (! inputs.init (engine, numInputs))
        return false;
    ownChain = engine->getChain (chainId);
    outputChain = engine->getChain (kChainOutput);
    mainChain = engine->getChain (kChainMain);
    bindBuffers();
    return ownChain != nullptr;
}

bool Module::setInput (int input, int sourceChainId, int sourceModuleId, int sourceOutput)
{
    if (input < 0 || input >= numInputs)
        return false;
    if (sourceChainId != 0)
    {
        Chain* c = engine->getChain (sourceChainId);
        if (c == nullptr || c->getModule (sourceModuleId) == nullptr)
            return false;
    }
    // sourceOutput is not checked here; bind() turns an index out of range into silence.
    auto& in = inputs[input];
    in.sourceChainId = sourceChainId;
    in.sourceModuleId = sourceChainId != 0 ? sourceModuleId : 0;
    in.sourceOutput = sourceChainId != 0 ? sourceOutput : 0;
    inputs.needsResolve = true;
    return true;
}

Chain* Module::chainFor (int id) const noexcept
{
    return id == chainId ? ownChain : engine->getChain (id);
}

void Module::clearActive()
{
    if (active && ownChain != nullptr)
        ownChain->orderDirty = true;
    active = false;
}

void Module::markActive()
{
    // Set before visiting the sources, so a loop ends: if A reads B and B reads A, the walk stops
    // at A, already active.
    active = true;
    if (ownChain != nullptr)
        ownChain->orderDirty = true;

    for (int i = 0; i < numInputs; ++i)
    {
        const auto& in = inputs[i];
        if (in.sourceChainId == 0 || in.sourceModuleId == 0)
            continue;
        Chain* c = chainFor (in.sourceChainId);
        Module* source = c != nullptr ? c->getModule (in.sourceModuleId) : nullptr;
        if (source != nullptr && ! source->active)
        {
            c->orderDirty = true;
            source->markActive();
        }
    }
}

void Module::setActive()
{
    // Compares with the state at the last call, so a module cleared and marked again in between
    // keeps its running state.
    if (active == wasActive)
        return;
    if (active)
        inputs.needsResolve = true;
    else
    {
        // Clears state on going idle, so the module does not resume with old values when it wakes.
        reset();
        postReset();
    }
    wasActive = active;
}
