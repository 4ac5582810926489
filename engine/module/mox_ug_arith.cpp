/*
 * Computes sums, differences, products, quotients and mixes of inputs that are silent, static (one
 * value, stride 0) or streams (stride 1). prepare() reads the input flags and fixes the path that
 * process() or tick() then takes, so it must run again whenever an input kind or the operand
 * changes. The two-input units go through the kernel pointers set by choose(); UG4Add and UGMixer
 * branch for themselves. out[] is left past the result: one slot for a silent or static block, n
 * for a stream.
 */
#include "engine/module/mox_ug_arith.h"

#include "engine/module/mox_kernels.h"
#include "engine/module/mox_stream_avx.h"
#include "engine/mox_simd.h"
#include "engine/mox_utils.h"

#include <cmath>

namespace
{
// Lets the multiply kernels copy instead: 1.0000005 counts as one, 1.00001 does not, and NaN fails
// the test and is multiplied through.
inline bool nearOne (float x) noexcept { return std::fabs (x - 1.0f) <= 1.0e-6f; }
/** A divisor that must not divide: |x| <= 1e-6, or NaN. */
inline bool zeroDivisor (float x) noexcept { return ! (std::fabs (x) > 1.0e-6f); }

using AvxBinary = void (*) (float*, const float*, int, const float*, int, int) noexcept;

/** mapStrided's run of a op b through its AVX form, for strides 0 or 1 with at least one stream;
    false (nothing done) where that form does not run. */
inline bool avxBinary (AvxBinary op, float*& dst, const float*& a, int strideA, const float*& b, int strideB, int n) noexcept
{
#if defined(__SSE2__)
    // Two static inputs (0 | 0 = 0) are turned away like a CPU without AVX; the caller then runs
    // its own loop on untouched cursors.
    if ((strideA | strideB) != 1 || (strideA & ~1) != 0 || (strideB & ~1) != 0 || ! mox::useAvx())
        return false;
    op (dst, a, strideA, b, strideB, n);
    // The cursors are references into the unit, so the caller must not move them again. With n =
    // 64 and strideB = 0, a goes on by 64 and b stays on its value.
    a += strideA * n;
    b += strideB * n;
    dst += n;
    return true;
#else
    (void) op, (void) dst, (void) a, (void) strideA, (void) b, (void) strideB, (void) n;
    return false;
#endif
}
} // namespace

using mox::copyOrFill;
using mox::mapStrided;

//==============================================================================
bool UG2Add::prepare()
{
    // The kernels read these strides, so they are taken before one is chosen. A sum is silent only
    // if both terms are.
    takeStrides();
    const auto& a = inputs[0];
    const auto& b = inputs[1];

    if (connected (1))
        choose (a.zero && b.zero, a.isStatic && b.isStatic, a.live || b.live,
                &UG2Add::staticBoth, &UG2Add::streamBoth, &UG2Add::sampleBoth);
    else
        choose (a.zero && mox::approxZero (operand), a.isStatic, a.live,
                &UG2Add::staticOperand, &UG2Add::streamOperand, &UG2Add::sampleOperand);
    return true;
}

void UG2Add::staticBoth (int) noexcept { *out[0]++ = in[0][0] + in[1][0]; }

void UG2Add::streamBoth (int n) noexcept
{
    // Adding silence is a copy, or a fill when the other input is static. Otherwise mapStrided
    // runs only if the AVX form reports false.
    if (inputs[0].zero)
        copyOrFill (out[0], in[1], strideB, n);
    else if (inputs[1].zero)
        copyOrFill (out[0], in[0], strideA, n);
    else if (! avxBinary (mox::avx::add, out[0], in[0], strideA, in[1], strideB, n))
        mapStrided (out[0], in[0], strideA, in[1], strideB, n, [] (float a, float b) { return a + b; });
}

