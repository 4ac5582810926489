// The filter cores over blocks: both channels of one filter, or several filters side by side.

#include "processor/dsp/SaturatingSvf.h"

#include "engine/mox_simd.h"
#include "processor/dsp/SvfGroupAvx.h"
#include "processor/dsp/SvfLanes.h"

#include <cstdint>
#include <initializer_list>

using namespace svf;

// Solves left and right together in two lanes. The coefficient, guard, output selection and morph
// are taken from L alone, so the two filters must have been kept in step. The entries of in and
// stride are left input, right input, cutoff and resonance.
void SaturatingSvf::runStereo (SaturatingSvf& L, SaturatingSvf& R, const float* const* in, const int* stride,
                               float* ol, float* orr, int n) noexcept
{
    if (n <= 0)
        return;

    const float* xl = in[0];
    const float* xr = in[1];
    const float* cut = in[2];
    const float* res = in[3];
    // The sample index is multiplied by the stride, so a stride of 0 reads the same value for the
    // whole block.
    const int sl = stride[0], sr = stride[1];
    auto input = [&] (int i) noexcept { return pair (xl[i * sl], xr[i * sr]); };

    // The cores run in step: same coefficient, guard and morph.
    Lanes z1 = pair (L.z1, R.z1), z2 = pair (L.z2, R.z2);
    Lanes hp = pair (L.hp, R.hp), bp = pair (L.bp, R.bp), lp = pair (L.lp, R.lp);
    // Negative zero has just the sign bit set, so XOR with it flips the sign of guard and leaves
    // its size alone. This happens once per sample.
    const Lanes flipGuard = all (-0.0f);
    Lanes guard = all (L.guard);
    const int sel = L.selected;
    float g = L.g;
    // m is not stored in the filter, so it is worked out again from the stored g. With g = 1 it is
    // 0.5.
    float m = 1.0f / (g * g + 1.0f);

    // v of the first sample from the state, as step() computes it; later ones come from the previous sample.
    Lanes v = (all (g) * (input (0) - pair (L.s2, R.s2)) + pair (L.s1, R.s1)) * all (m);

    auto output = [&] (int i) noexcept {
        // Read before the morph is stepped, so the sample on which a fade ends still uses its mix.
        const bool fading = L.fading;
        // The comma steps both morphs and keeps the left value. Without the call on R its morph
        // would fall behind L's.
        const float mx = fading ? (R.nextMix(), L.nextMix()) : 0.0f;
        const Lanes o = svfOutput (hp, bp, lp, fading, mx, sel);
        ol[i] = left (o);
        orr[i] = right (o);
    };
    // The v after the last sample is not used.
    auto next = [n] (int i) noexcept { return i + 1 < n ? i + 1 : i; };

    if (stride[2] == 0 && stride[3] == 0)
    {
        // Static cutoff and resonance: after the first sample the terms no longer change.
        const float r = *res;
        const float gNew = L.coefficient (*cut);
        const float mNew = 1.0f / (gNew * gNew + 1.0f);
        int i = 0;
        // The stored g belongs to the previous sample, so a changed cutoff needs one step with
        // terms that go from the old g to the new one. If the cutoff changes in a block of 64,
        // sample 0 takes this step and samples 1 to 63 use the steady terms below. If it has not
        // changed, the steady loop starts at sample 0.
        if (g != gNew)
        {
            const StepTerms k (g, gNew, r, m, mNew);
            guard = guard ^ flipGuard;
            stepLanes (k, input (0), k.inputPart (input (0), input (next (0)), guard), guard, z1, z2, v, hp, bp, lp);
            output (0);
            i = 1;
        }
        const StepTerms k (gNew, gNew, r, mNew, mNew);
        for (; i < n; ++i)
        {
            const Lanes x = input (i);
            guard = guard ^ flipGuard;
            stepLanes (k, x, k.inputPart (x, input (next (i)), guard), guard, z1, z2, v, hp, bp, lp);
            output (i);
        }
        g = gNew;
    }
    else
    {
        // Per run of samples, first the coefficients, then the solve, with the terms of the next sample
        // computed before the current one is solved so that they are ready when its v is.
        const int sc = stride[2], sq = stride[3];
        float gs[kCoefficientRun], ms[kCoefficientRun];
        // Two slots, indexed by j & 1, hold the sample being solved and the one after it.
        StepTerms terms[2];
        Lanes parts[2], xs[2];
        // A second copy of guard that runs ahead of the first. Preparing and solving each flip
        // their own copy once per sample, so a sample sees the same sign in both, and the two are
        // equal again at the end of a run.
        Lanes gd = guard;
        for (int start = 0; start < n; start += kCoefficientRun)
        {
            const int len = n - start < kCoefficientRun ? n - start : kCoefficientRun;
            // Fills gs and ms for this run from the cutoff signal. L does it for both channels.
            L.coefficients (cut + start * sc, sc, len, gs, ms);

            auto prepareTerms = [&] (int j) noexcept {
                const int i = start + j;
                StepTerms& k = terms[j & 1];
                // Needs g and m of the previous sample next to the new ones, so samples must be
                // prepared strictly in order. The assignments at the end of this lambda pass the
                // new values on to the next call.
                k.set (g, gs[j], res[i * sq], m, ms[j]);
                gd = gd ^ flipGuard;
                xs[j & 1] = input (i);
                parts[j & 1] = k.inputPart (xs[j & 1], input (next (i)), gd);
                g = gs[j];
                m = ms[j];
            };
            prepareTerms (0);
            for (int j = 0; j < len; ++j)
            {
                // For len = 3, sample 0 is prepared before the loop. Then j = 0 prepares 1 and
                // solves 0, j = 1 prepares 2 in the slot that sample 0 has finished with and
                // solves 1, and j = 2 just solves 2.
                if (j + 1 < len)
                    prepareTerms (j + 1);
                guard = guard ^ flipGuard;
                stepLanes (terms[j & 1], xs[j & 1], parts[j & 1], guard, z1, z2, v, hp, bp, lp);
                output (start + j);
            }
        }
    }

    // s1 and s2 are kept at twice z1 and z2. The first v of the next block is computed from them,
    // so they must be written whenever z1 and z2 are.
    const float z1l = left (z1), z1r = right (z1), z2l = left (z2), z2r = right (z2);
    L.z1 = z1l; L.s1 = 2.0f * z1l; L.z2 = z2l; L.s2 = 2.0f * z2l;
    R.z1 = z1r; R.s1 = 2.0f * z1r; R.z2 = z2r; R.s2 = 2.0f * z2r;
    L.hp = left (hp); L.bp = left (bp); L.lp = left (lp);
    R.hp = right (hp); R.bp = right (bp); R.lp = right (lp);
    for (auto* c : { &L, &R })
    {
        // Both filters get the same g and guard, which keeps them in step for the next block,
        // whichever routine runs it.
        c->g = g;
        c->guard = left (guard);
    }
}

