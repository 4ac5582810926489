#include "engine/module/mox_ug_arith.h"

#include "engine/mox_utils.h"

namespace
{
inline bool nearOne (float x) noexcept { return std::fabs (x - 1.0f) <= 1.0e-6f; }
/** A divisor that must not divide: |x| <= 1e-6, or NaN. */
inline bool zeroDivisor (float x) noexcept { return ! (std::fabs (x) > 1.0e-6f); }

inline void copySamples (float*& dst, const float*& src, int stride, int n) noexcept
{
    if (stride == 0)
        mox::blockFill (dst, *src, n);
    else
    {
        mox::blockCopy (dst, src, sizeof (float) * (size_t) n);
        src += n;
    }
    dst += n;
}

/** Sets the zero, static or stream flag of an output. */
inline void markKind (ModuleOutput& o, bool zero, bool isStatic) noexcept
{
    if (zero) o.markZero();
    else if (isStatic) o.markStatic();
    else o.markStream();
}
} // namespace

//==============================================================================
bool UG2Add::prepare()
{
    takeStrides();
    const auto& a = inputs[0];
    const auto& b = inputs[1];
    auto& o = outputs[0];

    if (connected (1))
    {
        markKind (o, a.zero && b.zero, a.isStatic && b.isStatic);
        if (a.live || b.live) o.markLive();
        block = o.zero ? &UG2Add::zeroBlock : o.isStatic ? &UG2Add::staticBoth : &UG2Add::streamBoth;
        sample = o.zero ? &UG2Add::zeroSample : &UG2Add::sampleBoth;
    }
    else
    {
        markKind (o, a.zero && mox::approxZero (operand), a.isStatic);
        if (a.live) o.markLive();
        block = o.zero ? &UG2Add::zeroBlock : o.isStatic ? &UG2Add::staticOperand : &UG2Add::streamOperand;
        sample = o.zero ? &UG2Add::zeroSample : &UG2Add::sampleOperand;
    }
    return true;
}

void UG2Add::staticBoth (int) noexcept { *out[0]++ = in[0][0] + in[1][0]; }

void UG2Add::streamBoth (int n) noexcept
{
    if (inputs[0].zero)
        copySamples (out[0], in[1], strideB, n);
    else if (inputs[1].zero)
        copySamples (out[0], in[0], strideA, n);
    else
    {
        float* o = out[0];
        const float* a = in[0];
        const float* b = in[1];
        for (int i = 0; i < n; ++i, a += strideA, b += strideB)
            o[i] = *a + *b;
        out[0] += n;
        in[0] = a;
        in[1] = b;
    }
}

void UG2Add::sampleBoth() noexcept
{
    *out[0]++ = *in[0] + *in[1] + mox::kDenormalGuard;
    in[0] += strideA;
    in[1] += strideB;
}

void UG2Add::staticOperand (int) noexcept { *out[0]++ = in[0][0] + operand; }

void UG2Add::streamOperand (int n) noexcept
{
    float* o = out[0];
    const float* a = in[0];
    const float d = operand;
    for (int i = 0; i < n; ++i, a += strideA)
        o[i] = *a + d;
    out[0] += n;
    in[0] = a;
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
    auto& o = outputs[0];

    if (! connected (0))
    {
        markKind (o, b.zero && mox::approxZero (operand), b.isStatic);
        if (b.live) o.markLive();
        block = o.zero ? &UG2Subtract::zeroBlock : o.isStatic ? &UG2Subtract::staticOperandA : &UG2Subtract::streamOperandA;
        sample = o.zero ? &UG2Subtract::zeroSample : &UG2Subtract::sampleOperandA;
    }
    else if (! connected (1))
    {
        markKind (o, a.zero && mox::approxZero (operand), a.isStatic);
        if (a.live) o.markLive();
        block = o.zero ? &UG2Subtract::zeroBlock : o.isStatic ? &UG2Subtract::staticOperandB : &UG2Subtract::streamOperandB;
        sample = o.zero ? &UG2Subtract::zeroSample : &UG2Subtract::sampleOperandB;
    }
    else
    {
        markKind (o, a.zero && b.zero, a.isStatic && b.isStatic);
        if (a.live || b.live) o.markLive();
        block = o.zero ? &UG2Subtract::zeroBlock : o.isStatic ? &UG2Subtract::staticBoth : &UG2Subtract::streamBoth;
        sample = o.zero ? &UG2Subtract::zeroSample : &UG2Subtract::sampleBoth;
    }
    return true;
}

