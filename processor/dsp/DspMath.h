#pragma once
// Small numeric helpers of the product's DSP code.

#include "engine/mox_tuner.h"

#include <cmath>

namespace dsp
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 6.28318530717958647692f;

/** 2^x from the engine's shared cubic approximation. */
inline float fastExp2 (float x) noexcept { return Tuner::fastPow2 (x); }

/** Read speed for a transposition in cents, limited to 0.5 .. 2. */
inline float clampRate (float cents) noexcept
{
    const float r = fastExp2 (cents / 1200.0f);
    if (! (r > 0.5f)) return 0.5f;
    if (r >= 2.0f) return 2.0f;
    return r;
}

/** How far pos lies behind the sample newest on a circular line of length samples: newest - pos,
    a lap added where pos lies ahead of newest. */
inline double distanceBehind (int newest, double pos, int length) noexcept
{
    double back = (double) newest - pos;
    if (back < 0.0)
        back += length;
    return back;
}

/** x wrapped into [0, length) for a negative x; positions at or past length are left alone. */
inline float wrapBelowZero (float x, float length) noexcept
{
    if (x >= 0.0f || length <= 0.0f)
        return x;
    if (x > -length)
        return x + length;
    const float r = x - (float) (int) (x / length) * length + length;
    return r >= length ? r - length : r;
}
} // namespace dsp
