#pragma once
// Measures of a transposed tone: a least-squares sinusoid fit (its frequency and the ratio of
// the fitted tone to everything else), the ripple of its envelope, and a pitch track for tones
// with vibrato. Shared by the shifter's measurement bench and the listening tests.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tone
{
constexpr double kPi = 3.14159265358979323846;

struct Fit
{
    double freq = 0.0;     // Hz
    double amplitude = 0.0;
    double toneDb = -200.0; // fitted tone against the residual
};

/** Least-squares fit of a cos + b sin + c at one frequency over x[start, start + len). */
inline Fit fitAt (const float* x, int len, double freq, double rate)
{
    // the normal equations of the three columns, the oscillator by rotation
    double cc = 0, ss = 0, cs = 0, c1 = 0, s1 = 0, xc = 0, xs = 0, x1 = 0, xx = 0;
    const double w = 2.0 * kPi * freq / rate;
    const double cw = std::cos (w), sw = std::sin (w);
    double c = 1.0, s = 0.0;
    for (int i = 0; i < len; ++i)
    {
        const double v = x[i];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        c1 += c;
        s1 += s;
        xc += v * c;
        xs += v * s;
        x1 += v;
        xx += v * v;
        const double cn = c * cw - s * sw;
        s = s * cw + c * sw;
        c = cn;
        if ((i & 1023) == 1023)
        {
            // keep the rotation on the unit circle
            const double r = 1.0 / std::sqrt (c * c + s * s);
            c *= r;
            s *= r;
        }
    }
    const double n = (double) len;
    // solve [cc cs c1; cs ss s1; c1 s1 n] [a b k] = [xc xs x1] by Cramer's rule
    const double det = cc * (ss * n - s1 * s1) - cs * (cs * n - s1 * c1) + c1 * (cs * s1 - ss * c1);
    Fit f;
    f.freq = freq;
    if (std::fabs (det) < 1e-30)
        return f;
    const double a = (xc * (ss * n - s1 * s1) - cs * (xs * n - s1 * x1) + c1 * (xs * s1 - ss * x1)) / det;
    const double b = (cc * (xs * n - s1 * x1) - xc * (cs * n - s1 * c1) + c1 * (cs * x1 - xs * c1)) / det;
    const double k = (cc * (ss * x1 - s1 * xs) - cs * (cs * x1 - s1 * xc) + xc * (cs * s1 - ss * c1)) / det;
    // energy of the fitted tone (the constant excluded) and of the residual
    const double fitted = a * a * cc + b * b * ss + 2.0 * a * b * cs;
    const double explained = a * xc + b * xs + k * x1;
    const double residual = std::max (xx - explained, 1e-30);
    f.amplitude = std::sqrt (a * a + b * b);
    f.toneDb = 10.0 * std::log10 (std::max (fitted, 1e-30) / residual);
    return f;
}

/** The best-fitting sinusoid within +-spanCents of the expected frequency. */
inline Fit fitTone (const std::vector<float>& x, int start, int len, double expected, double rate,
                    double spanCents = 150.0)
{
    const float* p = x.data() + start;
    auto at = [&] (double centsOff) { return fitAt (p, len, expected * std::pow (2.0, centsOff / 1200.0), rate); };
    double bestC = 0.0;
    Fit best = at (0.0);
    for (double c = -spanCents; c <= spanCents; c += 2.0)
    {
        const Fit f = at (c);
        if (f.toneDb > best.toneDb)
        {
            best = f;
            bestC = c;
        }
    }
    // golden-section refinement around the coarse peak
    double lo = bestC - 2.0, hi = bestC + 2.0;
    const double g = 0.6180339887498949;
    double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    Fit f1 = at (m1), f2 = at (m2);
    while (hi - lo > 0.005)
    {
        if (f1.toneDb > f2.toneDb)
        {
            hi = m2;
            m2 = m1;
            f2 = f1;
            m1 = hi - g * (hi - lo);
            f1 = at (m1);
        }
        else
        {
            lo = m1;
            m1 = m2;
            f1 = f2;
            m2 = lo + g * (hi - lo);
            f2 = at (m2);
        }
    }
    const Fit f = f1.toneDb > f2.toneDb ? f1 : f2;
    return f.toneDb > best.toneDb ? f : best;
}

inline double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

/** Peak-to-trough ratio in dB of the RMS envelope of x over [start, start + len): RMS over
    whole periods of freq (at least 3 ms), every half window. */
inline double envelopeRippleDb (const std::vector<float>& x, int start, int len, double freq, double rate)
{
    const double period = rate / freq;
    const int periods = std::max (1, (int) std::ceil (0.003 * rate / period));
    const int window = std::max (4, (int) std::lround (periods * period));
    double lo = 1e30, hi = 0.0;
    for (int at = start; at + window <= start + len; at += window / 2)
    {
        double e = 0.0;
        for (int i = at; i < at + window; ++i)
            e += (double) x[(size_t) i] * x[(size_t) i];
        const double r = std::sqrt (e / window);
        lo = std::min (lo, r);
        hi = std::max (hi, r);
    }
    return hi > 0.0 ? 20.0 * std::log10 (hi / std::max (lo, 1e-12)) : 0.0;
}

/** Fundamental period in samples of x[at, at + frame) between minLag and maxLag: the deepest dip
    of the cumulative-mean-normalised difference (YIN), refined by a parabola. */
inline double framePeriod (const float* x, int frame, int minLag, int maxLag)
{
    const int n = frame - maxLag;
    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double v = (double) x[i] - x[i + lag];
            s += v * v;
        }
        d[(size_t) lag] = s;
    }
    std::vector<double> cmn (d.size(), 1.0);
    double run = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        run += d[(size_t) lag];
        cmn[(size_t) lag] = run > 0.0 ? d[(size_t) lag] * lag / run : 1.0;
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (cmn[(size_t) lag] < cmn[(size_t) best])
            best = lag;
    const double a = cmn[(size_t) best - 1], b = cmn[(size_t) best], c = cmn[(size_t) best + 1];
    const double den = a - 2.0 * b + c;
    return (double) best + (den > 0.0 ? 0.5 * (a - c) / den : 0.0);
}