// Reads through the live cursors, so a value written between two calls is seen by the next. The
// guard keeps a decaying feedback loop out of slow denormals.
void UG2Add::sampleBoth() noexcept
{
    *out[0]++ = *in[0] + *in[1] + mox::kDenormalGuard;
    in[0] += strideA;
    in[1] += strideB;
}

void UG2Add::staticOperand (int) noexcept { *out[0]++ = in[0][0] + operand; }

void UG2Add::streamOperand (int n) noexcept
{
    const float d = operand;
    mapStrided (out[0], in[0], strideA, n, [d] (float a) { return a + d; });
}

void UG2Add::sampleOperand() noexcept
{
    *out[0]++ = *in[0] + operand + mox::kDenormalGuard;
    in[0] += strideA;
}

//==============================================================================
bool UG2Subtract::prepare()
{
    takeStrides();
    const auto& a = inputs[0];
    const auto& b = inputs[1];

    // Subtraction is not symmetric, so each side has its own operand kernels. Input 0 is tested
    // first: with neither input connected, the operand is the left-hand term.
    if (! connected (0))
        choose (b.zero && mox::approxZero (operand), b.isStatic, b.live,
                &UG2Subtract::staticOperandA, &UG2Subtract::streamOperandA, &UG2Subtract::sampleOperandA);
    else if (! connected (1))
        choose (a.zero && mox::approxZero (operand), a.isStatic, a.live,
                &UG2Subtract::staticOperandB, &UG2Subtract::streamOperandB, &UG2Subtract::sampleOperandB);
    else
        choose (a.zero && b.zero, a.isStatic && b.isStatic, a.live || b.live,
                &UG2Subtract::staticBoth, &UG2Subtract::streamBoth, &UG2Subtract::sampleBoth);
    return true;
}

void UG2Subtract::staticBoth (int) noexcept { *out[0]++ = in[0][0] - in[1][0]; }

// There is no copy for a silent input a as in UG2Add, since the result would be -b.
void UG2Subtract::streamBoth (int n) noexcept
{
    mapStrided (out[0], in[0], strideA, in[1], strideB, n, [] (float a, float b) { return a - b; });
}

void UG2Subtract::sampleBoth() noexcept
{
    *out[0]++ = *in[0] - *in[1] + mox::kDenormalGuard;
    in[0] += strideA;
    in[1] += strideB;
}

void UG2Subtract::staticOperandA (int) noexcept { *out[0]++ = operand - in[1][0]; }

void UG2Subtract::streamOperandA (int n) noexcept
{
    const float d = operand;
    mapStrided (out[0], in[1], strideB, n, [d] (float b) { return d - b; });
}

void UG2Subtract::sampleOperandA() noexcept
{
    *out[0]++ = operand - *in[1] + mox::kDenormalGuard;
    in[1] += strideB;
}

void UG2Subtract::staticOperandB (int) noexcept { *out[0]++ = in[0][0] - operand; }

void UG2Subtract::streamOperandB (int n) noexcept
{
    const float d = operand;
    if (mox::approxZero (d))
        copyOrFill (out[0], in[0], strideA, n);
    else
        mapStrided (out[0], in[0], strideA, n, [d] (float a) { return a - d; });
}

void UG2Subtract::sampleOperandB() noexcept
{
    *out[0]++ = *in[0] - operand + mox::kDenormalGuard;
    in[0] += strideA;
}

//==============================================================================
bool UG2Multiply::prepare()
{
    takeStrides();
    const auto& a = inputs[0];
    const auto& b = inputs[1];

    // One silent factor is enough to silence the product. The operand is judged as it stands now:
    // a change from 0 to 0.5 is heard only after the next prepare(), because the zero kernels stay
    // in place until then.
    if (connected (1))
    {
        // a zero or static product is not live
        const bool zero = a.zero || b.zero, isStatic = a.isStatic && b.isStatic;
        choose (zero, isStatic, ! (zero || isStatic) && (a.live || b.live),
                &UG2Multiply::staticBoth, &UG2Multiply::streamBoth, &UG2Multiply::sampleBoth);
    }
    else
        choose (a.zero || mox::approxZero (operand), a.isStatic, a.live && ! mox::approxZero (operand),
                &UG2Multiply::staticOperand, &UG2Multiply::streamOperand, &UG2Multiply::sampleOperand);
    return true;
}

