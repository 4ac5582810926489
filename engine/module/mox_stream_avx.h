#pragma once
/*  AVX forms of the small stream kernels, eight samples per instruction. Each gives the values of
    the baseline loop it stands for bit for bit: the same operations per sample, in the same order,
    with the same operand order. Call them only when mox::useAvx() is true; the interface is plain
    pointers so that the callers are compiled without AVX.
*/

namespace mox::avx
{
/** dst[i] = a + b over n samples, a read with stride strideA (0 or 1) and b with strideB; at most
    one of them is 0. */
void add (float* dst, const float* a, int strideA, const float* b, int strideB, int n) noexcept;

/** dst[i] = a * b, strides as for add(). */
void multiply (float* dst, const float* a, int strideA, const float* b, int strideB, int n) noexcept;

/** dst[i] = min (max (x[i], lo), hi) as the SSE max and min give it (NaN takes lo). */
void bounds (float* dst, const float* x, float lo, float hi, int n) noexcept;

/** dst[i] += x[i]. */
void accumulate (float* dst, const float* x, int n) noexcept;

/** dst[i] += v. */
void accumulate (float* dst, float v, int n) noexcept;
/** UGLFO's per-sample values from the phases x[0 .. n): for its shape numbers Sine (1) and Triangle
    (2) the shape itself, for SmoothedRamp (0) and SmoothedSquare (3) the targets they glide to. */
void lfoValues (int shape, const float* x, float* dst, int n) noexcept;
} // namespace mox::avx