struct TrackError
{
    double meanCents = 0.0, rmsCents = 0.0, lagMs = 0.0;
};

/** Follows the pitch of x over [start, start + len) in frames and compares it with expected(t)
    (Hz at sample t), delayed by the lag (0 to maxLagMs) that matches best: the mean error and
    its RMS in cents. */
template <typename Expected>
TrackError trackError (const std::vector<float>& x, int start, int len, double rate, Expected&& expected,
                       double lowestHz, double highestHz, double maxLagMs = 40.0)
{
    const int minLag = std::max (2, (int) (rate / highestHz));
    const int maxLag = (int) std::ceil (rate / lowestHz);
    const int frame = 2 * maxLag + 64;
    const int hop = std::max (32, frame / 4);
    std::vector<double> centre, measured;
    for (int at = start; at + frame <= start + len; at += hop)
    {
        centre.push_back (at + 0.5 * frame);
        measured.push_back (rate / framePeriod (x.data() + at, frame, minLag, maxLag));
    }
    TrackError best;
    best.rmsCents = 1e30;
    for (double lagMs = 0.0; lagMs <= maxLagMs; lagMs += 0.25)
    {
        double sum = 0.0, sq = 0.0;
        for (size_t k = 0; k < centre.size(); ++k)
        {
            const double e = cents (measured[k], expected (centre[k] - lagMs * 0.001 * rate));
            sum += e;
            sq += e * e;
        }
        const double n = (double) std::max<size_t> (1, centre.size());
        const double r = std::sqrt (sq / n);
        if (r < best.rmsCents)
            best = { sum / n, r, lagMs };
    }
    return best;
}
} // namespace tone