void UG2Multiply::staticBoth (int) noexcept { *out[0]++ = in[0][0] * in[1][0]; }

void UG2Multiply::streamBoth (int n) noexcept
{
    // a stream output has at most one static input; the other one then reads with stride 1
    if (strideA == 0)
    {
        // The static factor goes last with stride 0, matching b * d in the plain loop, so in[0]
        // stays put while in[1] moves by n.
        const float d = in[0][0];
        if (nearOne (d))
            copyOrFill (out[0], in[1], strideB, n);
        else if (! avxBinary (mox::avx::multiply, out[0], in[1], strideB, in[0], 0, n))
            mapStrided (out[0], in[1], strideB, n, [d] (float b) { return b * d; });
    }
    else if (strideB == 0)
    {
        const float d = in[1][0];
        if (nearOne (d))
            copyOrFill (out[0], in[0], strideA, n);
        else if (! avxBinary (mox::avx::multiply, out[0], in[0], 1, in[1], 0, n))
            mapStrided (out[0], in[0], 1, n, [d] (float a) { return a * d; });
    }
    else if (! avxBinary (mox::avx::multiply, out[0], in[0], 1, in[1], 1, n))
        mapStrided (out[0], in[0], 1, in[1], 1, n, [] (float a, float b) { return a * b; });
}

void UG2Multiply::sampleBoth() noexcept
{
    *out[0]++ = *in[0] * *in[1] + mox::kDenormalGuard;
    in[0] += strideA;
    in[1] += strideB;
}

void UG2Multiply::staticOperand (int) noexcept { *out[0]++ = in[0][0] * operand; }

void UG2Multiply::streamOperand (int n) noexcept
{
    const float d = operand;
    if (nearOne (d))
        copyOrFill (out[0], in[0], strideA, n);
    else
        mapStrided (out[0], in[0], strideA, n, [d] (float a) { return a * d; });
}

void UG2Multiply::sampleOperand() noexcept
{
    *out[0]++ = *in[0] * operand + mox::kDenormalGuard;
    in[0] += strideA;
}

//==============================================================================
bool UG2Divide::prepare()
{
    takeStrides();
    const auto& a = inputs[0];
    const auto& b = inputs[1];

    // A fixed divisor is judged once, here: a magnitude up to 1e-6 or a NaN silences the whole
    // output. The operand B kernels therefore divide without a test, and a new operand needs a new
    // prepare() before they run.
    if (! connected (0))
        choose (b.zero, b.isStatic, b.live,
                &UG2Divide::staticOperandA, &UG2Divide::streamOperandA, &UG2Divide::sampleOperandA);
    else if (! connected (1))
        choose (zeroDivisor (operand) || a.zero, a.isStatic, a.live,
                &UG2Divide::staticOperandB, &UG2Divide::streamOperandB, &UG2Divide::sampleOperandB);
    else
        choose (b.zero || a.zero, a.isStatic && b.isStatic, a.live || b.live,
                &UG2Divide::staticBoth, &UG2Divide::streamBoth, &UG2Divide::sampleBoth);
    return true;
}

void UG2Divide::staticBoth (int) noexcept
{
    // Tested by value, whatever the input's flag says: 6 / 3 gives 2, 6 / 1e-7 gives 0.
    const float b = in[1][0];
    *out[0]++ = zeroDivisor (b) ? 0.0f : in[0][0] / b;
}

void UG2Divide::streamBoth (int n) noexcept
{
    // A rejected divisor gives a * 0 * b, a zero for finite values: 6 and 1e-7 give 0, 6 and 2
    // give 3. On that arm an infinite a, or a NaN in either input, comes out as NaN.
    mapStrided (out[0], in[0], strideA, in[1], strideB, n,
                [] (float a, float b) { return zeroDivisor (b) ? a * 0.0f * b : a / b; });
}

