#pragma once
/*  UGSuperOsc: band-limited sawtooth, pulse, triangle and sine with hard sync.

    The first three are computed naively, delayed by 4 samples in a correction ring, and corrected
    at every jump (addBlep) and corner (addBlamp) with sub-sample precision. Output 1 marks the
    samples in which the phase wrapped (time since the wrap plus 1e-20); input 1 takes such marks
    and restarts the phase at the marked instant.

    Inputs: 0 pitch (tuner units), 1 sync marks, 2 pulse width. Outputs: 0 wave, 1 sync marks.
    Kernels are chosen per sub-block for the mode, whether the pitch is live and whether input 1
    is a stream, so no per-sample code tests them.
*/

#include "engine/module/mox_module.h"

class UGSuperOsc final : public Module
{
public:
    static constexpr int kRingLength = 256 + 72;

    UGSuperOsc();

    bool prepare() override;
    void process (int n) noexcept override;
    void tick() noexcept override;
    /** Stores the rate (a rate that is not above 0 keeps the previous one) and restarts the wave. */
    void setSampleRate (float rate) override;
    /** SetOscMode: 0 sawtooth, 1 pulse, 2 triangle, any other value sine. */
    bool handleEvent (const EngineEvent& e, Chain& chain) override;

    float getIncrement() const noexcept { return increment; }
    float getPhase() const noexcept { return phase; }
    int getMode() const noexcept { return mode; }

private:
    struct Saw;
    struct Pulse;
    struct Triangle;
    struct Sine;

    using BlockKernel = void (UGSuperOsc::*) (int);
    using SampleKernel = void (UGSuperOsc::*)();

    template <class Wave, bool pitchLive, bool sync> void blockKernel (int n) noexcept;
    template <class Wave, bool sync> void steadyKernel() noexcept;
    template <class Wave> void firstRunKernel() noexcept;
    template <class Wave, bool sync> void oneSample (float*& out0, float*& out1) noexcept;

    void updateIncrement (float pitch) noexcept;
    /** Pulse width folded into [increment, 1 - increment]. */
    float foldWidth (float x) const noexcept;
    float readWidth() const noexcept { return foldWidth (*in[2]); }
    /** Sync offset in phase units from a mark, limited to under one sample. */
    float syncOffset (float mark) const noexcept;
    void advanceRing() noexcept;

    static const BlockKernel blockKernels[4][2][2];
    static const SampleKernel steadyKernels[4][2];
    static const SampleKernel firstRunKernels[4];

    int stride[3] {};
    BlockKernel block = nullptr;
    SampleKernel sample = nullptr;
    float phase = 0.0f;
    alignas (16) float ring[kRingLength] {};
    int ringIndex = 0;
    bool resetPending = true;
    int segment = 0;
    float shape = 0.5f;
    float level = 0.5f;
    bool pitchIsStatic = true;
    bool syncConnected = false;
    int mode = 0;
    float lastPitch = -9999.999f;
    float increment = 0.000001f;
    float sampleRate = 44100.0f; // until the engine tells its rate
};
