/*
 * Converts a host rate to 44100 Hz as a ratio M / L, with one kernel row per fractional position
 * between two input samples. setRates() reduces the ratio, sizes and fills the tables, and resets
 * the stream. process() then alternates between reading input until a window of 2 x taps samples
 * is complete and computing one output from it. Position, phase and the number of samples still to
 * read survive between calls, so input and output may arrive in pieces of any size.
 */
#include "processor/dsp/PolyphaseResampler.h"

#include "engine/mox_utils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dsp
{
namespace
{
int gcd (int a, int b) noexcept
{
    while (b != 0)
    {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

/** Closest fraction num/den to x with den <= maxDen. */
void approximateRatio (double x, int maxDen, int& num, int& den) noexcept
{
    double bestError = 1.0e300;
    num = den = 1;
    for (int q = 1; q <= maxDen; ++q)
    {
        const double p = std::floor (x * q + 0.5);
        if (p < 1.0)
            continue;
        const double err = std::fabs (p / q - x);
        // The strict comparison keeps the smallest denominator among equal errors, so 1/1 is not
        // replaced by 2/2.
        if (err < bestError)
        {
            bestError = err;
            num = (int) p;
            den = q;
        }
    }
}

float sinc (double u) noexcept
{
    const double a = std::fabs (u);
    if (a <= 1.0e-7)
        return 1.0f;
    const float x = (float) (3.14159265358979323846 * a);
    return std::sin (x) / x;
}
} // namespace

PolyphaseResampler::~PolyphaseResampler() { freeTables(); }

void PolyphaseResampler::freeTables() noexcept
{
    mox::alignedFree (kernel);
    mox::alignedFree (buffer);
    kernel = nullptr;
    buffer = nullptr;
}

bool PolyphaseResampler::setRates (int hostRate)
{
    freeTables();
    taps = 0;
    step = span = 1;
    blockLen = 0;
    M = L = 0;
    reset();

    if (hostRate <= 0)
        return false;

    // For 48000 this is gcd (3900, 44100) = 300, giving M = 160 and L = 147; for 88200 the
    // remainder 0 gives 44100, so 2 and 1.
    const int g = gcd (hostRate % kTargetRate, kTargetRate);
    M = hostRate / g;
    L = kTargetRate / g;

    // A rate with few common factors with 44100 would need a table of megabytes: use the
    // closest ratio whose table stays within kMaxKernelFloats.
    const double ratio = (double) hostRate / (double) kTargetRate;
    const int tapsEstimate = std::max (32, (int) std::ceil (32.0 * ratio) + 1);
    // One is taken off because the kernel has L + 1 rows. At 44101 Hz the estimate is 34 taps,
    // which allows 3854 phases, and the closest ratio becomes 1/1.
    const int maxPhases = kMaxKernelFloats / tapsEstimate - 1;
    if ((long long) (L + 1) * tapsEstimate > kMaxKernelFloats)
    {
        approximateRatio (ratio, maxPhases, M, L);
        if (M < 1) M = 1;
        if (L < 1) L = 1;
        const int h = gcd (M, L);
        M /= h;
        L /= h;
    }

    if (M > L)
    {
        taps = (int) std::ceil (32.0 * M / L);
        blockLen = (int) std::ceil (250.0 * M / L);
    }
    else
    {
        taps = 32;
        blockLen = 250;
    }

    if (! designKernel())
    {
        freeTables();
        taps = 0;
        return false;
    }

    // The window starts at blockLen - 1 at the latest and spans 2 x taps samples, so this length
    // just holds it: 273 + 70 - 1 = 342 at 48000 Hz.
    const std::uint64_t bufferLength = (std::uint64_t) blockLen + 2 * (std::uint64_t) taps - 1;
    buffer = mox::alignedAllocFloats (bufferLength);
    if (buffer == nullptr)
    {
        freeTables();
        taps = 0;
        return false;
    }
    std::memset (buffer, 0, sizeof (float) * (size_t) bufferLength);
    // Needed again now that taps is known: the earlier call set toRead to 0, and a full window
    // must be read before the first output.
    reset();
    return true;
}

bool PolyphaseResampler::designKernel()
{
    // A fraction of the input's Nyquist frequency, lowered by L / M when the rate goes down so
    // that the passband fits the output: about 0.844 at 48000 Hz.
    cutoff = L >= M ? 0.9188 : 0.9188 * L / M;

    kernel = mox::alignedAllocFloats ((std::uint64_t) (L + 1) * (std::uint64_t) taps);
    if (kernel == nullptr)
        return false;

    // Row L is included because phase 0 pairs row 0 with row L. Rows are stored reversed, so the
    // last entry belongs to the sample nearest the output position.
    for (int p = 0; p <= L; ++p)
        for (int j = 0; j < taps; ++j)
        {
            const double t = (j + (double) p / L) * cutoff;
            kernel[(size_t) p * (size_t) taps + (size_t) (taps - 1 - j)]
                = (float) cutoff * sinc (t) * sinc (t / 2.0);
        }

    step = taps * M;
    span = taps * L;
    return true;
}

void PolyphaseResampler::reset() noexcept
{
    input = nullptr;
    output = nullptr;
    inputLeft = outputLeft = 0;
    bufPos = 0;
    phaseAcc = 0;
    toRead = 2 * taps;
}

float PolyphaseResampler::rowPairSum (int p) const noexcept
{
    if (kernel == nullptr || p < 0 || p >= L)
        return 0.0f;
    const float* a = kernel + (size_t) p * (size_t) taps;
    const float* b = kernel + (size_t) (L - p) * (size_t) taps;
    float s = 0.0f;
    for (int k = 0; k < taps; ++k)
        s += a[k] + b[k];
    return s;
}

void PolyphaseResampler::process() noexcept
{
    if (! isReady())
        return;

    const int twoTaps = 2 * taps;

    while (outputLeft > 0)
    {
        if (toRead > 0)
        {
            if (inputLeft <= 0)
                return;
            buffer[bufPos + twoTaps - toRead] = *input++;
            --toRead;
            --inputLeft;
            continue;
        }

        // phaseAcc is the phase times taps, which makes it the offset of a row. The output lies
        // between past[taps - 1] and past[taps]; rowA weights the older half, rowB the newer half
        // read backwards.
        const float* rowA = kernel + phaseAcc;
        const float* rowB = kernel + (span - phaseAcc);
        const float* past = buffer + bufPos;
        const float* future = buffer + bufPos + twoTaps - 1;

        float acc0 = 1.0e-10f, acc1 = 0.0f, acc2 = 0.0f, acc3 = 0.0f;
        int k = 0;
        for (; k + 4 <= taps; k += 4)
        {
            acc0 += past[k] * rowA[k] + future[-k] * rowB[k];
            acc1 += past[k + 1] * rowA[k + 1] + future[-(k + 1)] * rowB[k + 1];
            acc2 += past[k + 2] * rowA[k + 2] + future[-(k + 2)] * rowB[k + 2];
            acc3 += past[k + 3] * rowA[k + 3] + future[-(k + 3)] * rowB[k + 3];
        }
        for (; k < taps; ++k)
            acc0 += past[k] * rowA[k] + future[-k] * rowB[k];

        *output++ = ((acc0 + acc1) + (acc2 + acc3)) - 1.0e-10f;
        --outputLeft;

        phaseAcc += step;
        if (phaseAcc >= span)
        {
            // Whole input samples to move on: at 48000 Hz the first step of 5600 passes the span
            // of 5145, so adv is 1 and 455 remains, which is row 13.
            const int adv = phaseAcc / span;
            phaseAcc -= adv * span;
            bufPos += adv;
            toRead = adv;
            if (bufPos >= blockLen)
            {
                // The last adv places of the window are still unread, so twoTaps - adv samples are
                // kept.
                std::memmove (buffer, buffer + bufPos, sizeof (float) * (size_t) (twoTaps - adv));
                bufPos = 0;
            }
        }
    }
}
} // namespace dsp
