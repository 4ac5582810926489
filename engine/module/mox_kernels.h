#pragma once
/*  Small pieces shared by the unit generators: output kinds from input kinds, read strides and
    strided loops. Everything is inline; the loops test no kind per sample, so a unit still picks
    its case once per sub-block and calls the loop for exactly that case.
*/

#include "engine/flow/mox_inputmanager.h"
#include "engine/flow/mox_outputmanager.h"
#include "engine/mox_utils.h"

namespace mox
{
/** Read stride of an input: 1 for a stream, 0 for a static or zero value. */
inline int strideOf (const ModuleInput& x) noexcept { return x.isStatic ? 0 : 1; }

/** Sets the zero, static or stream flag of an output. */
inline void markKind (ModuleOutput& o, bool zero, bool isStatic) noexcept
{
    if (zero) o.markZero();
    else if (isStatic) o.markStatic();
    else o.markStream();
}

/** Sets the kind of an output, then marks it live when live is set. */
inline void markOutput (ModuleOutput& o, bool zero, bool isStatic, bool live) noexcept
{
    markKind (o, zero, isStatic);
    if (live)
        o.markLive();
}

/** A zero output, or a stream that is live when live is set. */
inline void markStreamOrZero (ModuleOutput& o, bool zero, bool live) noexcept
{
    if (zero)
        o.markZero();
    else
    {
        o.markStream();
        if (live)
            o.markLive();
    }
}

/** Copies a stream or repeats a static value n times; advances both cursors. */
inline void copyOrFill (float*& dst, const float*& src, int stride, int n) noexcept
{
    if (stride == 0)
        blockFill (dst, *src, n);
    else
    {
        blockCopy (dst, src, sizeof (float) * (size_t) n);
        src += n;
    }
    dst += n;
}

/** dst[i] = f (x) over n samples, x read with its stride; advances both cursors. */
template <typename F>
inline void mapStrided (float*& dst, const float*& x, int stride, int n, F f) noexcept
{
    float* o = dst;
    const float* a = x;
    if (stride == 1)
    {
        // unit stride: a plain loop the compiler can vectorise (the same operation per sample)
        for (int i = 0; i < n; ++i)
            o[i] = f (a[i]);
        a += n;
    }
    else
        for (int i = 0; i < n; ++i, a += stride)
            o[i] = f (*a);
    x = a;
    dst += n;
}

/** dst[i] = f (a, b) over n samples, each input read with its stride; advances every cursor. */
template <typename F>
inline void mapStrided (float*& dst, const float*& x, int strideX, const float*& y, int strideY, int n, F f) noexcept
{
    float* o = dst;
    const float* a = x;
    const float* b = y;
    if (strideX == 1 && strideY == 1)
    {
        for (int i = 0; i < n; ++i)
            o[i] = f (a[i], b[i]);
        a += n;
        b += n;
    }
    else if (strideX == 1 && strideY == 0)
    {
        const float v = *b;
        for (int i = 0; i < n; ++i)
            o[i] = f (a[i], v);
        a += n;
    }
    else if (strideX == 0 && strideY == 1)
    {
        const float v = *a;
        for (int i = 0; i < n; ++i)
            o[i] = f (v, b[i]);
        b += n;
    }
    else
        for (int i = 0; i < n; ++i, a += strideX, b += strideY)
            o[i] = f (*a, *b);
    x = a;
    y = b;
    dst += n;
}

/** A zero output advances past its one value and a static one writes value(): true for both;
    false for a stream, which the caller renders. */
template <typename Value>
inline bool writeZeroOrStatic (const ModuleOutput& kind, float*& dst, Value value) noexcept
{
    if (kind.zero)
    {
        ++dst;
        return true;
    }
    if (kind.isStatic)
    {
        *dst++ = value();
        return true;
    }
    return false;
}

/** One input through f: nothing for a zero output, one value for a static one, else a strided run. */
template <typename F>
inline void mapByKind (const ModuleOutput& kind, float*& dst, const float*& x, int stride, int n, F f) noexcept
{
    if (! writeZeroOrStatic (kind, dst, [&] { return f (x[0]); }))
        mapStrided (dst, x, stride, n, f);
}
} // namespace mox
