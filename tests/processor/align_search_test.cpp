// The grain alignment search's sums and scores: the same bits with the AVX forms off and on,
// for every count of lags (whole registers, part of one, fewer than one), rows that repeat or
// step, and lines of silence, denormals and overflowing samples. Nothing is read or written
// beyond what the plain form touches: the buffers are exactly as long, and the slots after the
// last lag keep what they held.

#include "processor/dsp/AlignSearch.h"
#include "tests/support/simd_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
enum class Line { Noise, Sine, Silence, Denormals, Huge };

const char* lineName (Line l)
{
    switch (l)
    {
        case Line::Noise: return "noise";
        case Line::Sine: return "sine";
        case Line::Silence: return "silence";
        case Line::Denormals: return "denormals";
        case Line::Huge: return "huge";
    }
    return "?";
}

std::vector<float> makeLine (Line kind, size_t n, uint32_t seed)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float u = (float) (seed >> 8) / 16777216.0f - 0.5f;
        switch (kind)
        {
            case Line::Noise: x[i] = u; break;
            case Line::Sine: x[i] = 0.7f * (float) std::sin (0.0627 * (double) i); break;
            case Line::Silence: x[i] = 0.0f; break;
            case Line::Denormals: x[i] = u * 1.0e-38f; break;
            case Line::Huge: x[i] = u * 1.0e30f; break;
        }
    }
    return x;
}

constexpr float kUntouched = 12345.0f;

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}
} // namespace

TEST (AlignSearch, CoarseSumsAndScoresAreTheSameWithAndWithoutAvx)
{
    // rows: first + j stride, or as the module lays them out at a sample rate (decimated copies
    // for each remainder of the lag stride)
    struct Case { int taps, lags, stride; float moduleRate; };
    const Case cases[] = {
        { 8, 1, 1, 0.0f },    { 9, 7, 1, 0.0f },     { 8, 8, 0, 0.0f },    { 13, 9, 1, 0.0f },
        { 1, 31, 2, 0.0f },   { 66, 32, 1, 0.0f },   { 21, 33, 0, 0.0f },  { 17, 40, 3, 0.0f },
        { 264, 63, 1, 0.0f }, { 100, 64, 1, 0.0f },  { 33, 71, 2, 0.0f },  { 264, 177, 1, 0.0f },
        { 7, 20, 1, 0.0f },   { 50, 24, 0, 0.0f },   { 11, 15, 1, 0.0f },  { 29, 49, 1, 0.0f },
        { 0, 0, 0, 44100.0f }, { 0, 0, 0, 48000.0f }, { 0, 0, 0, 96000.0f }, { 0, 0, 0, 192000.0f },
    };
    for (const auto& c : cases)
        for (const Line line : { Line::Noise, Line::Sine, Line::Silence, Line::Denormals, Line::Huge })
        {
            int taps = c.taps, lags = c.lags;
            std::vector<int> row;
            size_t length = 0;
            std::vector<float> decimated, squares;
            if (c.moduleRate > 0.0f)
            {
                const float sr = c.moduleRate;
                const int step = std::max (1, (int) (sr / 22050.0f)), coarse = std::max (2, (int) (sr / 14700.0f));
                const int span = std::min ((int) (sr * 0.012f), 2048), window = std::min ((int) (sr * 0.012f), 2044);
                taps = window / step;
                lags = span / coarse + 1;
                const auto region = makeLine (line, (size_t) (span + window), 99u);
                std::vector<int> offset ((size_t) coarse);
                for (int r = 0; r < coarse; ++r)
                {
                    offset[(size_t) r] = (int) decimated.size();
                    for (int q = r; q < span + window; q += coarse)
                        decimated.push_back (region[(size_t) q]);
                }
                for (int j = 0; j < taps; ++j)
                {
                    const int at = span + j * step;
                    row.push_back (offset[(size_t) (at % coarse)] + at / coarse - (lags - 1));
                }
                length = decimated.size();
            }
            else
            {
                for (int j = 0; j < taps; ++j)
                    row.push_back (3 + j * c.stride);
                length = (size_t) (row.back() + lags);
                decimated = makeLine (line, length, 7u);
            }
            const auto ref = makeLine (line == Line::Silence ? Line::Noise : line, (size_t) taps, 5u);

            std::vector<std::vector<float>> results;
            for (const bool avx : testing_support::simdSettings())
            {
                testing_support::ScopedAvx scoped (avx);
                std::vector<float> xy ((size_t) lags + 9, kUntouched), yy ((size_t) lags + 9, kUntouched);
                // the plain form's scratch for the squares, exactly as long as the samples
                squares.assign (decimated.size(), kUntouched);
                align::coarseSums (ref.data(), decimated.data(), (int) decimated.size(), row.data(), taps, lags, squares.data(),
                                   xy.data(), yy.data());
                for (size_t i = (size_t) lags; i < xy.size(); ++i)
                {
                    ASSERT_EQ (xy[i], kUntouched) << "written past the last lag, avx " << avx;
                    ASSERT_EQ (yy[i], kUntouched) << "written past the last lag, avx " << avx;
                }
                // the first lag against its plain sum
                float x = 0.0f, y = 1.0e-12f;
                for (int j = 0; j < taps; ++j)
                {
                    const float v = decimated[(size_t) row[(size_t) j]];
                    x += ref[(size_t) j] * v;
                    y += v * v;
                }
                EXPECT_EQ (std::memcmp (&x, xy.data(), sizeof x), 0) << taps << " taps, " << lags << " lags, " << lineName (line);
                EXPECT_EQ (std::memcmp (&y, yy.data(), sizeof y), 0) << taps << " taps, " << lags << " lags, " << lineName (line);
                // and the scores from them, in place as the search takes them
                std::vector<float> q (xy);
                align::quotients (xy.data(), yy.data(), lags, q.data());
                for (size_t i = 0; i < q.size(); ++i)
                {
                    const float plain = i < (size_t) lags ? xy[i] / std::sqrt (yy[i]) : kUntouched;
                    ASSERT_EQ (std::memcmp (&plain, &q[i], sizeof plain), 0) << "lag " << i << ", avx " << avx << ", " << lineName (line);
                }
                xy.insert (xy.end(), yy.begin(), yy.end());
                xy.insert (xy.end(), q.begin(), q.end());
                results.push_back (xy);
            }
            for (const auto& r : results)
                EXPECT_TRUE (sameBits (r, results[0])) << taps << " taps, " << lags << " lags, stride " << c.stride << ", "
                                                       << lineName (line);
        }
}

