/*
 * Carries signals through small units that copy, hold, limit, wrap, blend, choose or compare them.
 * prepare() reads the inputs' zero, static and live flags, marks the output to match and stores
 * strides for process(), so it has to come first. A zero or static output takes a single value per
 * call, while a stream takes n. handleEvent() just stores parameters; the flags derived from them
 * change at the next prepare().
 */
#include "engine/module/mox_ug_routing.h"

#include "engine/module/mox_kernels.h"
#include "engine/module/mox_stream_avx.h"
#include "engine/mox_simd.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

#include <cmath>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

using mox::copyOrFill;
using mox::markOutput;
using mox::strideOf;

//==============================================================================
bool UGCopy::prepare()
{
    const auto& x = inputs[0];
    stride = strideOf (x);
    markOutput (outputs[0], x.zero, x.isStatic, x.live);
    return true;
}

void UGCopy::process (int n) noexcept
{
    if (! mox::writeZeroOrStatic (outputs[0], out[0], [this] { return in[0][0]; }))
        copyOrFill (out[0], in[0], 1, n);
}

void UGCopy::tick() noexcept
{
    *out[0]++ = *in[0] + mox::kDenormalGuard;
    in[0] += stride;
}

//==============================================================================
bool UGStatic::prepare()
{
    // A value close enough to zero is announced as zero, which lets readers such as
    // UGLinearCrossfade take their shortcuts.
    if (mox::approxZero (value))
        outputs[0].markZero();
    else
        outputs[0].markStatic();
    return true;
}

// One value stands for the whole run whatever n is, because prepare() marks this output as zero or
// static and not as a stream.
void UGStatic::process (int) noexcept { *out[0]++ = value; }

bool UGStatic::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    value = e.floatValue;
    return true;
}

//==============================================================================
bool UGBuffer::prepare()
{
    auto& o = outputs[0];
    // The stream mark is set first so that both early returns leave it in place; only a scan that
    // finds no sound reaches markZero(). The samples must already be in the buffer here, as
    // process() writes none.
    o.markStream();
    if (! silenceDetection)
        return true;

    // -0.0 and NaN count as silent: only a sample above or below 0 ends the scan
    const float* b = o.buffer;
    const int n = engine->getSubBlockLength();
    for (int i = 0; i < n; ++i)
        if (b[i] > 0.0f || b[i] < 0.0f)
            return true;
    o.markZero();
    return true;
}

bool UGBuffer::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetSilenceDetect)
        return false;
    // Takes effect at the next prepare(), where the scan is done.
    silenceDetection = e.intValue != 0;
    return true;
}

//==============================================================================
bool UGBounds::prepare()
{
    const auto& x = inputs[0];
    stride = strideOf (x);
    // A zero input stays zero only when 0 lies within the bounds. With lower 0.2 and upper 1 it
    // becomes 0.2, so the zero mark has to be dropped.
    markOutput (outputs[0], x.zero && lower <= 0.0f && 0.0f <= upper, x.isStatic, x.live);
    return true;
}

void UGBounds::process (int n) noexcept
{
    const float lo = lower, hi = upper;
#if defined(__SSE2__)
    const auto& o = outputs[0];
    // Needs lo < hi because max then min differs from clamp() when the bounds are crossed: for
    // lower 1, upper -1 and x = 0, clamp() gives 1 but max and min give -1.
    if (lo < hi && stride == 1 && ! o.isStatic && ! o.zero)
    {
        // maxps (x, lo) is x > lo ? x : lo and minps (t, hi) is t < hi ? t : hi, NaN included
        const float* x = in[0];
        float* dst = out[0];
        if (mox::useAvx())
            mox::avx::bounds (dst, x, lo, hi, n);
        else
        {
            const __m128 vlo = _mm_set1_ps (lo), vhi = _mm_set1_ps (hi);
            int i = 0;
            // Four samples at a time, then the rest singly with the scalar forms of the same
            // operations, so NaN is treated alike. For n = 10 the second loop handles samples 8
            // and 9.
            for (; i + 4 <= n; i += 4)
                _mm_storeu_ps (dst + i, _mm_min_ps (_mm_max_ps (_mm_loadu_ps (x + i), vlo), vhi));
            for (; i < n; ++i)
                _mm_store_ss (dst + i, _mm_min_ss (_mm_max_ss (_mm_load_ss (x + i), vlo), vhi));
        }
        // This path returns early and moves both pointers itself, so that the next call carries on
        // after this run.
        in[0] = x + n;
        out[0] = dst + n;
        return;
    }
#endif
    if (lo < hi)
        // clamp's values when lower is below upper, as a max and a min (NaN takes lower)
        mox::mapByKind (outputs[0], out[0], in[0], stride, n, [lo, hi] (float x) {
            const float t = x > lo ? x : lo;
            return t < hi ? t : hi;
        });
    else
        mox::mapByKind (outputs[0], out[0], in[0], stride, n, [lo, hi] (float x) { return clamp (x, lo, hi); });
}

void UGBounds::tick() noexcept
{
    *out[0]++ = clamp (*in[0], lower, upper) + mox::kDenormalGuard;
    in[0] += stride;
}

