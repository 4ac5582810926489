#pragma once
// Pitch to frequency and transposition to ratio. Pitch 1.0 spans 64 semitones; pitch 0 is MIDI note 64.

#include <cstdint>
#include <cstring>

class Tuner
{
public:
    virtual ~Tuner() = default;
    virtual float pitchToFrequency (float pitch) const noexcept = 0;
    virtual float transposeToRatio (float transpose) const noexcept = 0;
    /** pitchToFrequency over n values: one call for a run, same values. */
    virtual void pitchesToFrequencies (const float* pitch, float* frequency, int n) const noexcept
    {
        for (int i = 0; i < n; ++i)
            frequency[i] = pitchToFrequency (pitch[i]);
    }

    /** 2^e from a cubic polynomial; its constants fix the exact values of the tuners. Inline:
        the filters and pitch units call it per sample. */
    static float fastPow2 (float e) noexcept
    {
        // keeps the exponent field in range; NaN counts as very low
        e = e > -120.0f ? e : -120.0f;
        e = e < 100.0f ? e : 100.0f;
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

protected:
    Tuner() = default;
};

/** 440 Hz at MIDI note 69. */
class Tuner_Standard : public Tuner
{
public:
    float pitchToFrequency (float pitch) const noexcept override;
    float transposeToRatio (float transpose) const noexcept override;
    void pitchesToFrequencies (const float* pitch, float* frequency, int n) const noexcept override;
};

/** One octave above Tuner_Standard: 440 Hz at MIDI note 57. */
class Tuner_Standard_C5 : public Tuner_Standard
{
public:
    float pitchToFrequency (float pitch) const noexcept override;
    void pitchesToFrequencies (const float* pitch, float* frequency, int n) const noexcept override;
};
