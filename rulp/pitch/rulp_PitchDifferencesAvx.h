#pragma once
// AVX form of the pitch detector's difference function. Plain pointers only: the caller is
// compiled without AVX and calls it only where mox::useAvx() says the processor has it.

namespace rulp
{
/** The difference function for the eight lags tau to tau + 7 at once: the four-lag form for tau
    and for tau + 4 side by side, each lag's partial sums (one per position modulo 4, over each
    half of the n samples apart) formed in the same order, so the results are the same bit for
    bit. carry and carryOut each hold two groups of 16 partial sums, lags tau to tau + 3 then
    tau + 4 to tau + 7: carry (may be null) the first half's, carryOut gets the second half's.
    n is a multiple of 8; x needs tau + 7 + n samples. */
void squaredDifferences8Avx (const float* x, int tau, int n, float* out, const float* carry, float* carryOut) noexcept;

/** The difference function for the eight lags tau to tau + 7 over all n samples: per lag four
    partial sums, one per position modulo 4, added in sample order, then (a0 + a1) + (a2 + a3).
    x needs tau + 7 + n samples. */
void wholeSquaredDifferences8Avx (const float* x, int tau, int n, float* out) noexcept;
} // namespace rulp
