/*
 * Owns the modules of one graph, derives the order in which they run and runs them one sub-block
 * at a time. Each sub-block relies on a sequence: rebuildOrder() first, then a prepare method,
 * which resolves inputs and records in the order which modules are ready, then processBlock() or
 * processRange(), which act on that record. Modules found on a cycle while the order is built are
 * ticked sample by sample with their neighbours in the order, while the others process the whole
 * sub-block in one call.
 */
#include "engine/mox_chain.h"
#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"

// addModule() refuses to go beyond this capacity, so the module list never reallocates after
// construction.
Chain::Chain()
{
    moduleList.reserve (mox::kMaxModulesPerChain);
    orderSources.reserve (8);
}

Chain::~Chain() { deleteAllModules(); }

void Chain::deleteAllModules() noexcept
{
    for (auto& entry : moduleList)
        delete entry.module;
    moduleList.clear();
    table.fill (nullptr);
    orderCount = 0;
}

void Chain::setup (AudioStream* e, int id)
{
    engine = e;
    chainId = id;
}

// On true the chain owns the module and will delete it; on false ownership stays with the caller.
// The pointer must not be null, as later loops dereference it unchecked. The order is left alone,
// so the module does not run until orderDirty is set and a rebuild follows.
bool Chain::addModule (Module* module, int moduleId)
{
    if (moduleList.size() >= (size_t) mox::kMaxModulesPerChain || moduleId < 0 || moduleId >= mox::kMaxModulesPerChain)
        return false;
    moduleList.push_back ({ module, moduleId });
    table[(size_t) moduleId] = module;
    return true;
}

// True means only that the id was in range, even if no module had it.
bool Chain::removeModule (int moduleId)
{
    if (moduleId < 0 || moduleId >= mox::kMaxModulesPerChain)
        return false;
    Module* m = table[(size_t) moduleId];
    table[(size_t) moduleId] = nullptr;
    for (auto it = moduleList.begin(); it != moduleList.end(); ++it)
    {
        if (it->module == m && m != nullptr)
        {
            // Erasing moves every later module down one list position, which also makes the list
            // indexes stored in the order stale.
            moduleList.erase (it);
            break;
        }
    }
    // the order may point at the deleted module until it is rebuilt
    orderCount = 0;
    delete m;
    orderDirty = true;
    return true;
}

void Chain::addOrderSource (int id) { orderSources.push_back (id); }

//==============================================================================
void Chain::buildOrder() noexcept
{
    const int listSize = (int) moduleList.size();

    // Every module's upstream in this chain (the modules it reads, the ones they read, and so
    // on; itself when it is on a cycle), as a set of list positions grown to its fixed point.
    // One pass over the inputs per round, and most chains are listed sources first, so this
    // takes two or three rounds where a search per module took one search per module.
    std::array<int, mox::kMaxModulesPerChain> listIndexOf;
    listIndexOf.fill (-1);
    for (int li = 0; li < listSize; ++li)
    {
        const auto& entry = moduleList[(size_t) li];
        // If two listed modules share an id, only the one filed in the table gets an index,
        // because links by id lead to that one.
        if (getModule (entry.moduleId) == entry.module)
            listIndexOf[(size_t) entry.moduleId] = li;
        upstream[(size_t) li] = {};
    }
    // Sets only ever gain members, so the rounds must end. Example: positions 0, 1, 2 where 0
    // reads 1, 1 reads 2 and 2 reads 0. Round one gives {1}, {2}, {0,1}; round two {1,2}, {0,1,2},
    // {0,1,2}; round three completes position 0, and each set now contains its own position, which
    // marks the cycle.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (int li = 0; li < listSize; ++li)
        {
            const Module* m = moduleList[(size_t) li].module;
            ModuleSet set = upstream[(size_t) li];
            for (int i = 0; i < m->getNumInputs(); ++i)
            {
                const auto& in = m->inputs[i];
                if (in.sourceChainId != chainId || getModule (in.sourceModuleId) == nullptr)
                    continue;
                const int source = listIndexOf[(size_t) in.sourceModuleId];
                if (source < 0)
                    continue;
                set.add (source);
                set.addAll (upstream[(size_t) source]);
            }
            if (set != upstream[(size_t) li])
            {
                upstream[(size_t) li] = set;
                grew = true;
            }
        }
    }

    // In list order, each active module goes just after the last one placed that it reads from.
    int count = 0;
    for (int li = 0; li < listSize; ++li)
    {
        Module* m = moduleList[(size_t) li].module;
        if (! m->active)
            continue;

        const auto& reads = upstream[(size_t) li];
        m->inputs.needsResolve = true;
        m->inFeedbackRun = reads.contains (li);

        // Using the whole upstream set, not just direct sources, is what keeps this insertion
        // correct: without cycles, a placed module that reads this one also reads all that this
        // one reads, so it already sits beyond the insertion point. A module that reads nothing
        // placed goes to the front. If A reads B and A is listed first, A takes position 0, then B
        // is inserted at 0 and pushes A to 1.
        int insertAt = 0;
        for (int pos = count - 1; pos >= 0; --pos)
        {
            if (reads.contains (building[(size_t) pos]))
            {
                insertAt = pos + 1;
                break;
            }
        }
        for (int pos = count; pos > insertAt; --pos)
            building[(size_t) pos] = building[(size_t) pos - 1];
        building[(size_t) insertAt] = li;
        ++count;
    }

    for (int pos = 0; pos < count; ++pos)
    {
        auto& entry = order[(size_t) pos];
        entry.listIndex = building[(size_t) pos];
        entry.module = moduleList[(size_t) entry.listIndex].module;
        // Keeps processRange() from running the module before a prepare method has accepted it.
        entry.ready = false;
        entry.feedback = entry.module->inFeedbackRun;
        entry.module->orderIndex = pos;
    }
    orderCount = count;
}