void UG2Subtract::staticBoth (int) noexcept { *out[0]++ = in[0][0] - in[1][0]; }

void UG2Subtract::streamBoth (int n) noexcept
{
    float* o = out[0];
    const float* a = in[0];
    const float* b = in[1];
    for (int i = 0; i < n; ++i, a += strideA, b += strideB)
        o[i] = *a - *b;
    out[0] += n;
    in[0] = a;
    in[1] = b;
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
    float* o = out[0];
    const float* b = in[1];
    const float d = operand;
    for (int i = 0; i < n; ++i, b += strideB)
        o[i] = d - *b;
    out[0] += n;
    in[1] = b;
}

void UG2Subtract::sampleOperandA() noexcept
{
    *out[0]++ = operand - *in[1] + mox::kDenormalGuard;
    in[1] += strideB;
}

void UG2Subtract::staticOperandB (int) noexcept { *out[0]++ = in[0][0] - operand; }

void UG2Subtract::streamOperandB (int n) noexcept
{
    if (mox::approxZero (operand))
    {
        copySamples (out[0], in[0], strideA, n);
        return;
    }
    float* o = out[0];
    const float* a = in[0];
    const float d = operand;
    for (int i = 0; i < n; ++i, a += strideA)
        o[i] = *a - d;
    out[0] += n;
    in[0] = a;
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
    auto& o = outputs[0];

    if (connected (1))
    {
        markKind (o, a.zero || b.zero, a.isStatic && b.isStatic);
        if (! o.isStatic && (a.live || b.live)) o.markLive();
        block = o.zero ? &UG2Multiply::zeroBlock : o.isStatic ? &UG2Multiply::staticBoth : &UG2Multiply::streamBoth;
        sample = o.zero ? &UG2Multiply::zeroSample : &UG2Multiply::sampleBoth;
    }
    else
    {
        markKind (o, a.zero || mox::approxZero (operand), a.isStatic);
        if (a.live && ! mox::approxZero (operand)) o.markLive();
        block = o.zero ? &UG2Multiply::zeroBlock : o.isStatic ? &UG2Multiply::staticOperand : &UG2Multiply::streamOperand;
        sample = o.zero ? &UG2Multiply::zeroSample : &UG2Multiply::sampleOperand;
    }
    return true;
}

void UG2Multiply::staticBoth (int) noexcept { *out[0]++ = in[0][0] * in[1][0]; }

void UG2Multiply::streamBoth (int n) noexcept
{
    float* o = out[0];
    if (strideA == 0)
    {
        const float d = in[0][0];
        if (nearOne (d))
            copySamples (out[0], in[1], strideB, n);
        else
        {
            const float* b = in[1];
            for (int i = 0; i < n; ++i, b += strideB)
                o[i] = *b * d;
            in[1] = b;
            out[0] += n;
        }
    }
    else if (strideB == 0)
    {
        const float d = in[1][0];
        if (nearOne (d))
            copySamples (out[0], in[0], strideA, n);
        else
        {
            const float* a = in[0];
            for (int i = 0; i < n; ++i)
                o[i] = a[i] * d;
            in[0] += n;
            out[0] += n;
        }
    }
    else
    {
        const float* a = in[0];
        const float* b = in[1];
        for (int i = 0; i < n; ++i)
            o[i] = a[i] * b[i];
        in[0] += n;
        in[1] += n;
        out[0] += n;
    }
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
    if (nearOne (operand))
    {
        copySamples (out[0], in[0], strideA, n);
        return;
    }
    float* o = out[0];
    const float* a = in[0];
    const float d = operand;
    for (int i = 0; i < n; ++i, a += strideA)
        o[i] = *a * d;
    out[0] += n;
    in[0] = a;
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
    auto& o = outputs[0];

    if (! connected (0))
    {
        markKind (o, b.zero, b.isStatic);
        if (b.live) o.markLive();
        block = o.zero ? &UG2Divide::zeroBlock : o.isStatic ? &UG2Divide::staticOperandA : &UG2Divide::streamOperandA;
        sample = o.zero ? &UG2Divide::zeroSample : &UG2Divide::sampleOperandA;
    }
    else if (! connected (1))
    {
        markKind (o, zeroDivisor (operand) || a.zero, a.isStatic);
        if (a.live) o.markLive();
        block = o.zero ? &UG2Divide::zeroBlock : o.isStatic ? &UG2Divide::staticOperandB : &UG2Divide::streamOperandB;
        sample = o.zero ? &UG2Divide::zeroSample : &UG2Divide::sampleOperandB;
    }
    else
    {
        markKind (o, b.zero || a.zero, a.isStatic && b.isStatic);
        if (a.live || b.live) o.markLive();
        block = o.zero ? &UG2Divide::zeroBlock : o.isStatic ? &UG2Divide::staticBoth : &UG2Divide::streamBoth;
        sample = o.zero ? &UG2Divide::zeroSample : &UG2Divide::sampleBoth;
    }
    return true;
}

