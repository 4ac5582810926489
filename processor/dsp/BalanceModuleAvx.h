#pragma once
// The AVX form of BalanceModule's panned pair: eight samples per instruction, the same values bit
// for bit. Call only when mox::useAvx() is true; plain pointers, so callers need no AVX.

namespace dsp
{
/** o0[i] = leftGain (b) l, o1[i] = rightGain (b) r over n samples; l, r and b read with strides
    0 or 1 (a stride-0 balance takes its gains once, as the baseline does). */
void balanceRunAvx (const float* l, int sl, const float* r, int sr, const float* b, int sb,
                    float* o0, float* o1, int n) noexcept;
} // namespace dsp