// Spares a voice chain the search by reusing another chain's result. List positions must mean the
// same module in both chains; only their range is checked. That check finishes before anything is
// written, so a refusal leaves the present order intact.
bool Chain::copyOrderFrom (const Chain& source) noexcept
{
    if (source.orderCount > (int) moduleList.size())
        return false;
    for (int pos = 0; pos < source.orderCount; ++pos)
    {
        const int li = source.order[(size_t) pos].listIndex;
        if (li >= (int) moduleList.size() || li >= (int) source.moduleList.size())
            return false;
    }

    orderCount = source.orderCount;
    for (int pos = 0; pos < orderCount; ++pos)
    {
        const int li = source.order[(size_t) pos].listIndex;
        auto& entry = order[(size_t) pos];
        entry.listIndex = li;
        entry.module = moduleList[(size_t) li].module;
        entry.ready = false;
        entry.module->orderIndex = pos;
        entry.module->inFeedbackRun = source.moduleList[(size_t) li].module->inFeedbackRun;
        entry.feedback = entry.module->inFeedbackRun;
        entry.module->inputs.needsResolve = true;
    }
    return true;
}

// Returning false keeps orderDirty set, so a chain that is off tries again in a later sub-block.
bool Chain::rebuildDirtyOrder() noexcept
{
    if (! (on || engine->isFirstSubBlock()))
        return false;

    bool copied = false;
    for (int id : orderSources)
    {
        const Chain* source = engine->getChain (id);
        // A source that is itself dirty is passed over, so copying pays off only if the source
        // chain was rebuilt earlier. The first usable source ends the search even when its copy is
        // refused, and buildOrder() takes over.
        if (source != nullptr && source != this && ! source->orderDirty)
        {
            copied = copyOrderFrom (*source);
            break;
        }
    }

    if (! copied)
        buildOrder();

    orderDirty = false;
    hasFeedback = false;
    for (int pos = 0; pos < orderCount; ++pos)
        hasFeedback = hasFeedback || order[(size_t) pos].feedback;
    return true;
}

//==============================================================================
void Chain::prepareModules() noexcept
{
    // All outputs begin the sub-block before any input is resolved, because a module on a cycle
    // may read one that comes later in the order.
    for (int pos = 0; pos < orderCount; ++pos)
        order[(size_t) pos].module->outputs.beginSubBlock();

    for (int pos = 0; pos < orderCount; ++pos)
    {
        auto& entry = order[(size_t) pos];
        Module* m = entry.module;
        m->inputs.resolve (m->inFeedbackRun, m->orderIndex, chainId);
        entry.ready = m->prepare();
    }
}

// One loop is enough here: without feedback, every source in this chain stands before its readers
// and has already begun its outputs.
void Chain::prepareModulesPlain() noexcept
{
    for (int pos = 0; pos < orderCount; ++pos)
    {
        auto& entry = order[(size_t) pos];
        Module* m = entry.module;
        m->outputs.beginSubBlock();
        m->inputs.resolve (false, pos, chainId);
        entry.ready = m->prepare();
    }
}

void Chain::bindInputs (bool anyFeedback) noexcept
{
    // These arguments mirror the resolve() calls of the two prepare methods and have to change
    // together with them.
    for (int pos = 0; pos < orderCount; ++pos)
    {
        Module* m = order[(size_t) pos].module;
        if (anyFeedback)
            m->inputs.bind (m->inFeedbackRun, m->orderIndex, chainId);
        else
            m->inputs.bind (false, pos, chainId);
    }
}

