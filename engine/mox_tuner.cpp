#include "engine/mox_tuner.h"

#include <cstdint>
#include <cstring>

float Tuner::fastPow2 (float e) noexcept
{
    // keeps the exponent field in range; NaN counts as very low
    if (! (e > -120.0f)) e = -120.0f;
    if (e > 100.0f) e = 100.0f;
    // nearest integer to e - 0.5, ties to even, through the float mantissa
    const float shifted = (e - 0.5f) + 12582912.0f;
    int32_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    const int32_t i = (int32_t) ((uint32_t) bits - 0x4b400000u);
    const float f = e - (float) i;
    float q = ((0.07944023609161377f * f + 0.2244943380355835f) * f + 0.6960656642913818f) * f + 1.0f;
    int32_t qbits;
    std::memcpy (&qbits, &q, sizeof qbits);
    qbits += (int32_t) ((uint32_t) i << 23);
    std::memcpy (&q, &qbits, sizeof q);
    return q;
}

float Tuner_Standard::pitchToFrequency (float p) const noexcept
{
    return 440.0f * fastPow2 (p * 5.3333335f - 0.41666666f);
}

float Tuner_Standard::transposeToRatio (float t) const noexcept
{
    return fastPow2 (((t + 1.0f) * 64.0f - 64.0f) * 0.083333336f);
}

float Tuner_Standard_C5::pitchToFrequency (float p) const noexcept
{
    return 440.0f * fastPow2 (p * 5.3333335f + 0.5833333f);
}