void UG2Divide::sampleBoth() noexcept
{
    // The guard belongs to the division arm alone, because + binds tighter than the conditional; a
    // rejected divisor gives an exact 0.
    const float b = *in[1];
    *out[0]++ = zeroDivisor (b) ? 0.0f : *in[0] / b + mox::kDenormalGuard;
    in[0] += strideA;
    in[1] += strideB;
}

void UG2Divide::staticOperandA (int) noexcept
{
    const float b = in[1][0];
    *out[0]++ = zeroDivisor (b) ? 0.0f : operand / b;
}

void UG2Divide::streamOperandA (int n) noexcept
{
    const float d = operand;
    mapStrided (out[0], in[1], strideB, n, [d] (float b) { return zeroDivisor (b) ? b * 0.0f : d / b; });
}

void UG2Divide::sampleOperandA() noexcept
{
    const float b = *in[1];
    *out[0]++ = zeroDivisor (b) ? 0.0f : operand / b + mox::kDenormalGuard;
    in[1] += strideB;
}

void UG2Divide::staticOperandB (int) noexcept { *out[0]++ = in[0][0] / operand; }

void UG2Divide::streamOperandB (int n) noexcept
{
    const float d = operand;
    mapStrided (out[0], in[0], strideA, n, [d] (float a) { return a / d; });
}

void UG2Divide::sampleOperandB() noexcept
{
    *out[0]++ = *in[0] / operand + mox::kDenormalGuard;
    in[0] += strideA;
}

namespace
{
// A flag of 1 reads its input per sample, 0 repeats the first value. As template constants the
// flags cost nothing in the loop. All four first values are read even for n = 0, so every pointer
// must be valid.
template <int A, int B, int C, int D>
void add4 (float* dst, const float* const* x, int n) noexcept
{
    const float* a = x[0];
    const float* b = x[1];
    const float* c = x[2];
    const float* d = x[3];
    const float va = *a, vb = *b, vc = *c, vd = *d;
    for (int i = 0; i < n; ++i)
        dst[i] = (((A ? a[i] : va) + (B ? b[i] : vb)) + (C ? c[i] : vc)) + (D ? d[i] : vd);
}
} // namespace

//==============================================================================
bool UG4Add::prepare()
{
    bool allZero = true, allStatic = true, live = false;
    for (int i = 0; i < 4; ++i)
    {
        const auto& x = inputs[i];
        strides[i] = mox::strideOf (x);
        allZero = allZero && x.zero;
        allStatic = allStatic && x.isStatic;
        live = live || x.live;
    }
    mox::markOutput (outputs[0], allZero, allStatic, live);
    return true;
}

void UG4Add::process (int n) noexcept
{
    if (mox::writeZeroOrStatic (outputs[0], out[0], [this] { return in[0][0] + in[1][0] + in[2][0] + in[3][0]; }))
        return;

    // ((a + b) + c) + d in one plain loop per mix of stream and static inputs; a static input
    // is read once, at its first value
    using Run = void (*) (float*, const float* const*, int);
    // Entry m has flag k equal to bit k of m, so this table and the mask below must change
    // together. Streams on inputs 0 and 2 give 1 + 4 = 5, which is add4<1, 0, 1, 0>.
    static constexpr Run runs[16] = {
        add4<0, 0, 0, 0>, add4<1, 0, 0, 0>, add4<0, 1, 0, 0>, add4<1, 1, 0, 0>,
        add4<0, 0, 1, 0>, add4<1, 0, 1, 0>, add4<0, 1, 1, 0>, add4<1, 1, 1, 0>,
        add4<0, 0, 0, 1>, add4<1, 0, 0, 1>, add4<0, 1, 0, 1>, add4<1, 1, 0, 1>,
        add4<0, 0, 1, 1>, add4<1, 0, 1, 1>, add4<0, 1, 1, 1>, add4<1, 1, 1, 1>,
    };
    const float* x[4] = { in[0], in[1], in[2], in[3] };
    int mask = 0;
    for (int k = 0; k < 4; ++k)
        mask |= strides[k] << k;
    runs[mask] (out[0], x, n);
    for (int k = 0; k < 4; ++k)
        in[(size_t) k] = x[k] + strides[k] * n;
    out[0] += n;
}