// Needs n of at least 1, since the first tick of each module is unconditional. That tick comes
// before the cursors are moved because only then does each source buffer hold a sample of this
// sub-block to read back.
void Chain::processRun (int first, int last, int n) noexcept
{
    for (int pos = first; pos <= last; ++pos)
        order[(size_t) pos].module->tick();

    // backward inputs now read the source's samples of this sub-block, one sample behind
    for (int pos = first; pos <= last; ++pos)
    {
        Module* m = order[(size_t) pos].module;
        for (int i = 0; i < m->getNumInputs(); ++i)
        {
            auto& in = m->inputs[i];
            if (in.binding == ModuleInput::Binding::Feedback)
                *in.cursor = in.source->buffer;
        }
    }

    // Samples form the outer loop, so every module of the run finishes sample k - 1 before any
    // starts sample k.
    for (int k = 1; k < n; ++k)
        for (int pos = first; pos <= last; ++pos)
            order[(size_t) pos].module->tick();

    for (int pos = first; pos <= last; ++pos)
    {
        Module* m = order[(size_t) pos].module;
        for (int o = 0; o < m->getNumOutputs(); ++o)
        {
            auto& out = m->outputs[o];
            // The cursor stands one past the newest sample: at buffer + 3, the last value is
            // buffer[2]. The bounds leave lastValue alone when nothing was written or the cursor
            // points outside this buffer.
            if (out.cursor != nullptr && *out.cursor > out.buffer && *out.cursor <= out.buffer + mox::kBlockSize)
                out.lastValue = (*out.cursor)[-1];
        }
    }
}

void Chain::processBlock (int n) noexcept
{
    processRange (0, orderCount, n);
}

// Depends on the ready flags, so it is meaningful only after a prepare method has run for the
// sub-block.
int Chain::groupPosition() const noexcept
{
    for (int pos = 0; pos < orderCount; ++pos)
    {
        const auto& entry = order[(size_t) pos];
        if (entry.ready && ! entry.feedback && entry.module->groupKind != 0)
            return pos;
    }
    return -1;
}

void Chain::processRange (int first, int end, int n) noexcept
{
    for (int pos = first; pos < end; ++pos)
    {
        auto& entry = order[(size_t) pos];
        Module* m = entry.module;

        if (entry.feedback && entry.ready)
        {
            int last = pos;
            // A module that is not ready, or the end of the range, cuts a run. With feedback
            // modules at 2 to 5 and 4 not ready, 2 and 3 run together, 4 is skipped and 5 runs
            // alone.
            while (last + 1 < end && order[(size_t) last + 1].feedback && order[(size_t) last + 1].ready)
                ++last;
            processRun (pos, last, n);
            pos = last;
        }
        else if (entry.ready)
        {
            m->process (n);
        }
        else
        {
            m->outputs.skipAll();
        }
    }
}

//==============================================================================
bool Chain::handleEvent (const EngineEvent& e) noexcept
{
    // Handled before the lookup, so the module id of this event is ignored.
    if (e.type == EngineEventType::SetChainOn)
    {
        switchOn (e.intValue != 0);
        return true;
    }

    Module* m = getModule (e.moduleId);

    if (e.type == EngineEventType::ClearOutputs)
    {
        if (m == nullptr)
            return false;
        m->outputs.clearAll();
        return true;
    }

    return m != nullptr && m->handleEvent (e, *this);
}

void Chain::switchOn (bool shouldBeOn) noexcept
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    setOn();
}

// Only switching off resets the modules. Either way the output chain must resolve its inputs
// again, as they may come from this chain.
void Chain::setOn() noexcept
{
    if (! on)
        resetAll (true);
    if (Chain* out = engine->getChain (kChainOutput))
        out->markAllForResolve();
}

void Chain::markAllForResolve() noexcept
{
    for (auto& entry : moduleList)
        entry.module->inputs.needsResolve = true;
}

void Chain::clearActiveAll() noexcept
{
    for (auto& entry : moduleList)
        entry.module->clearActive();
}

void Chain::applyActiveAll() noexcept
{
    for (auto& entry : moduleList)
        entry.module->setActive();
}

void Chain::resetAll (bool withPostReset) noexcept
{
    for (auto& entry : moduleList)
    {
        entry.module->reset();
        if (withPostReset)
            entry.module->postReset();
    }
}

// A chain without an active module that ends the voice counts as silent.
bool Chain::isVoiceSounding() const noexcept
{
    for (const auto& entry : moduleList)
        if (entry.module->endsVoice && entry.module->active && ! entry.module->finished)
            return true;
    return false;
}