// Splits the voices between the eight-lane and four-lane routines. filters and outs hold two
// entries per voice, left then right, while in and stride hold one, hence the offsets 2 * base and
// base below.
void SaturatingSvf::runGroup (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                              float* const* outs, int count, int n) noexcept
{
    if (n <= 0)
        return;
    // Without AVX the four-lane code takes the whole group, as runUnits() does its own batching.
    if (! mox::useAvx())
    {
        runUnits (filters, in, stride, outs, count, n);
        return;
    }
    // Eight voices at a time on eight lanes; one or two voices left over run as a pair.
    for (int base = 0; base < count; base += svf::kOctetLanes)
    {
        const int batch = count - base < svf::kOctetLanes ? count - base : svf::kOctetLanes;
        // With 19 voices the batches are 8, 8 and 3, and all of them go to runOctet(). With 18 the
        // last batch is 2 and goes to runUnits(), since most of the eight lanes would be repeats.
        if (batch >= 3)
            runOctet (filters + 2 * base, in + base, stride + base, outs + 2 * base, batch, n);
        else
            runUnits (filters + 2 * base, in + base, stride + base, outs + 2 * base, batch, n);
    }
}

// For up to six voices at a time, loads their state into units and then works through the block in
// runs: coefficients per voice, signals interleaved into lanes, the solve, and outputs split back
// to their buffers. The state returns to the filters after the last run. n must be above 0, which
// runGroup() checks.
void SaturatingSvf::runUnits (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                              float* const* outs, int count, int n) noexcept
{
    constexpr int maxVoices = 6, maxUnits = 2, run = kCoefficientRun;

    // The terms of a step depend on the voice, never on the channel. A unit computes them once
    // per sample for its four lanes and runs one or two state vectors with them: a quad holds a
    // voice per lane (three or four voices), in a vector of left channels and one of right
    // channels; a pair holds the left and right channels of two voices (or of one voice twice)
    // in one vector. Lanes that repeat a voice are computed and dropped. Six voices at a time,
    // as a quad and a pair, keep three vectors side by side, so their serial steps overlap.
    struct Unit
    {
        int numVectors;
        int voice[4];      // the voice of each lane, whose terms it takes
        int channel[2][4]; // the channel of each lane of each vector
        int owned;         // lanes 0 .. owned - 1 hold filters first; the rest repeat
        bool fixed;        // every voice has a static cutoff and resonance
        bool fading;       // some voice of the unit is morphing
        Lanes z1[2], z2[2], hp[2], bp[2], lp[2], v[2];
        // Lane masks that choose the low-, band- or high-pass signal, so voices with different
        // selections can share a vector.
        Lanes pickLp, pickBp, pickHp;
        Lanes guard, g, m;
        StepTerms steady;
        alignas (16) float gs[4 * run], ms[4 * run], rs[4 * run];
        // One group of four longer than a run, because the step of the last sample also reads the
        // input that follows it.
        alignas (16) float xs[2][4 * (run + 1)];
        alignas (16) float os[2][4 * run];
    };
    struct Voice
    {
        bool still;
        float gFixed, mFixed, rFixed;
        float gs[run], ms[run];
    };
    Unit units[maxUnits];
    Voice voices[maxVoices];
    const Lanes flipGuard = all (-0.0f);
    const Lanes half = all (0.5f);

    for (int base = 0; base < count; base += maxVoices)
    {
        const int batch = count - base < maxVoices ? count - base : maxVoices;
        // Voice numbers inside a unit are relative to the batch. With base 6, voice 1 and channel
        // 1 this is filters[15], the right filter of the eighth voice.
        auto filterOf = [&] (const Unit& u, int vec, int lane) noexcept -> SaturatingSvf&
        { return *filters[2 * (base + u.voice[lane]) + u.channel[vec][lane]]; };
        auto lanesFrom = [&] (const Unit& u, int vec, float SaturatingSvf::*field) noexcept {
            return quad (filterOf (u, vec, 0).*field, filterOf (u, vec, 1).*field, filterOf (u, vec, 2).*field,
                         filterOf (u, vec, 3).*field);
        };
        auto perVoice = [] (const Unit& u, const float* values) noexcept
        { return quad (values[u.voice[0]], values[u.voice[1]], values[u.voice[2]], values[u.voice[3]]); };
        // Turns flags of 1 and 0 into lane masks by comparing them with 0.5.
        auto mask = [&half] (const float* on) noexcept { return greater (quad (on[0], on[1], on[2], on[3]), half); };

        // a quad of the first voices when there are three or more, then a pair of the rest
        int numUnits = 0;
        for (int first = 0; first < batch;)
        {
            Unit& u = units[numUnits++];
            const int rest = batch - first;
            const bool isQuad = rest >= 3;
            // Six voices give a quad of 4 and a pair of 2, five give a quad and a pair holding one
            // voice, and three give a single quad. A batch therefore never needs more than two
            // units.
            const int taken = isQuad ? (rest < 4 ? rest : 4) : rest;
            u.numVectors = isQuad ? 2 : 1;
            // Counted per vector: a quad with three voices owns 3 lanes in both of its vectors,
            // and a pair with one voice owns 2 lanes in its only vector.
            u.owned = isQuad ? taken : 2 * taken;
            for (int k = 0; k < 4; ++k)
            {
                if (isQuad)
                {
                    // With three voices the lanes take voices 0, 1, 2, 2. A repeat sits right
                    // after the lane it copies, and the morph code below depends on that.
                    u.voice[k] = first + (k < taken ? k : taken - 1);
                    u.channel[0][k] = 0;
                    u.channel[1][k] = 1;
                }
                else
                {
                    // Two voices fill the lanes as left 0, right 0, left 1, right 1. One voice
                    // gives left, right, left, right.
                    u.voice[k] = first + (k / 2 < taken ? k / 2 : 0);
                    u.channel[0][k] = k & 1;
                }
            }
            first += taken;
        }

        float g0[maxVoices], m0[maxVoices], gFixed[maxVoices], mFixed[maxVoices], rFixed[maxVoices];
        for (int k = 0; k < batch; ++k)
        {
            Voice& vc = voices[k];
            SaturatingSvf& L = *filters[2 * (base + k)];
            const int* st = stride[base + k];
            g0[k] = L.g;
            m0[k] = 1.0f / (g0[k] * g0[k] + 1.0f);
            vc.still = st[2] == 0 && st[3] == 0;
            // Voices with a moving cutoff or resonance keep these zeros. They are not used in a
            // solve, since such a voice makes its unit take its terms from the per-sample arrays.
            vc.gFixed = vc.mFixed = vc.rFixed = 0.0f;
            if (vc.still)
            {
                vc.gFixed = L.coefficient (*in[base + k][2]);
                vc.mFixed = 1.0f / (vc.gFixed * vc.gFixed + 1.0f);
                vc.rFixed = *in[base + k][3];
            }
            gFixed[k] = vc.gFixed;
            mFixed[k] = vc.mFixed;
            rFixed[k] = vc.rFixed;
        }

        for (int q = 0; q < numUnits; ++q)
        {
            Unit& u = units[q];
            u.fixed = true;
            u.fading = false;
            float lp[4], bp[4], hp[4];
            for (int k = 0; k < 4; ++k)
            {
                // In a quad this is a left filter, but in a pair the odd lanes refer to right
                // filters. Type, morph and guard must therefore match between the two channels of
                // a voice.
                const SaturatingSvf& L = filterOf (u, 0, k);
                u.fixed = u.fixed && voices[u.voice[k]].still;
                u.fading = u.fading || L.fading;
                lp[k] = L.selected == 0 ? 1.0f : 0.0f;
                bp[k] = L.selected == 1 ? 1.0f : 0.0f;
                hp[k] = L.selected == 2 ? 1.0f : 0.0f;
            }
            u.pickLp = mask (lp);
            u.pickBp = mask (bp);
            u.pickHp = mask (hp);
            u.g = perVoice (u, g0);
            u.m = perVoice (u, m0);
            // Old and new coefficient are the same here, so these terms hold from the second
            // sample of the block on.
            if (u.fixed)
                u.steady.set (perVoice (u, gFixed), perVoice (u, gFixed), perVoice (u, rFixed), perVoice (u, mFixed),
                              perVoice (u, mFixed));
            u.guard = lanesFrom (u, 0, &SaturatingSvf::guard);
            for (int vec = 0; vec < u.numVectors; ++vec)
            {
                u.z1[vec] = lanesFrom (u, vec, &SaturatingSvf::z1);
                u.z2[vec] = lanesFrom (u, vec, &SaturatingSvf::z2);
                u.hp[vec] = lanesFrom (u, vec, &SaturatingSvf::hp);
                u.bp[vec] = lanesFrom (u, vec, &SaturatingSvf::bp);
                u.lp[vec] = lanesFrom (u, vec, &SaturatingSvf::lp);
            }
        }

        for (int start = 0; start < n; start += run)
        {
            const int len = n - start < run ? n - start : run;
            // each voice's coefficients, once
            for (int k = 0; k < batch; ++k)
            {
                Voice& vc = voices[k];
                const int* st = stride[base + k];
                if (vc.still)
                    for (int j = 0; j < len; ++j)
                    {
                        // Constants are still written out per sample, because the first sample of
                        // a block reads these arrays, and so does every sample when the voice
                        // shares a unit with a moving one.
                        vc.gs[j] = vc.gFixed;
                        vc.ms[j] = vc.mFixed;
                    }
                else
                    filters[2 * (base + k)]->coefficients (in[base + k][2] + start * st[2], st[2], len, vc.gs, vc.ms);
            }
            // then each lane's coefficients, resonances and inputs side by side
            for (int q = 0; q < numUnits; ++q)
            {
                Unit& u = units[q];
                const float* gs[4];
                const float* ms[4];
                const float* rs[4];
                const float* xs[2][4];
                int ones[4], rStride[4], xStride[2][4];
                for (int k = 0; k < 4; ++k)
                {
                    const int vi = u.voice[k];
                    const Voice& vc = voices[vi];
                    const int* st = stride[base + vi];
                    gs[k] = vc.gs;
                    ms[k] = vc.ms;
                    ones[k] = 1;
                    // A still voice points at its one stored resonance with a stride of 0, so the
                    // interleave below treats both kinds alike.
                    rs[k] = vc.still ? &vc.rFixed : in[base + vi][3] + start * st[3];
                    rStride[k] = vc.still ? 0 : st[3];
                    for (int vec = 0; vec < u.numVectors; ++vec)
                    {
                        const int c = u.channel[vec][k];
                        xStride[vec][k] = st[c];
                        xs[vec][k] = in[base + vi][c] + start * st[c];
                        // the sample after the last of the block is the last again (its v is not used)
                        const int after = start + len < n ? len : len - 1;
                        // Fills the extra group behind the run. The interleave below writes just
                        // the groups 0 to len - 1.
                        u.xs[vec][4 * len + k] = xs[vec][k][after * st[c]];
                    }
                }
                interleave (gs, ones, u.gs, len);
                interleave (ms, ones, u.ms, len);
                interleave (rs, rStride, u.rs, len);
                for (int vec = 0; vec < u.numVectors; ++vec)
                    interleave (xs[vec], xStride[vec], u.xs[vec], len);
                // v is built from the stored state once per block, with the old g and m and the
                // first input. Later runs carry on with the v left by the previous step, so doing
                // this again would use outdated s1 and s2.
                if (start == 0)
                    for (int vec = 0; vec < u.numVectors; ++vec)
                        u.v[vec] = (u.g * (load (u.xs[vec]) - lanesFrom (u, vec, &SaturatingSvf::s2))
                                    + lanesFrom (u, vec, &SaturatingSvf::s1))
                                   * u.m;
            }

            for (int j = 0; j < len; ++j)
            {
                const int i = start + j;
                for (int q = 0; q < numUnits; ++q)
                {
                    Unit& u = units[q];
                    StepTerms varying;
                    const StepTerms* terms = &u.steady;
                    // Even a fixed unit takes varying terms at sample 0, because its stored g may
                    // differ from the new coefficient. From sample 1 on it uses steady and skips
                    // the setup.
                    if (! (u.fixed && i > 0))
                    {
                        const Lanes gn = load (u.gs + 4 * j), mn = load (u.ms + 4 * j);
                        varying.set (u.g, gn, load (u.rs + 4 * j), u.m, mn);
                        u.g = gn;
                        u.m = mn;
                        terms = &varying;
                    }
                    // Flipped once per sample and not once per vector, so the left and right
                    // vectors of a quad see the same sign.
                    u.guard = u.guard ^ flipGuard;

                    // one step of the morph of each voice that fades, for both its filters
                    bool morph = false;
                    Lanes mixes = all (0.0f), morphing = all (0.0f);
                    if (u.fading)
                    {
                        float mx[4] {}, on[4] {};
                        // Cleared and then rebuilt from the voices that are still morphing, so
                        // once the last fade has ended later samples skip this block.
                        u.fading = false;
                        for (int k = 0; k < 4; ++k)
                        {
                            SaturatingSvf& L = filterOf (u, 0, k);
                            // nextMix() moves the morph on, so a lane that repeats a voice copies
                            // the values of the lane before it. Calling it again would run the
                            // fade of that voice too fast.
                            if (k > 0 && u.voice[k] == u.voice[k - 1])
                            {
                                mx[k] = mx[k - 1];
                                on[k] = on[k - 1];
                            }
                            else if (L.fading)
                            {
                                filters[2 * (base + u.voice[k]) + 1]->nextMix();
                                mx[k] = L.nextMix();
                                on[k] = 1.0f;
                                morph = true;
                                // Checked after the step. If this was the last one, morph still
                                // applies the mix to the current sample and the fade is over from
                                // the next.
                                u.fading = u.fading || L.fading;
                            }
                        }
                        mixes = quad (mx[0], mx[1], mx[2], mx[3]);
                        morphing = mask (on);
                    }

                    for (int vec = 0; vec < u.numVectors; ++vec)
                    {
                        const Lanes x = load (u.xs[vec] + 4 * j);
                        stepLanes (*terms, x, terms->inputPart (x, load (u.xs[vec] + 4 * j + 4), u.guard), u.guard,
                                   u.z1[vec], u.z2[vec], u.v[vec], u.hp[vec], u.bp[vec], u.lp[vec]);
                        const Lanes hp = u.hp[vec], bp = u.bp[vec], lp = u.lp[vec];
                        Lanes o = pickOutput (hp, bp, lp, u.pickLp, u.pickBp, u.pickHp);
                        // Lanes whose voice is not fading are left out by the morphing mask and
                        // keep the plain selected output.
                        if (morph)
                            o = morphOutput (hp, bp, lp, o, mixes, morphing);
                        store (u.os[vec] + 4 * j, o);
                    }
                }
            }

            for (int q = 0; q < numUnits; ++q)
            {
                const Unit& u = units[q];
                for (int vec = 0; vec < u.numVectors; ++vec)
                {
                    float* o[4];
                    // Pointers are set for owned lanes alone, and deinterleave() is told that
                    // count, so the results of repeated lanes are dropped here.
                    for (int k = 0; k < u.owned; ++k)
                        o[k] = outs[2 * (base + u.voice[k]) + u.channel[vec][k]] + start;
                    deinterleave (u.os[vec], o, u.owned, len);
                }
            }
        }

        for (int q = 0; q < numUnits; ++q)
        {
            const Unit& u = units[q];
            alignas (16) float guard[4], g[4];
            store (guard, u.guard);
            // steady.gNew is the coefficient a fixed unit ended on. Other units carry theirs in
            // u.g.
            store (g, u.fixed ? u.steady.gNew : u.g);
            for (int vec = 0; vec < u.numVectors; ++vec)
            {
                alignas (16) float z1[4], z2[4], hp[4], bp[4], lp[4];
                store (z1, u.z1[vec]); store (z2, u.z2[vec]); store (hp, u.hp[vec]); store (bp, u.bp[vec]);
                store (lp, u.lp[vec]);
                // Repeated lanes are skipped, so a filter is written back once.
                for (int k = 0; k < u.owned; ++k)
                {
                    SaturatingSvf& f = filterOf (u, vec, k);
                    f.z1 = z1[k]; f.s1 = 2.0f * z1[k]; f.z2 = z2[k]; f.s2 = 2.0f * z2[k];
                    f.hp = hp[k]; f.bp = bp[k]; f.lp = lp[k];
                    f.g = g[k];
                    f.guard = guard[k];
                }
            }
        }
    }
}