TEST (AlignSearch, FinePassScoresAreTheSameWithAndWithoutAvx)
{
    // The plain fine pass scores a lag at a time, the AVX form the windows side by side: counts
    // around one and two registers, read strides 0 to 8.
    struct Case { int taps, step, count; };
    const Case cases[] = { { 8, 1, 1 },   { 9, 2, 3 },    { 66, 2, 5 },    { 264, 2, 7 },  { 264, 2, 8 },
                           { 30, 0, 9 },  { 132, 4, 13 }, { 16, 1, 16 },   { 12, 3, 17 },  { 66, 8, 25 },
                           { 66, 8, 27 }, { 40, 1, 33 },  { 8, 5, 129 } };
    for (const auto& c : cases)
        for (const Line line : { Line::Noise, Line::Sine, Line::Silence, Line::Denormals, Line::Huge })
        {
            const auto x = makeLine (line, (size_t) (c.count - 1 + (c.taps - 1) * c.step + 1), 11u);
            const auto ref = makeLine (line == Line::Silence ? Line::Noise : line, (size_t) c.taps, 5u);
            std::vector<std::vector<float>> results;
            for (const bool avx : testing_support::simdSettings())
            {
                std::vector<float> s ((size_t) c.count + 9, kUntouched);
                if (avx)
                    ASSERT_EQ (align::scoresAvx (x.data(), ref.data(), c.taps, c.step, c.count, s.data()), c.count);
                else
                    for (int i = 0; i < c.count; ++i)
                    {
                        float xy = 0.0f, yy = 1.0e-12f;
                        for (int j = 0; j < c.taps; ++j)
                        {
                            const float v = x[(size_t) (i + j * c.step)];
                            xy += ref[(size_t) j] * v;
                            yy += v * v;
                        }
                        s[(size_t) i] = xy / std::sqrt (yy);
                    }
                results.push_back (s);
            }
            // the same bits, and nothing written after the last window
            for (const auto& r : results)
                EXPECT_TRUE (sameBits (r, results[0])) << c.taps << " taps, step " << c.step << ", " << c.count << " windows, "
                                                       << lineName (line);
        }
}
