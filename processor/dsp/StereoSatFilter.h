#pragma once
// Stereo two-pole state-variable filter with saturating damping and a low/band/high-pass morph.

#include "engine/module/mox_module.h"
#include "engine/mox_utils.h"
#include "processor/dsp/SaturatingSvf.h"

class StereoSatFilter : public Module
{
public:
    StereoSatFilter();

    bool prepare() override;
    void process (int n) noexcept override;
    void setSampleRate (float rate) override;
    bool handleEvent (const EngineEvent& e, Chain&) override;
    void reset() override;
    void processGroup (Module* const* group, int count, int n) noexcept override;
    void holdInputs (int n) noexcept override;
    void deliverOutputs (int n) noexcept override;

    const SaturatingSvf& getLeft() const noexcept { return left; }
    const SaturatingSvf& getRight() const noexcept { return right; }

private:
    static constexpr int kGroupKind = 74;
    /** Moves the cursors past n samples. */
    void advance (int n) noexcept;

    SaturatingSvf left, right;
    int stride[4] { 1, 1, 1, 1 };
    // The inputs kept for a grouped run and its outputs until they are delivered.
    float held[4][mox::kBlockSize] {};
    float results[2][mox::kBlockSize] {};
};