// Gathers the state and signals of up to eight voices, one per lane with left channels in vector 0
// and right channels in vector 1, and lets runOctetAvx() do the solving. It must be reached only
// when mox::useAvx() holds, and count must be from 1 to 8.
void SaturatingSvf::runOctet (SaturatingSvf* const* filters, const float* const* const* in, const int* const* stride,
                              float* const* outs, int count, int n) noexcept
{
    constexpr int lanes = svf::kOctetLanes, run = kCoefficientRun;
    // lanes past the last voice repeat it; they are computed and dropped
    auto voiceOf = [count] (int lane) noexcept { return lane < count ? lane : count - 1; };
    // With five voices, lanes 5, 6 and 7 all refer to voice 4.
    auto filterOf = [&] (int vec, int lane) noexcept -> SaturatingSvf& { return *filters[2 * voiceOf (lane) + vec]; };

    svf::OctetState state;
    state.fixed = true;
    bool fading = false;
    bool still[lanes];
    for (int k = 0; k < count; ++k)
    {
        SaturatingSvf& L = *filters[2 * k];
        const int* st = stride[k];
        still[k] = st[2] == 0 && st[3] == 0;
        // A single voice with a moving cutoff or resonance clears this for the whole octet.
        state.fixed = state.fixed && still[k];
        fading = fading || L.fading;
        state.gFixed[k] = state.mFixed[k] = state.rFixed[k] = 0.0f;
        if (still[k])
        {
            state.gFixed[k] = L.coefficient (*in[k][2]);
            state.mFixed[k] = 1.0f / (state.gFixed[k] * state.gFixed[k] + 1.0f);
            state.rFixed[k] = *in[k][3];
        }
    }
    float s1[2][lanes], s2[2][lanes];
    for (int k = 0; k < lanes; ++k)
    {
        const int vk = voiceOf (k);
        const SaturatingSvf& L = filterOf (0, k);
        state.g[k] = L.g;
        state.m[k] = 1.0f / (L.g * L.g + 1.0f);
        state.guard[k] = L.guard;
        // All bits set where the lane's type matches and zero elsewhere, ready for use as a mask.
        state.pickLp[k] = L.selected == 0 ? ~std::uint32_t (0) : 0;
        state.pickBp[k] = L.selected == 1 ? ~std::uint32_t (0) : 0;
        state.pickHp[k] = L.selected == 2 ? ~std::uint32_t (0) : 0;
        // The loop above filled the constants for real voices, so lanes past the last one copy
        // theirs. For a real voice this assigns the value to itself.
        state.gFixed[k] = state.gFixed[vk];
        state.mFixed[k] = state.mFixed[vk];
        state.rFixed[k] = state.rFixed[vk];
        for (int vec = 0; vec < 2; ++vec)
        {
            const SaturatingSvf& f = filterOf (vec, k);
            state.z1[vec][k] = f.z1;
            state.z2[vec][k] = f.z2;
            state.hp[vec][k] = f.hp;
            state.bp[vec][k] = f.bp;
            state.lp[vec][k] = f.lp;
            s1[vec][k] = f.s1;
            s2[vec][k] = f.s2;
        }
    }

    float gs[lanes][run], ms[lanes][run];
    alignas (32) float mixes[lanes * run];
    alignas (32) std::uint32_t morphing[lanes * run];
    svf::OctetRun r;
    r.owned = count;
    for (int k = 0; k < lanes; ++k)
    {
        const int vk = voiceOf (k);
        // Repeated lanes point at the row of the voice they copy, so rows past count are never
        // filled or read.
        r.g[k] = gs[vk];
        r.m[k] = ms[vk];
    }
    for (int start = 0; start < n; start += run)
    {
        const int len = n - start < run ? n - start : run;
        r.len = len;
        r.start = start;
        // These describe the state before sample 0, so just the first run gets them and later runs
        // get null.
        r.s1 = start == 0 ? s1 : nullptr;
        r.s2 = start == 0 ? s2 : nullptr;
        // each voice's coefficients, once
        for (int k = 0; k < count; ++k)
        {
            const int* st = stride[k];
            if (still[k])
                for (int j = 0; j < len; ++j)
                {
                    gs[k][j] = state.gFixed[k];
                    ms[k][j] = state.mFixed[k];
                }
            else
                filters[2 * k]->coefficients (in[k][2] + start * st[2], st[2], len, gs[k], ms[k]);
        }
        for (int k = 0; k < lanes; ++k)
        {
            const int vk = voiceOf (k);
            const int* st = stride[vk];
            r.r[k] = still[vk] ? &state.rFixed[vk] : in[vk][3] + start * st[3];
            r.rStride[k] = still[vk] ? 0 : st[3];
            for (int vec = 0; vec < 2; ++vec)
            {
                r.xStride[vec][k] = st[vec];
                r.x[vec][k] = in[vk][vec] + start * st[vec];
                // the sample after the last of the block is the last again (its v is not used)
                r.xAfter[vec][k] = r.x[vec][k][(start + len < n ? len : len - 1) * st[vec]];
            }
        }
        // Output pointers are set for real voices only, and r.owned tells how many there are.
        for (int k = 0; k < count; ++k)
            r.out[0][k] = outs[2 * k] + start, r.out[1][k] = outs[2 * k + 1] + start;

        // the morph of each voice that fades, a step per sample for both its filters
        r.mixes = nullptr;
        // Both pointers stay null for a run in which no voice fades, and the mix tables are then
        // not filled.
        r.morphing = nullptr;
        if (fading)
        {
            r.mixes = mixes;
            r.morphing = morphing;
            for (int j = 0; j < len; ++j)
            {
                // Rebuilt for each sample, so after the loop it tells whether any fade goes on
                // into the next run. If the last fade ends inside this run, the remaining samples
                // still get entries, with mix and mask 0.
                fading = false;
                for (int k = 0; k < lanes; ++k)
                {
                    SaturatingSvf& L = filterOf (0, k);
                    float mx = 0.0f;
                    std::uint32_t on = 0;
                    if (k >= count)
                    {
                        // Copies the lane before, so the values pass along from the last real
                        // voice: with six voices, lane 6 copies 5 and lane 7 copies 6. The morph
                        // itself is stepped once per sample.
                        mx = mixes[lanes * j + k - 1];
                        on = morphing[lanes * j + k - 1];
                    }
                    else if (L.fading)
                    {
                        // The right filter's morph is stepped too and its value dropped, which
                        // keeps both channels at the same point of the fade.
                        filterOf (1, k).nextMix();
                        mx = L.nextMix();
                        on = ~std::uint32_t (0);
                        fading = fading || L.fading;
                    }
                    mixes[lanes * j + k] = mx;
                    morphing[lanes * j + k] = on;
                }
            }
        }

        svf::runOctetAvx (state, r);
    }

    // Goes over real voices only and gives both channels the lane's g and guard, with s1 and s2
    // set to twice z1 and z2 as runStereo() does, so the next block may go through any of the
    // routines.
    for (int k = 0; k < count; ++k)
        for (int vec = 0; vec < 2; ++vec)
        {
            SaturatingSvf& f = *filters[2 * k + vec];
            f.z1 = state.z1[vec][k]; f.s1 = 2.0f * state.z1[vec][k];
            f.z2 = state.z2[vec][k]; f.s2 = 2.0f * state.z2[vec][k];
            f.hp = state.hp[vec][k]; f.bp = state.bp[vec][k]; f.lp = state.lp[vec][k];
            f.g = state.g[k];
            f.guard = state.guard[k];
        }
}