bool UGBounds::handleEvent (const EngineEvent& e, Chain&)
{
    // The bounds arrive separately and their order is not checked. While lower exceeds upper,
    // clamp() gives lower for x up to lower and upper for anything above it.
    if (e.type == EngineEventType::SetUpperBound)
        upper = e.floatValue;
    else if (e.type == EngineEventType::SetLowerBound)
        lower = e.floatValue;
    else
        return false;
    return true;
}

//==============================================================================
float UGWrap::wrap (float x, float m) noexcept
{
    // Leaves before the division, which has no usable quotient for a modulus of 0.
    if (m == 0.0f)
        return x;
    // truncf is defined for every quotient, also NaN and those beyond the int range
    const float q = std::trunc (x / m);
    // With m = 1, 2.75 leaves 0.75, and -0.25 leaves -0.25, which the next step lifts to 0.75. An
    // input of -1 leaves 0 and ends at 1, so the upper end can be reached from the negative side.
    float r = x - q * m;
    // Written as a negated test so that a NaN product enters the branch too.
    if (! (x * m >= 0.0f))
        r += m;
    return r;
}

bool UGWrap::prepare()
{
    const auto& x = inputs[0];
    stride = strideOf (x);
    // The flags pass through unchanged because wrap() maps 0 to 0 for any finite modulus.
    markOutput (outputs[0], x.zero, x.isStatic, x.live);
    return true;
}

void UGWrap::process (int n) noexcept
{
    const float m = modulus;
    mox::mapByKind (outputs[0], out[0], in[0], stride, n, [m] (float x) { return wrap (x, m); });
}

void UGWrap::tick() noexcept
{
    *out[0]++ = wrap (*in[0], modulus);
    in[0] += stride;
}

bool UGWrap::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    modulus = e.floatValue;
    return true;
}

//==============================================================================
bool UGLinearCrossfade::prepare()
{
    const auto& a = inputs[0];
    const auto& b = inputs[1];
    const auto& p = inputs[2];
    for (int i = 0; i < 3; ++i)
        strides[i] = strideOf (inputs[i]);

    // Zero depends on A and B alone, since (0 - 0) x p + 0 is 0 at any position. The output is not
    // marked static even if the three inputs are, so process() writes n values.
    markOutput (outputs[0], a.zero && b.zero, false, a.live || b.live || p.live);
    return true;
}

void UGLinearCrossfade::process (int n) noexcept
{
    if (outputs[0].zero)
    {
        // A zero output holds one value, so the pointer moves by one and not by n.
        ++out[0];
        return;
    }

    // References, so that the steps below move the unit's own input pointers.
    const float*& a = in[0];
    const float*& b = in[1];
    const float*& pos = in[2];
    const int sa = strides[0], sb = strides[1], sp = strides[2];

    // A moving position needs its own gain per sample. With A = 1, B = 3, position 0.25 and offset
    // 0.5, p is 0.75 and the result 2 x 0.75 + 1 = 2.5.
    if (sp != 0)
    {
        float* dst = out[0];
        for (int i = 0; i < n; ++i, a += sa, b += sb, pos += sp)
        {
            const float p = mox::clamp01 (*pos + offset);
            dst[i] = (*b - *a) * p + *a;
        }
        out[0] += n;
        return;
    }

    const float p = mox::clamp01 (*pos + offset);
    // A held position gives one p for the run, so the formula can shrink: to p x B when A is zero,
    // to (1 - p) x A when B is zero, and to a plain copy at either end.
    if (inputs[0].zero)
        mox::mapStrided (out[0], b, sb, n, [p] (float y) { return p * y; });
    else if (inputs[1].zero)
    {
        const float q = 1.0f - p;
        mox::mapStrided (out[0], a, sa, n, [q] (float x) { return q * x; });
    }
    else if (mox::approxZero (p))
        copyOrFill (out[0], a, sa, n);
    else if (mox::approxZero (p - 1.0f))
        copyOrFill (out[0], b, sb, n);
    else
        mox::mapStrided (out[0], a, sa, b, sb, n, [p] (float x, float y) { return (y - x) * p + x; });
}

bool UGLinearCrossfade::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    offset = e.floatValue;
    return true;
}

//==============================================================================
bool UGSelectIn::prepare()
{
    const auto& a = inputs[0];
    const auto& b = inputs[1];
    const auto& s = inputs[2];
    for (int i = 0; i < 3; ++i)
        strides[i] = strideOf (inputs[i]);
    // A source chain id of 0 means that B has no source; the operand then takes its place in the
    // flags and in process().
    useOperand = inputs[1].sourceChainId == 0;

    const bool bZero = useOperand ? mox::approxZero (operand) : b.zero;
    const bool bStatic = useOperand || b.isStatic;
    // Zero needs both choices to be zero, as the selector may pick either. Static needs a static
    // selector as well: two constants under a moving selector still make a stream.
    markOutput (outputs[0], a.zero && bZero, a.isStatic && bStatic && s.isStatic, a.live);
    return true;
}