void UG4Add::tick() noexcept
{
    *out[0]++ = *in[0] + *in[1] + *in[2] + *in[3] + mox::kDenormalGuard;
    for (int i = 0; i < 4; ++i)
        in[(size_t) i] += strides[i];
}

//==============================================================================
bool UGMixer::prepare()
{
    // Silent inputs are dropped, so the loops run over count terms only. process() reads from the
    // positions saved here and moves neither them nor in[], so each block needs a fresh prepare();
    // tick() goes back to in[] by the saved input number.
    count = 0;
    for (int i = 0; i < kInputs; ++i)
    {
        const auto& x = inputs[i];
        if (x.zero)
            continue;
        gathered[count++] = { in[(size_t) i], mox::strideOf (x), i };
    }

    mox::markOutput (outputs[0], count == 0, false, true); // never static, even when every term is
    return true;
}

void UGMixer::process (int n) noexcept
{
    if (count == 0)
    {
        ++out[0];
        return;
    }

    // term by term over the block: each sample is summed in gathered order
#if defined(__SSE2__)
    const bool avx = mox::useAvx();
#else
    const bool avx = false;
#endif
    float* dst = out[0];
    const Gathered& first = gathered[0];
    int k = 1;
    if (count >= 2)
    {
        // the first two terms in one pass
        const float* a = first.position;
        const float* b = gathered[1].position;
        const float va = *a, vb = *b;
        // 0 means both are static, 1 only a streams, 2 only b, 3 both. The AVX add needs at least
        // one stream, so 0 ends in the fill: static 0.5 and 0.25 fill the block with 0.75.
        const int mix = first.stride + 2 * gathered[1].stride;
        if (avx && mix != 0)
            mox::avx::add (dst, a, first.stride, b, gathered[1].stride, n);
        else if (mix == 3)
            for (int i = 0; i < n; ++i)
                dst[i] = a[i] + b[i];
        else if (mix == 1)
            for (int i = 0; i < n; ++i)
                dst[i] = a[i] + vb;
        else if (mix == 2)
            for (int i = 0; i < n; ++i)
                dst[i] = va + b[i];
        else
            mox::blockFill (dst, va + vb, n);
        k = 2;
    }
    else if (first.stride == 0)
        mox::blockFill (dst, *first.position, n);
    else
        mox::blockCopy (dst, first.position, sizeof (float) * (size_t) n);

    // The remaining terms add to what dst holds, so the first one or two must have filled the
    // block already.
    for (; k < count; ++k)
    {
        const Gathered& g = gathered[k];
        if (g.stride == 0)
        {
            const float v = *g.position;
            if (avx)
                mox::avx::accumulate (dst, v, n);
            else
                for (int i = 0; i < n; ++i)
                    dst[i] += v;
        }
        else if (avx)
            mox::avx::accumulate (dst, g.position, n);
        else
        {
            const float* p = g.position;
            for (int i = 0; i < n; ++i)
                dst[i] += p[i];
        }
    }
    out[0] += n;
}

void UGMixer::tick() noexcept
{
    if (count == 0)
    {
        *out[0]++ = 0.0f;
        return;
    }
    float sum = 0.0f;
    for (int k = 0; k < count; ++k)
    {
        // p refers to the cursor in in[] itself, so its step lasts until the next tick. The first
        // term is taken as it is, not added to 0, so a lone -0 stays -0 as it does in process().
        const float*& p = in[(size_t) gathered[k].input];
        sum = k == 0 ? *p : sum + *p;
        p += gathered[k].stride;
    }
    *out[0]++ = sum;
}
