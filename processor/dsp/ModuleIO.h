#pragma once
// Helpers the product modules share for reading input kinds.

#include "engine/module/mox_module.h"

namespace dsp
{
/** 0 for an input that holds one value per sub-block, 1 for a stream. */
inline int strideOf (const ModuleInput& in) noexcept { return in.isStatic ? 0 : 1; }

inline bool anyLive (const InputManager& inputs) noexcept
{
    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i].live)
            return true;
    return false;
}
} // namespace dsp
