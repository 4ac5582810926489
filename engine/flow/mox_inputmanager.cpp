/*
 * Points a module's read cursors at the samples for the next sub-block. bind() looks up chain,
 * module and output only while needsResolve is set; resolve() runs every time and takes flags and
 * buffers from the outputs found. A normal source must therefore have set its flags before its
 * reader resolves.
 */
#include "engine/flow/mox_inputmanager.h"
#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"

bool InputManager::init (AudioStream* e, int n)
{
    engine = e;
    // New entries have null cursors; Module::bindBuffers() must set them before resolve() writes
    // through them.
    entries.assign ((size_t) n, ModuleInput {});
    count = n;
    needsResolve = true;
    return true;
}

void InputManager::bind (bool inFeedbackRun, int orderIndex, int chainId) noexcept
{
    // The arguments count only while marked, so a new order or feedback run needs needsResolve set
    // to take effect.
    if (needsResolve)
    {
        for (auto& in : entries)
        {
            Chain* source = in.sourceChainId != 0 ? engine->getChain (in.sourceChainId) : nullptr;
            Module* m = (source != nullptr && source->isOn()) ? source->getModule (in.sourceModuleId) : nullptr;

            if (m == nullptr || in.sourceOutput < 0 || in.sourceOutput >= m->getNumOutputs())
            {
                in.binding = ModuleInput::Binding::Silence;
                in.source = nullptr;
                continue;
            }

            // Points into the source's output table, so rebuilding that table calls for a new bind
            // here.
            in.source = &m->outputs[in.sourceOutput];
            // In a feedback run a source at the same or a later place has not yet run for this
            // sample. With orderIndex 4, sources at 4 and 6 are fed back and one at 3 is normal.
            in.binding = (inFeedbackRun && in.sourceChainId == chainId && m->orderIndex >= orderIndex)
                             ? ModuleInput::Binding::Feedback
                             : ModuleInput::Binding::Normal;
        }
        needsResolve = false;
    }
}

void InputManager::resolve (bool inFeedbackRun, int orderIndex, int chainId) noexcept
{
    bind (inFeedbackRun, orderIndex, chainId);
    const float* silence = engine->getSilence();

    for (auto& in : entries)
    {
        switch (in.binding)
        {
            case ModuleInput::Binding::Silence:
                in.zero = in.isStatic = true;
                in.live = false;
                *in.cursor = silence;
                break;

            case ModuleInput::Binding::Normal:
            {
                // A zero output may leave old samples in its buffer, as writeZeroOrStatic() steps
                // past the slot unwritten, so its reader gets the silence block.
                const auto& o = *in.source;
                in.zero = o.zero;
                in.isStatic = o.isStatic;
                in.live = o.live;
                *in.cursor = o.zero ? silence : o.buffer;
                break;
            }

            case ModuleInput::Binding::Feedback:
            {
                auto& o = *in.source;
                in.zero = in.isStatic = false;
                in.live = true;
                // The last slot leaves room for a single read, which suits a run that ticks one
                // sample at a time.
                o.buffer[mox::kBlockSize - 1] = o.lastValue;
                *in.cursor = o.buffer + (mox::kBlockSize - 1);
                break;
            }
        }
    }
}
