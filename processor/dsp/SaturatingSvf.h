#pragma once
// One channel of the stereo filter: a two-pole state-variable core, saturating damping, a type morph.

class Tuner;

/** One channel of the filter. */
class SaturatingSvf
{
public:
    SaturatingSvf() = default;

    void setSampleRate (float sr) noexcept;
    /** Clears the state; the type stays and a running morph jumps to its target. */
    void reset() noexcept;
    /** 0 low-pass, 2 band-pass, 1 high-pass; other values are ignored. */
    void setType (int type) noexcept;
    void setTuner (const Tuner* t) noexcept { tuner = t; }

    /** Coefficient for a cutoff pitch value; recomputed only when it moved. */
    float coefficient (float cutoff) noexcept;
    /** One sample with the given new coefficient. */
    float step (float x, float resonance, float gNew) noexcept;

    /** Both channels over n samples. They share the coefficient, the resonance and the morph, so
        the terms that do not depend on a channel's state are computed once per sample, and once
        per block when the cutoff and the resonance are static. The results are step()'s up to
        rounding: the solve is arranged so that only v -> damping term -> next v is serial. The
        coefficients, their updates and the morph are step()'s exactly. */
    static void runStereo (SaturatingSvf& left, SaturatingSvf& right, const float* const* in, const int* stride,
                           float* outLeft, float* outRight, int n) noexcept;

    /** runStereo() for count filters at once (count >= 1): filters holds each one's left and
        right channel, in, stride, outs each one's inputs, their strides and its two outputs. Two
        filters share the four lanes and up to three such pairs run side by side, so the serial
        steps of one overlap those of the others. Where AVX is used, three to eight voices share
        eight lanes instead. The results are runStereo()'s exactly. */
    static void runGroup (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                          float* const* outs, int count, int n) noexcept;

    float getMix() const noexcept { return mix; }
    bool isFading() const noexcept { return fading; }
    float getCoefficient() const noexcept { return g; }
    int getCoefficientUpdates() const noexcept { return coefficientUpdates; }

private:
    static constexpr int kCoefficientRun = 64;

    /** The coefficient for a frequency in Hz. */
    inline float coefficientFor (float frequency) const noexcept;
    /** coefficient() for n >= 1 cutoff values in a row (stride 0 or 1), with m = 1 / (g^2 + 1) of each. */
    void coefficients (const float* cut, int stride, int n, float* g, float* m) noexcept;
    /** Advances the morph by one sample; the mix to use. */
    float nextMix() noexcept;
    /** runGroup() on four-lane vectors: quads of three or four voices and pairs of the rest. */
    static void runUnits (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                          float* const* outs, int count, int n) noexcept;
    /** runGroup() for 3 to 8 voices on eight-lane vectors (AVX). */
    static void runOctet (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                          float* const* outs, int count, int n) noexcept;

    float hp = 0.0f, lp = 0.0f, bp = 0.0f;
    float g = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;
    // Denormal guard added to the integrators; its sign alternates so it adds no offset that the
    // integrators would build up.
    float guard = 1.0e-8f;
    int selected = 0; // 0 lp, 1 bp, 2 hp
    float sampleRate = 44100.0f;
    float piOverRate = 3.14159265f / 44100.0f;
    const Tuner* tuner = nullptr;
    float lastCutoff = -100.0f;
    float lastCoefficient = 0.0f;
    float fadeStep = 0.0025f;
    bool fading = false;
    float mix = 0.0f;
    float mixTarget = 0.0f;
    float mixStep = 0.0f;
    int coefficientUpdates = 0;
};

inline float SaturatingSvf::nextMix() noexcept
{
    mix += mixStep;
    if ((mixStep > 0.0f && mix >= mixTarget) || (mixStep <= 0.0f && mix <= mixTarget))
    {
        mix = mixTarget;
        fading = false;
        mixStep = 0.0f;
    }
    return mix;
}