void UG2Divide::staticBoth (int) noexcept
{
    const float b = in[1][0];
    *out[0]++ = zeroDivisor (b) ? 0.0f : in[0][0] / b;
}

void UG2Divide::streamBoth (int n) noexcept
{
    float* o = out[0];
    const float* a = in[0];
    const float* b = in[1];
    for (int i = 0; i < n; ++i, a += strideA, b += strideB)
        o[i] = zeroDivisor (*b) ? *a * 0.0f * *b : *a / *b;
    out[0] += n;
    in[0] = a;
    in[1] = b;
}

void UG2Divide::sampleBoth() noexcept
{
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
    float* o = out[0];
    const float* b = in[1];
    const float d = operand;
    for (int i = 0; i < n; ++i, b += strideB)
        o[i] = zeroDivisor (*b) ? *b * 0.0f : d / *b;
    out[0] += n;
    in[1] = b;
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
    float* o = out[0];
    const float* a = in[0];
    const float d = operand;
    for (int i = 0; i < n; ++i, a += strideA)
        o[i] = *a / d;
    out[0] += n;
    in[0] = a;
}

void UG2Divide::sampleOperandB() noexcept
{
    *out[0]++ = *in[0] / operand + mox::kDenormalGuard;
    in[0] += strideA;
}

//==============================================================================
bool UG4Add::prepare()
{
    bool allZero = true, allStatic = true, live = false;
    for (int i = 0; i < 4; ++i)
    {
        const auto& x = inputs[i];
        strides[i] = x.isStatic ? 0 : 1;
        allZero = allZero && x.zero;
        allStatic = allStatic && x.isStatic;
        live = live || x.live;
    }
    markKind (outputs[0], allZero, allStatic);
    if (live)
        outputs[0].markLive();
    return true;
}

void UG4Add::process (int n) noexcept
{
    const auto& o = outputs[0];
    if (o.zero)
    {
        ++out[0];
        return;
    }
    if (o.isStatic)
    {
        *out[0]++ = in[0][0] + in[1][0] + in[2][0] + in[3][0];
        return;
    }

    // static inputs have stride 0 and are read at their first value throughout
    const float* a = in[0];
    const float* b = in[1];
    const float* c = in[2];
    const float* d = in[3];
    float* dst = out[0];
    for (int i = 0; i < n; ++i)
    {
        dst[i] = *a + *b + *c + *d;
        a += strides[0];
        b += strides[1];
        c += strides[2];
        d += strides[3];
    }
    in[0] = a;
    in[1] = b;
    in[2] = c;
    in[3] = d;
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
    count = 0;
    for (int i = 0; i < kInputs; ++i)
    {
        const auto& x = inputs[i];
        if (x.zero)
            continue;
        gathered[count++] = { in[(size_t) i], x.isStatic ? 0 : 1, i };
    }

    auto& o = outputs[0];
    if (count == 0)
        o.markZero();
    else
        o.markStream(); // never static, even when every term is
    o.markLive();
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
    float* dst = out[0];
    const Gathered& first = gathered[0];
    if (first.stride == 0)
        mox::blockFill (dst, *first.position, n);
    else
        mox::blockCopy (dst, first.position, sizeof (float) * (size_t) n);

    for (int k = 1; k < count; ++k)
    {
        const Gathered& g = gathered[k];
        if (g.stride == 0)
        {
            const float v = *g.position;
            for (int i = 0; i < n; ++i)
                dst[i] += v;
        }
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
        const float*& p = in[(size_t) gathered[k].input];
        sum = k == 0 ? *p : sum + *p;
        p += gathered[k].stride;
    }
    *out[0]++ = sum;
}
