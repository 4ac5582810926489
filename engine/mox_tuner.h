#pragma once
// Pitch to frequency and transposition to ratio. Pitch 1.0 spans 64 semitones; pitch 0 is MIDI note 64.

class Tuner
{
public:
    virtual ~Tuner() = default;
    virtual float pitchToFrequency (float pitch) const noexcept = 0;
    virtual float transposeToRatio (float transpose) const noexcept = 0;

    /** 2^e from a cubic polynomial; its constants fix the exact values of the tuners. */
    static float fastPow2 (float e) noexcept;

protected:
    Tuner() = default;
};

/** 440 Hz at MIDI note 69. */
class Tuner_Standard : public Tuner
{
public:
    float pitchToFrequency (float pitch) const noexcept override;
    float transposeToRatio (float transpose) const noexcept override;
};

/** One octave above Tuner_Standard: 440 Hz at MIDI note 57. */
class Tuner_Standard_C5 : public Tuner_Standard
{
public:
    float pitchToFrequency (float pitch) const noexcept override;
};
