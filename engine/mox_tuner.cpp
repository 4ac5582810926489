#include "engine/mox_tuner.h"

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
