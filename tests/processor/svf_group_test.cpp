// The voice filters rendered side by side give each filter's samples and state exactly as it
// renders alone.

#include "engine/mox_tuner.h"
#include "processor/dsp/StereoSatFilter.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/simd_paths.h"
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Holds two copies of one stereo voice: left and right go through runGroup, soloL and soloR
// through runStereo, and both copies read the same xl, xr, cut, res and strides. Their outputs
// stay apart, ol and orr for the group, sl and sr for the solo run. Every setting change must
// reach all four filters, or the comparison means nothing.
struct Voice
{
    SaturatingSvf left, right;  // run in the group
    SaturatingSvf soloL, soloR; // run alone
    std::vector<float> xl, xr, cut, res, ol, orr, sl, sr;
    int strides[4] {};
};

// Compares bit patterns rather than values, so a NaN matches an identical NaN, while 0.0f and
// -0.0f count as different. An == test would get both of these the other way round.
bool same (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (StereoSatFilter, GroupRendersEachFilterAsAlone)
{
    const Tuner_Standard tuner;
    // Block lengths are taken in turn by block % 9, so long blocks, single samples and odd sizes
    // follow one another while the filter state carries over.
    const int lengths[] = { 256, 1, 3, 64, 17, 128, 2, 200, 65 };
    const int types[] = { 1, 2, 0, 2, 1, 0 };
    for (const bool avx : testing_support::simdSettings())
    {
        const testing_support::ScopedAvx setting (avx);
        for (const int count : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 })
        {
            SCOPED_TRACE (testing::Message() << count << " filters, AVX " << avx);
            // Sized once and never grown, so the filter, buffer and stride addresses gathered from
            // its elements stay valid through each block.
            std::vector<Voice> voices ((size_t) count);
            for (auto& v : voices)
                for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
                {
                    // Even counts run at 96000 and odd counts at 44100, which covers two rates
                    // without another loop.
                    s->setSampleRate (count % 2 == 0 ? 96000.0f : 44100.0f);
                    s->setTuner (&tuner);
                }
            // Seeding with the count alone makes the noise repeatable, so each AVX setting gets
            // the same input for the same count.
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
                // Needed because ins takes addresses inside inStore while later voices still
                // append to it. With four pointers per voice reserved up front, push_back never
                // reallocates and the earlier addresses hold.
                inStore.reserve ((size_t) count * 4);
                for (int k = 0; k < count; ++k)
                {
                    auto& v = voices[(size_t) k];
                    // Voice 0 changes type at block 5, voice 1 already at block 4. At block 5
                    // voice 0 gets types[5], which is 0, and at block 18 types[0], which is 1.
                    if ((block + k) % 13 == 5) // a type change, so some filters morph while others do not
                        for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
                            s->setType (types[(block + k) % 6]);
                    // Resets fall in different blocks for different voices: voice 1 at block 13
                    // (39 + 1 = 40), voice 0 at block 27 (81 % 41 = 40). The rest of the group
                    // carries on with its old state.
                    if ((block * 3 + k) % 41 == 40)
                        for (auto* s : { &v.left, &v.right, &v.soloL, &v.soloR })
                            s->reset();
                    // each voice its own mix of moving and static inputs
                    const bool stillCut = (block + k) % 3 == 1, stillRes = (block + 2 * k) % 4 == 1;
                    const bool monoIn = (block + k) % 5 == 4;
                    // Sizing all the buffers comes before their data() pointers are collected
                    // below, since assign may move the storage.
                    for (auto* b : { &v.xl, &v.xr, &v.cut, &v.res, &v.ol, &v.orr, &v.sl, &v.sr })
                        b->assign ((size_t) n, 0.0f);
                    for (int i = 0; i < n; ++i)
                    {
                        const size_t j = (size_t) i;
                        v.xl[j] = (0.3f + 0.7f * (float) k) * u (rng);
                        v.xr[j] = 0.8f * u (rng);
                        v.cut[j] = 0.1f * (float) k - 0.3f + 0.5f * std::sin (0.01f * (float) (block * 256 + i)) + 0.01f * u (rng);
                        v.res[j] = 0.45f + 0.4f * std::sin (0.003f * (float) (block * 256 + i) + (float) k);
                        // Feeds NaN cutoffs to voice 1 only, when there is one. In block 9 its
                        // cutoff is static (10 % 3 == 1), so the NaN at sample 0 stands for the
                        // whole block; in block 26 the cutoff moves and three samples in every
                        // eight are NaN. Its neighbours must still match their solo runs.
                        if (block % 17 == 9 && k == 1 && i % 8 < 3)
                            v.cut[j] = std::numeric_limits<float>::quiet_NaN();
                    }
                    // Stride 1 steps through a buffer and stride 0 holds its first sample. The
                    // buffers are filled in full either way, so the strides do not alter the
                    // random sequence.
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
                    // The inner braces keep the count to runGroup alone; the vectors built for the
                    // block allocate outside this scope.
                    const AllocationScope allocations;
                    // The count passed is that of voices: ins and strides have one entry per
                    // voice, filters and outs two, left then right.
                    SaturatingSvf::runGroup (filters.data(), ins.data(), strides.data(), outs.data(), count, n);
                    EXPECT_EQ (allocations.count(), 0u);
                }

                for (int k = 0; k < count; ++k)
                {
                    auto& v = voices[(size_t) k];
                    SaturatingSvf::runStereo (v.soloL, v.soloR, ins[(size_t) k], v.strides, v.sl.data(), v.sr.data(), n);
                    // Differences are added up instead of checked one by one, so a failure gives
                    // one message per count and AVX setting. A frame counts once even if both
                    // channels differ.
                    for (int i = 0; i < n; ++i)
                        mismatches += ! same (v.ol[(size_t) i], v.sl[(size_t) i]) || ! same (v.orr[(size_t) i], v.sr[(size_t) i]);
                    // State is compared after each block as well as samples, so a difference that
                    // has not yet reached the output still shows.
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
}

TEST (StereoSatFilter, CoefficientsOfARunAreThoseOfEachSampleInTurn)
{
    // cutoffs that move by more than the update step at every sample, by less, by both in turn,
    // and with values that are not numbers among them; in runs of many lengths
    const Tuner_Standard tuner;
    struct Pattern
    {
        // Receives the sample index over the whole run, not within a block. A plain function
        // pointer is enough because the lambdas capture nothing.
        const char* name;
        float (*at) (int);
    };
    // Index 4 and 5 of "every fifth still" both give 0.34, as 4 - 0 and 5 - 1 are equal. "fast
    // then slow" switches every 37 samples, with a jump at each switch.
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
        // New filters for each pattern, so no coefficient or update count carries over from the
        // one before.
        SaturatingSvf runL, runR, ref;
        for (auto* s : { &runL, &runR, &ref })
        {
            s->setSampleRate (44100.0f);
            s->setTuner (&tuner);
        }
        const int lengths[] = { 64, 1, 3, 4, 5, 200, 7, 63, 2, 9 };
        std::vector<float> x (256, 0.1f), cut, res (256, 0.5f), ol (256), orr (256);
        const int strides[4] = { 1, 1, 1, 1 };
        // Carries the pattern across block edges: block 0 covers indices 0 to 63, block 1 only 64,
        // block 2 65 to 67. Where a run is cut must not affect the coefficients.
        int at = 0;
        for (int block = 0; block < 40; ++block)
        {
            const int n = lengths[block % 10];
            cut.assign ((size_t) n, 0.0f);
            for (int i = 0; i < n; ++i)
                cut[(size_t) i] = p.at (at + i);
            const float* ins[4] = { x.data(), x.data(), cut.data(), res.data() };
            SaturatingSvf::runStereo (runL, runR, ins, strides, ol.data(), orr.data(), n);
            // The reference takes one coefficient and one step per sample, with no blocks at all.
            // Only the coefficient and the update count are compared afterwards, not the audio.
            for (int i = 0; i < n; ++i)
                ref.step (x[(size_t) i], res[(size_t) i], ref.coefficient (cut[(size_t) i]));
            at += n;
            // ASSERT stops at the first block that differs, since later blocks start from the
            // diverged state and would only repeat the failure.
            ASSERT_TRUE (same (runL.getCoefficient(), ref.getCoefficient())) << "block " << block;
            ASSERT_EQ (runL.getCoefficientUpdates(), ref.getCoefficientUpdates()) << "block " << block;
        }
    }
}

namespace
{
struct GroupCase
{
    // Number of voices; each has two filters, so renderGroup creates 2 * count of them.
    int count;
    bool moveCut, moveRes; // cutoff, resonance moving (stride 1) or static (stride 0)
    bool mixed;            // every other voice keeps its cutoff and resonance static
    bool monoIn;           // the right input of odd voices static (stride 0)
    // Length of the second and fourth blocks; the first and third are fixed at 150 and 65.
    int n;
};

/** Renders a group over a few blocks: a first block that starts a morph in some voices, a block
    of the case's length during that morph, and two more (a morph ends in one of them). Returns
    every output sample and each filter's coefficient, updates, mix and fade state after each block,
    as floats to compare bit for bit. */
std::vector<float> renderGroup (const GroupCase& c)
{
    const Tuner_Standard tuner;
    // Voice k owns filters 2k (left) and 2k + 1 (right), and the output buffers follow the same
    // layout.
    std::vector<SaturatingSvf> filters ((size_t) (2 * c.count));
    for (auto& f : filters)
    {
        f.setSampleRate (44100.0f);
        f.setTuner (&tuner);
    }
    std::vector<float> result;
    // The seed depends only on the count, so calling again with the same case gives identical
    // input. The bit comparison between AVX settings rests on this.
    std::mt19937 rng (7u + (unsigned) c.count);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    const int lengths[] = { 150, c.n, 65, c.n };
    int at = 0;
    for (int block = 0; block < 4; ++block)
    {
        const int n = lengths[block];
        // In block 0 voice 0 is set to type 0, voice 1 to type 1, and voice 2 is left alone. In
        // block 2 voice 0 is left alone, voice 1 goes to type 0 and voice 2 to type 1.
        if (block == 0 || block == 2)
            for (int k = 0; k < c.count; ++k)
                if ((k + block) % 3 != 2)
                {
                    filters[(size_t) (2 * k)].setType ((k + block) % 3);
                    filters[(size_t) (2 * k + 1)].setType ((k + block) % 3);
                }
        std::vector<std::vector<float>> ins ((size_t) (4 * c.count), std::vector<float> ((size_t) n));
        std::vector<std::vector<float>> outs ((size_t) (2 * c.count), std::vector<float> ((size_t) n, 0.0f));
        std::vector<std::array<int, 4>> strides ((size_t) c.count);
        std::vector<const float*> inPointers;
        std::vector<const float* const*> groupIns;
        std::vector<const int*> groupStrides;
        std::vector<float*> groupOuts;
        std::vector<SaturatingSvf*> group;
        for (int k = 0; k < c.count; ++k)
        {
            // In a mixed case odd voices override moveCut and moveRes, so voice 1 gets stride 0
            // for both while voice 0 follows the case.
            const bool still = c.mixed && k % 2 == 1;
            auto& st = strides[(size_t) k];
            st = { 1, c.monoIn && k % 2 == 1 ? 0 : 1, c.moveCut && ! still ? 1 : 0, c.moveRes && ! still ? 1 : 0 };
            for (int i = 0; i < n; ++i)
            {
                const float t = (float) (at + i);
                ins[(size_t) (4 * k)][(size_t) i] = (0.4f + 0.3f * (float) k) * u (rng);
                ins[(size_t) (4 * k + 1)][(size_t) i] = 0.7f * u (rng);
                ins[(size_t) (4 * k + 2)][(size_t) i] = 0.1f * (float) k - 0.25f + 0.5f * std::sin (0.013f * t) + 0.01f * u (rng);
                ins[(size_t) (4 * k + 3)][(size_t) i] = 0.5f + 0.45f * std::sin (0.004f * t + (float) k);
            }
            for (int j = 0; j < 4; ++j)
                inPointers.push_back (ins[(size_t) (4 * k + j)].data());
            group.push_back (&filters[(size_t) (2 * k)]);
            group.push_back (&filters[(size_t) (2 * k + 1)]);
            groupOuts.push_back (outs[(size_t) (2 * k)].data());
            groupOuts.push_back (outs[(size_t) (2 * k + 1)].data());
            groupStrides.push_back (st.data());
        }
        // A separate loop, run once inPointers is complete: it grows without a reserve, so
        // addresses taken while it was filling could be left dangling.
        for (int k = 0; k < c.count; ++k)
            groupIns.push_back (inPointers.data() + 4 * k);
        {
            const AllocationScope allocations;
            SaturatingSvf::runGroup (group.data(), groupIns.data(), groupStrides.data(), groupOuts.data(), c.count, n);
            EXPECT_EQ (allocations.count(), 0u);
        }
        // Each block adds all output samples, then four state values per filter. One voice with n
        // = 7 gives 2 * (150 + 7 + 65 + 7) = 458 samples and 4 * 2 * 4 = 32 state values, 490
        // floats in all.
        for (const auto& o : outs)
            result.insert (result.end(), o.begin(), o.end());
        for (const auto& f : filters)
            result.insert (result.end(), { f.getCoefficient(), (float) f.getCoefficientUpdates(), f.getMix(), f.isFading() ? 1.0f : 0.0f });
        at += n;
    }
    return result;
}
} // namespace

TEST (StereoSatFilter, GroupGivesTheSameBitsWithAndWithoutAvx)
{
    // static and moving cutoffs and resonances, voices of both kinds in one group, static right
    // inputs; morphs under way, starting and ending; blocks of every length class
    const struct
    {
        bool moveCut, moveRes, mixed, monoIn;
    } patterns[] = {
        { false, false, false, false }, { true, true, false, false }, { true, false, false, true },
        { false, true, false, false },  { true, true, true, false },  { true, true, true, true },
    };
    for (int count = 1; count <= 7; ++count)
        for (const auto& p : patterns)
            for (const int n : { 1, 7, 64, 65, 256 })
            {
                const GroupCase c { count, p.moveCut, p.moveRes, p.mixed, p.monoIn, n };
                SCOPED_TRACE (testing::Message() << count << " filters, cutoff " << (p.moveCut ? "moving" : "static")
                                                 << ", resonance " << (p.moveRes ? "moving" : "static")
                                                 << (p.mixed ? ", every other voice static" : "")
                                                 << (p.monoIn ? ", static right inputs" : "") << ", n " << n);
                std::vector<float> base;
                for (const bool avx : testing_support::simdSettings())
                {
                    const testing_support::ScopedAvx setting (avx);
                    const std::vector<float> rendered = renderGroup (c);
                    // The run without AVX supplies the reference, so simdSettings must yield false
                    // before true; otherwise base is still empty at the size check.
                    if (! avx)
                        base = rendered;
                    // Must hold before memcmp, which reads base.size() floats from both vectors.
                    ASSERT_EQ (rendered.size(), base.size());
                    EXPECT_EQ (std::memcmp (rendered.data(), base.data(), base.size() * sizeof (float)), 0) << "AVX " << avx;
                }
            }
}
