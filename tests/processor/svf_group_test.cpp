// The voice filters rendered side by side give each filter's samples and state exactly as it
// renders alone.

#include "engine/mox_tuner.h"
#include "processor/dsp/StereoSatFilter.h"
#include "tests/support/alloc_counter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
struct Voice
{
    SaturatingSvf left, right;  // run in the group
    SaturatingSvf soloL, soloR; // run alone
    std::vector<float> xl, xr, cut, res, ol, orr, sl, sr;
    int strides[4] {};
};

bool same (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (StereoSatFilter, GroupRendersEachFilterAsAlone)
{
    const Tuner_Standard tuner;
    const int lengths[] = { 256, 1, 3, 64, 17, 128, 2, 200, 65 };
    const int types[] = { 1, 2, 0, 2, 1, 0 };
    for (const int count : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 })
    {
        SCOPED_TRACE (count);
        std::vector<Voice> voices ((size_t) count);
        for (auto& v : voices)
            for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
            {
                s->setSampleRate (count % 2 == 0 ? 96000.0f : 44100.0f);
                s->setTuner (&tuner);
            }
        std::mt19937 rng ((unsigned) count);
        std::uniform_real_distribution<float> u (-1.0f, 1.0f);
        int mismatches = 0;
        for (int block = 0; block < 120; ++block)
        {
            const int n = lengths[block % 9];
            std::vector<SaturatingSvf*> filters;
            std::vector<const float*> inStore;
            std::vector<const float* const*> ins;
            std::vector<const int*> strides;
            std::vector<float*> outs;
            inStore.reserve ((size_t) count * 4);
            for (int k = 0; k < count; ++k)
            {
                auto& v = voices[(size_t) k];
                if ((block + k) % 13 == 5) // a type change, so some filters morph while others do not
                    for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
                        s->setType (types[(block + k) % 6]);
                if ((block * 3 + k) % 41 == 40)
                    for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
                        s->reset();
                // each voice its own mix of moving and static inputs
                const bool stillCut = (block + k) % 3 == 1, stillRes = (block + 2 * k) % 4 == 1;
                const bool monoIn = (block + k) % 5 == 4;
                for (auto* b : { &v.xl, &v.xr, &v.cut, &v.res, &v.ol, &v.orr, &v.sl, &v.sr })
                    b->assign ((size_t) n, 0.0f);
                for (int i = 0; i < n; ++i)
                {
                    const size_t j = (size_t) i;
                    v.xl[j] = (0.3f + 0.7f * (float) k) * u (rng);
                    v.xr[j] = 0.8f * u (rng);
                    v.cut[j] = 0.1f * (float) k - 0.3f + 0.5f * std::sin (0.01f * (float) (block * 256 + i)) + 0.01f * u (rng);
                    v.res[j] = 0.45f + 0.4f * std::sin (0.003f * (float) (block * 256 + i) + (float) k);
                    if (block % 17 == 9 && k == 1 && i % 8 < 3)
                        v.cut[j] = std::numeric_limits<float>::quiet_NaN();
                }
                v.strides[0] = 1;
                v.strides[1] = monoIn ? 0 : 1;
                v.strides[2] = stillCut ? 0 : 1;
                v.strides[3] = stillRes ? 0 : 1;
                filters.push_back (&v.left);
                filters.push_back (&v.right);
                for (auto* b : { &v.xl, &v.xr, &v.cut, &v.res })
                    inStore.push_back (b->data());
                ins.push_back (inStore.data() + 4 * k);
                strides.push_back (v.strides);
                outs.push_back (v.ol.data());
                outs.push_back (v.orr.data());
            }

            {
                const AllocationScope allocations;
                SaturatingSvf::runGroup (filters.data(), ins.data(), strides.data(), outs.data(), count, n);
                EXPECT_EQ (allocations.count(), 0u);
            }

            for (int k = 0; k < count; ++k)
            {
                auto& v = voices[(size_t) k];
                SaturatingSvf::runStereo (v.soloL, v.soloR, ins[(size_t) k], v.strides, v.sl.data(), v.sr.data(), n);
                for (int i = 0; i < n; ++i)
                    mismatches += ! same (v.ol[(size_t) i], v.sl[(size_t) i]) || ! same (v.orr[(size_t) i], v.sr[(size_t) i]);
                for (const auto& [a, b] : { std::pair (&v.left, &v.soloL), std::pair (&v.right, &v.soloR) })
                {
                    EXPECT_TRUE (same (a->getCoefficient(), b->getCoefficient()));
                    EXPECT_EQ (a->getCoefficientUpdates(), b->getCoefficientUpdates());
                    EXPECT_TRUE (same (a->getMix(), b->getMix()));
                    EXPECT_EQ (a->isFading(), b->isFading());
                }
            }
        }
        EXPECT_EQ (mismatches, 0);
    }
}

TEST (StereoSatFilter, CoefficientsOfARunAreThoseOfEachSampleInTurn)
{
    // cutoffs that move by more than the update step at every sample, by less, by both in turn,
    // and with values that are not numbers among them; in runs of many lengths
    const Tuner_Standard tuner;
    struct Pattern
    {
        const char* name;
        float (*at) (int);
    };
    const Pattern patterns[] = {
        { "fast", [] (int i) { return 0.2f + 0.003f * (float) i; } },
        { "slow", [] (int i) { return 0.2f + 1.0e-5f * (float) i; } },
        { "fast then slow", [] (int i) { return (i / 37) % 2 == 0 ? 0.5f - 0.002f * (float) i : 0.1f + 1.0e-6f * (float) i; } },
        { "every fifth still", [] (int i) { return 0.3f + 0.01f * (float) (i - i / 5); } },
        { "not a number", [] (int i) { return i % 23 < 4 ? std::numeric_limits<float>::quiet_NaN() : 0.4f - 0.001f * (float) i; } },
        { "alternating", [] (int i) { return i % 2 == 0 ? 0.25f : 0.25f + 5.0e-5f; } },
    };
    for (const auto& p : patterns)
    {
        SCOPED_TRACE (p.name);
        SaturatingSvf runL, runR, ref;
        for (auto* s : { &runL, &runR, &ref })
        {
            s->setSampleRate (44100.0f);
            s->setTuner (&tuner);
        }
        const int lengths[] = { 64, 1, 3, 4, 5, 200, 7, 63, 2, 9 };
        std::vector<float> x (256, 0.1f), cut, res (256, 0.5f), ol (256), orr (256);
        const int strides[4] = { 1, 1, 1, 1 };
        int at = 0;
        for (int block = 0; block < 40; ++block)
        {
            const int n = lengths[block % 10];
            cut.assign ((size_t) n, 0.0f);
            for (int i = 0; i < n; ++i)
                cut[(size_t) i] = p.at (at + i);
            const float* ins[4] = { x.data(), x.data(), cut.data(), res.data() };
            SaturatingSvf::runStereo (runL, runR, ins, strides, ol.data(), orr.data(), n);
            for (int i = 0; i < n; ++i)
                ref.step (x[(size_t) i], res[(size_t) i], ref.coefficient (cut[(size_t) i]));
            at += n;
            ASSERT_TRUE (same (runL.getCoefficient(), ref.getCoefficient())) << "block " << block;
            ASSERT_EQ (runL.getCoefficientUpdates(), ref.getCoefficientUpdates()) << "block " << block;
        }
    }
}
