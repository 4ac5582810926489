#include "rulp/pitch/rulp_PitchDetector.h"

#include "engine/mox_utils.h"

#include <cmath>
#include <cstring>

PitchDetector::PitchDetector()
{
    frame = static_cast<float*> (mox::alignedAlloc (sizeof (float) * (size_t) frameSize));
    if (frame != nullptr)
        std::memset (frame, 0, sizeof (float) * (size_t) frameSize);
}

PitchDetector::~PitchDetector() { mox::alignedFree (frame); }

void PitchDetector::reset() noexcept
{
    if (! frameClear && frame != nullptr)
        std::memset (frame, 0, sizeof (float) * (size_t) frameSize);
    frameClear = true;
}

float PitchDetector::detect (const float* block) noexcept
{
    if (frame == nullptr || block == nullptr)
        return 0.0f;

    bool voiced = false;
    for (int i = 0; i < kBlockSize; ++i)
        if (! (block[i] >= -silenceThreshold && block[i] <= silenceThreshold))
        {
            voiced = true;
            break;
        }

    if (! voiced)
    {
        reset();
        return 0.0f;
    }

    frameClear = false;
    const int slide = hopSize < kBlockSize ? hopSize : kBlockSize;
    std::memmove (frame, frame + slide, sizeof (float) * (size_t) (frameSize - slide));
    std::memcpy (frame + frameSize - slide, block, sizeof (float) * (size_t) slide);

    const float e = estimatePeriod();
    return e > 0.0f ? e : 0.0f;
}

float PitchDetector::refineOffset (float A, float B, float C, float lag, float parabolic) noexcept
{
    // The difference function of a periodic signal dips like 1 - cos (w (tau - T)) around its
    // period T, with w = 2 pi / T. Fitting that curve instead of a parabola removes the bias that
    // a parabola has for short periods; for long periods both agree.
    const double period = (double) lag + parabolic;
    if (period < 2.0)
        return parabolic;
    const double w = 6.283185307179586 / period;
    const double num = ((double) A - (double) C) * (1.0 - std::cos (w));
    const double den = ((double) A + (double) C - 2.0 * (double) B) * std::sin (w);
    if (! (std::fabs (den) > 0.0))
        return parabolic;
    const double offset = std::atan (num / den) / w;
    if (! std::isfinite (offset) || offset < -1.0 || offset > 1.0)
        return parabolic;
    return (float) offset;
}

float PitchDetector::estimatePeriod() noexcept
{
    const int W = frameSize / 2;
    const float* x = frame;

    // Difference function and its cumulative-mean normalisation, lag by lag; the search below
    // needs lags up to tau only, so a dip that ends it early spares the longer lags. A lag whose
    // running sum is still zero (a zero-padded frame) has no defined value and is never a
    // candidate.
    float sum = 0.0f;
    float best = 1.0e8f;
    float period = 1.0f;

    for (int tau = 1; tau < W; ++tau)
    {
        const float* y = x + tau;
        float a0 = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        for (int i = 0; i < W; i += 4)
        {
            const float d0 = x[i] - y[i];
            const float d1 = x[i + 1] - y[i + 1];
            const float d2 = x[i + 2] - y[i + 2];
            const float d3 = x[i + 3] - y[i + 3];
            a0 += d0 * d0;
            a1 += d1 * d1;
            a2 += d2 * d2;
            a3 += d3 * d3;
        }
        const float d = (a0 + a1) + (a2 + a3);
        diff[tau] = d;
        sum += d;
        valid[tau] = sum > 0.0f && std::isfinite (sum);
        norm[tau] = valid[tau] ? d / (sum / (float) tau) : 0.0f;

        if (tau < 3 || ! (valid[tau - 2] && valid[tau - 1] && valid[tau]))
            continue;

        const float a = norm[tau - 2], b = norm[tau - 1], c = norm[tau];
        if (! (b <= a && b <= c))
            continue;

        float m = b;
        const float curv = a - 2.0f * b + c;
        if (! (a == b && b == c) && std::fabs (curv) > 1.0e-20f)
        {
            m = (6.0f * b - a + 3.0f * c - 4.0f * (b - c) * (b - c) / curv) / 8.0f;
            if (! std::isfinite (m))
                m = b;
        }

        if (m < best)
        {
            best = m;
            const float A = diff[tau - 2], B = diff[tau - 1], C = diff[tau];
            float offset = 0.0f;
            const float den = 2.0f * (A + C - 2.0f * B);
            if (! (A == B && B == C) && std::fabs (den) > 1.0e-30f)
            {
                offset = (A - C) / den;
                if (! std::isfinite (offset)) offset = 0.0f;
                if (offset < -1.0f) offset = -1.0f;
                if (offset > 1.0f) offset = 1.0f;
                offset = refineOffset (A, B, C, (float) (tau - 1), offset);
            }
            period = (float) (tau - 1) + offset;
            if (m < 0.125f)
                return sampleRate / period;
        }
    }

    if (period > 1.0f && best < 0.4f)
        return sampleRate / period;
    return 0.0f;
}
