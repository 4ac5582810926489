#pragma once
// The voice filters eight voices at a time with AVX (SvfGroupAvx.cpp, compiled for AVX: call it
// only when mox::useAvx() is true). Plain data only crosses this interface.

#include <cstdint>

namespace svf
{
constexpr int kOctetLanes = 8;

/** Up to eight voices' filters: lane k holds voice k (lanes past the last voice repeat it), in one
    vector of left channels (0) and one of right channels (1). The terms of a step are computed
    once per sample for the eight voices and serve both vectors. */
struct OctetState
{
    float z1[2][kOctetLanes], z2[2][kOctetLanes], hp[2][kOctetLanes], bp[2][kOctetLanes], lp[2][kOctetLanes];
    float v[2][kOctetLanes];
    float guard[kOctetLanes], g[kOctetLanes], m[kOctetLanes];
    // all bits set where the lane's filter selects that output
    std::uint32_t pickLp[kOctetLanes], pickBp[kOctetLanes], pickHp[kOctetLanes];
    // every voice's cutoff and resonance are static: after the first sample of a block the terms
    // are those of these coefficients and resonances
    bool fixed;
    float gFixed[kOctetLanes], mFixed[kOctetLanes], rFixed[kOctetLanes];
};

/** One run of at most 64 samples of a block. */
struct OctetRun
{
    int len;
    /** The run's first sample in the block: the terms are the fixed ones from sample 1 on. */
    int start;
    /** Each lane's new coefficients and their m = 1 / (g^2 + 1), len values in a row. */
    const float* g[kOctetLanes];
    const float* m[kOctetLanes];
    const float* r[kOctetLanes];
    int rStride[kOctetLanes];
    const float* x[2][kOctetLanes];
    int xStride[2][kOctetLanes];
    /** The input after the run's last sample (the last one again at the end of a block). */
    float xAfter[2][kOctetLanes];
    /** At the start of a block, the state the first v is computed from; null otherwise. */
    const float (*s1)[kOctetLanes];
    const float (*s2)[kOctetLanes];
    /** Per sample and lane, the morph position and all bits where the lane morphs (8 len values
        each); null when no lane morphs in the run. */
    const float* mixes;
    const std::uint32_t* morphing;
    /** The outputs of the first owned lanes, len values each. */
    float* out[2][kOctetLanes];
    int owned;
};

/** Runs the filters of state over one run. */
void runOctetAvx (OctetState& state, const OctetRun& run) noexcept;
} // namespace svf
