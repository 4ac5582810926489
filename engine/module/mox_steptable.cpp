#include "engine/module/mox_steptable.h"

#include <cmath>
#include <complex>
#include <vector>

namespace mox
{
namespace
{
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoff = 0.46;      // cycles per sample
constexpr int kKernelSamples = 70;    // length of the windowed sinc, in samples
constexpr int kFftSize = 1 << 16;     // room for the cepstrum of 70 x 64 points
constexpr int kRampEnd = 4569;        // the ramp residual is cut to zero from here on

/** In-place radix-2 FFT; inverse without the 1/N scaling. */
void fft (std::vector<Complex>& x, bool inverse)
{
    const int n = (int) x.size();
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[(size_t) i], x[(size_t) j]);
    }
    for (int len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * kPi / len;
        for (int i = 0; i < n; i += len)
            for (int k = 0; k < len / 2; ++k)
            {
                const Complex w = std::polar (1.0, angle * k);
                const Complex a = x[(size_t) (i + k)];
                const Complex b = x[(size_t) (i + k + len / 2)] * w;
                x[(size_t) (i + k)] = a + b;
                x[(size_t) (i + k + len / 2)] = a - b;
            }
    }
}

/** Blackman-windowed sinc at 64 points per sample, unit sum. */
std::vector<double> windowedSinc()
{
    const int n = kKernelSamples * kStepSubSteps;
    std::vector<double> h ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = (i - 0.5 * (n - 1)) / kStepSubSteps; // in samples
        const double x = 2.0 * kCutoff * t;
        const double sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (kPi * x) / (kPi * x);
        const double u = (double) i / (n - 1);
        const double window = 0.42 - 0.5 * std::cos (2.0 * kPi * u) + 0.08 * std::cos (4.0 * kPi * u);
        h[(size_t) i] = sinc * window;
        sum += h[(size_t) i];
    }
    for (auto& v : h)
        v /= sum;
    return h;
}

/** The minimum-phase impulse with the same magnitude response (folded real cepstrum). */
std::vector<double> minimumPhase (const std::vector<double>& h)
{
    std::vector<Complex> x ((size_t) kFftSize);
    for (size_t i = 0; i < h.size(); ++i)
        x[i] = h[i];
    fft (x, false);

    double peak = 0.0;
    for (const auto& v : x)
        peak = std::max (peak, std::abs (v));
    const double floor = peak * 1.0e-12; // zeros of the stopband would give log(0)
    for (auto& v : x)
        v = std::log (std::max (std::abs (v), floor));

    fft (x, true);
    for (auto& v : x)
        v /= (double) kFftSize;
    for (int i = 1; i < kFftSize / 2; ++i)
        x[(size_t) i] *= 2.0;
    for (int i = kFftSize / 2 + 1; i < kFftSize; ++i)
        x[(size_t) i] = 0.0;

    fft (x, false);
    for (auto& v : x)
        v = std::exp (v);
    fft (x, true);

    std::vector<double> out (h.size() + (size_t) (2 * kStepSubSteps));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = x[i].real() / (double) kFftSize;
    return out;
}

/** Cumulative sum of h scaled to end at exactly 1; c[i] holds the sum of h[0] .. h[i]. */
std::vector<double> cumulative (const std::vector<double>& h)
{
    std::vector<double> c (h.size());
    double s = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        c[i] = (s += h[i]);
    for (auto& v : c)
        v /= s;
    return c;
}

/** The step at a fractional point index t, linear between points; 0 before, 1 after. */
double stepAt (const std::vector<double>& c, double t)
{
    if (t < -1.0)
        return 0.0;
    const int i = (int) std::floor (t);
    const double f = t - i;
    const double a = i < 0 ? 0.0 : (i < (int) c.size() ? c[(size_t) i] : 1.0);
    const double b = i + 1 < (int) c.size() ? c[(size_t) (i + 1)] : 1.0;
    return a + f * (b - a);
}

StepTables* build()
{
    static StepTables tables;

    const auto c = cumulative (minimumPhase (windowedSinc()));
    const int last = kStepLength - 32; // the step is exactly 1 after index 4576

    // Place the step so that its residual sums to zero: start near the centroid of the impulse.
    double start = kStepIndex;
    for (size_t i = 0; i < c.size(); ++i)
        start -= 1.0 - c[i];
    std::vector<double> b ((size_t) kStepLength);
    for (int pass = 0; pass < 3; ++pass)
    {
        double residualSum = 0.0;
        for (int k = 0; k < kStepLength; ++k)
        {
            b[(size_t) k] = k > last ? 1.0 : stepAt (c, k - start);
            if (k <= last)
                residualSum += b[(size_t) k] - (k >= kStepIndex ? 1.0 : 0.0);
        }
        // the ramp table's rectangle rule counts the entry at 256 in full: aim the sum at -1
        start += residualSum + 1.0;
    }
    // Exactly 1 from the end on, exactly 0 before the start.
    const double scale = 1.0 / b[(size_t) last];
    for (int k = 0; k < kStepLength; ++k)
        b[(size_t) k] = k > last ? 1.0 : b[(size_t) k] * scale;

    for (int k = 0; k < kStepLength; ++k)
    {
        tables.step[(size_t) k] = b[(size_t) k];
        const double next = k + 1 < kStepLength ? b[(size_t) k + 1] : 1.0;
        tables.blepTable[(size_t) k].value = (float) (b[(size_t) k] - (k >= kStepIndex ? 1.0 : 0.0));
        tables.blepTable[(size_t) k].slope = (float) (next - b[(size_t) k]);
    }

    double sum = 0.0;
    for (int m = 0; m <= kStepLength; ++m)
    {
        sum += m < kStepLength ? b[(size_t) m] : 1.0;
        const double ramp = m > kStepIndex ? (m - kStepIndex) / (double) kStepSubSteps : 0.0;
        tables.blampTable[(size_t) m] = m < kRampEnd ? (float) (sum / kStepSubSteps - ramp) : 0.0f;
    }
    return &tables;
}

} // namespace

const StepTables& stepTables() noexcept
{
    static const StepTables* tables = build();
    return *tables;
}

void addBlep (float* ring, float offset, float increment, float scale) noexcept
{
    float pos = offset * (float) kStepSubSteps / increment;
    if (! (pos > -1.0e9f && pos < 1.0e9f))
        pos = 0.0f; // NaN or out of int range: only the sub-sample part would count anyway
    const int i = (int) pos;
    const int j = i & (kStepSubSteps - 1);
    const float f = pos - (float) i;
    const BlepEntry* e = stepTables().blepTable.data() + j;
    for (int r = 0; r < kStepRows; ++r, e += kStepSubSteps)
        ring[r] += (e->value + f * e->slope) * scale;
}

void addBlamp (float* ring, float offset, float increment, float scale) noexcept
{
    float pos = offset * (float) kStepSubSteps / increment;
    if (! (pos > -1.0e9f && pos < 1.0e9f))
        pos = 0.0f;
    const int i = (int) pos;
    const int j = i & (kStepSubSteps - 1);
    const float f = pos - (float) i;
    const float s = scale * increment;
    const float* t = stepTables().blampTable.data() + j;
    for (int r = 0; r < kStepRows; ++r, t += kStepSubSteps)
        ring[r] += s * (t[0] + f * (t[1] - t[0]));
}
} // namespace mox
