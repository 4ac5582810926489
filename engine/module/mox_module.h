#pragma once
/*  The base of every engine node. A module has numbered inputs and outputs; each output writes a
    pooled 256-float buffer through the module's own write cursor and each input reads through a
    read cursor that the engine points, once per sub-block, at the source buffer, the silence block
    or a fed-back last value. The zero, static and live flags let a unit choose its kernel once per
    sub-block in prepare(), so constant and silent signals cost next to nothing.
*/

#include "engine/flow/mox_inputmanager.h"
#include "engine/flow/mox_outputmanager.h"
#include "engine/mox_engineevent.h"

#include <vector>

class AudioStream;
class Chain;

class Module
{
public:
    virtual ~Module();

    /** Points every input's read cursor at silence and every write cursor at the end of its buffer. */
    virtual void bindBuffers();
    /** Once per host block for modules that want it. */
    virtual bool beginBlock() { return true; }
    /** Reads input flags, sets output flags and picks kernels. Audio thread. */
    virtual bool prepare() = 0;
    /** Renders n samples (1 to 256). Audio thread. */
    virtual void process (int n) noexcept = 0;
    /** One sample inside a feedback run. */
    virtual void tick() noexcept { process (1); }
    /** For modules that want the sample rate: at creation and on every accepted change. */
    virtual void setSampleRate (float) {}
    /** True when the event was for this unit. Audio thread. */
    virtual bool handleEvent (const EngineEvent&, Chain&) { return false; }
    /** args[0] selects a setting, args[1] its value. Graph-building thread. */
    virtual void configure (const int*) {}
    /** A read-only view of the unit's state, or nullptr. */
    virtual const void* query() { return nullptr; }
    /** Clears running state. */
    virtual void reset() {}
    virtual void postReset() {}
    /** Renders n samples of this module and of the others in group (count modules in all, this one
        first), all of this module's kind and each in a chain of its own. A kind whose modules are
        serial chains overrides this to run the chains side by side; the default runs one after
        another. Audio thread. */
    virtual void processGroup (Module* const* group, int count, int n) noexcept
    {
        for (int i = 0; i < count; ++i)
            group[i]->process (n);
    }
    /** For a grouped kind: keeps n samples of the inputs at the module's place in its chain (the
        buffers behind them are shared with the other voices' chains, which run before the group). */
    virtual void holdInputs (int) noexcept {}
    /** For a grouped kind: writes the group's n samples of this module to its outputs, just before
        the rest of its chain runs. */
    virtual void deliverOutputs (int) noexcept {}

    /** Binds the module to its engine, chain and id and takes its output buffers. */
    bool init (AudioStream* engine, int chainId, int moduleId);
    /** Sets the source of an input; false for a bad index or a missing source. */
    bool setInput (int input, int sourceChainId, int sourceModuleId, int sourceOutput);

    void markActive();
    void clearActive();
    void setActive();

    int getChainId() const noexcept { return chainId; }
    int getModuleId() const noexcept { return moduleId; }
    int getNumInputs() const noexcept { return numInputs; }
    int getNumOutputs() const noexcept { return numOutputs; }
    AudioStream* getEngine() const noexcept { return engine; }
    Chain* getOwnChain() const noexcept { return ownChain; }

    InputManager inputs;
    OutputManager outputs;

    bool wantsBeginBlock = false;
    bool wantsSampleRate = false;
    bool active = false;
    bool alwaysActive = false;
    bool wasActive = false;
    bool endsVoice = false;
    bool finished = false;
    bool inFeedbackRun = false;
    /** Nonzero for a kind that renders best grouped across voices (see processGroup); the value
        names the kind. */
    int groupKind = 0;
    int orderIndex = 0;
    /** Visited by its chain's current graph search when equal to the chain's search mark. */

protected:
    Module() = default;
    /** Sets the table sizes; called by each unit's constructor. */
    void setIO (int ins, int outs);

    /** Read cursors, one per input, bound by the default bindBuffers(). */
    std::vector<const float*> in;
    /** Write cursors, one per output, bound by the default bindBuffers(). */
    std::vector<float*> out;

    int numInputs = 0;
    int numOutputs = 0;
    int chainId = 0;
    int moduleId = 0;
    AudioStream* engine = nullptr;
    Chain* ownChain = nullptr;
    Chain* outputChain = nullptr;
    Chain* mainChain = nullptr;

private:
    Chain* chainFor (int id) const noexcept;
};