void UGSelectIn::process (int n) noexcept
{
    const float*& a = in[0];
    const float*& b = in[1];
    const float*& s = in[2];

    // A NaN selector fails the < 0.5 test and picks B, as does exactly 0.5.
    if (mox::writeZeroOrStatic (outputs[0], out[0], [&] { return *s < 0.5f ? *a : (useOperand ? operand : *b); }))
        return;

    float* dst = out[0];
    if (strides[2] != 0)
    {
        const int sa = strides[0], sb = strides[1];
        // A and B both advance at every sample, chosen or not, which keeps them in step with the
        // selector.
        for (int i = 0; i < n; ++i, a += sa, b += sb, ++s)
            dst[i] = *s < 0.5f ? *a : (useOperand ? operand : *b);
        out[0] += n;
        return;
    }

    // A held selector settles the choice for the whole run, leaving one copy or fill.
    if (*s < 0.5f)
        copyOrFill (out[0], a, strides[0], n);
    else if (! useOperand)
        copyOrFill (out[0], b, strides[1], n);
    else
    {
        mox::blockFill (dst, operand, n);
        out[0] += n;
    }
}

bool UGSelectIn::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    operand = e.floatValue;
    return true;
}

//==============================================================================
template <int Op>
bool UGCompare::holds (float a, float b) noexcept
{
    // Ops 3 and 5 are negated so that NaN makes them true, while 1, 2 and 4 are false for it. The
    // tolerance applies to ops 0 and 1 alone: for a = 0 and b = 5e-7 both 0 and 2 hold.
    if constexpr (Op == 1) return std::fabs (a - b) > 1.0e-6f;
    else if constexpr (Op == 2) return a < b;
    else if constexpr (Op == 3) return ! (a <= b);
    else if constexpr (Op == 4) return a <= b;
    else if constexpr (Op == 5) return ! (a < b);
    else return ! (std::fabs (a - b) > 1.0e-6f); // NaN counts as equal
}

bool UGCompare::test (int op, float a, float b) noexcept
{
    // Turns a run-time operator into the same templates the kernels use, so both give the same
    // answer.
    switch (op)
    {
        case 1: return holds<1> (a, b);
        case 2: return holds<2> (a, b);
        case 3: return holds<3> (a, b);
        case 4: return holds<4> (a, b);
        case 5: return holds<5> (a, b);
        default: return holds<0> (a, b);
    }
}

template <int Op, bool UseOperand>
void UGCompare::staticKernel (int) noexcept
{
    const float b = UseOperand ? operand : in[1][0];
    *out[0]++ = holds<Op> (in[0][0], b) ? 1.0f : 0.0f;
}

template <int Op, bool UseOperand>
void UGCompare::streamKernel (int n) noexcept
{
    if constexpr (UseOperand)
    {
        const float d = operand;
        mox::mapStrided (out[0], in[0], strideA, n, [d] (float a) { return holds<Op> (a, d) ? 1.0f : 0.0f; });
    }
    else
        mox::mapStrided (out[0], in[0], strideA, in[1], strideB, n, [] (float a, float b) { return holds<Op> (a, b) ? 1.0f : 0.0f; });
}

// The first index is static (0) or stream (1), the second input B (0) or operand (1), as prepare()
// looks them up.
#define MOX_COMPARE_KERNELS(op)                                                                    \
    { { &UGCompare::staticKernel<op, false>, &UGCompare::staticKernel<op, true> },                  \
      { &UGCompare::streamKernel<op, false>, &UGCompare::streamKernel<op, true> } }

const UGCompare::Kernel UGCompare::kernels[6][2][2] = {
    MOX_COMPARE_KERNELS (0), MOX_COMPARE_KERNELS (1), MOX_COMPARE_KERNELS (2),
    MOX_COMPARE_KERNELS (3), MOX_COMPARE_KERNELS (4), MOX_COMPARE_KERNELS (5)
};
#undef MOX_COMPARE_KERNELS

bool UGCompare::prepare()
{
    const auto& a = inputs[0];
    const auto& b = inputs[1];
    const bool useOperand = b.sourceChainId == 0;
    strideA = strideOf (a);
    strideB = strideOf (b);

    const bool isStatic = a.isStatic && (useOperand || b.isStatic);
    // Zero is not claimed even for zero inputs, since two equal zeros give 1.0 under op 0.
    markOutput (outputs[0], false, isStatic, a.live || b.live);

    // Keeps the row inside the table. The kernel pointer is null until this runs, so process()
    // must not be called earlier.
    const int opIndex = (op >= 1 && op <= 5) ? op : 0;
    kernel = kernels[opIndex][isStatic ? 0 : 1][useOperand ? 1 : 0];
    return true;
}

bool UGCompare::handleEvent (const EngineEvent& e, Chain&)
{
    // A new operator waits for prepare() to pick its kernel, but a new operand is read by the next
    // process() call.
    if (e.type == EngineEventType::SetCompareOp)
        op = e.intValue;
    else if (e.type == EngineEventType::SetValue)
        operand = e.floatValue;
    else
        return false;
    return true;
}
