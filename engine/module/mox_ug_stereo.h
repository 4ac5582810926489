#pragma once
/*  Stereo placement.
      UGPan         (22): in 0 audio, in 1 position modulation (added to the offset set by SetValue);
                          out 0 left, 1 right. The position is smoothed per sample and starts fully
                          left; gains (1 - s^2) and (1 - (1 - s)^2), 0.75 each at the centre.
      UGWidenStereo (28): in 0 left, 1 right, 2 width modulation (added to the offset); width 1
                          passes the pair, 0 gives mono, above 1 raises the side signal.
*/

#include "engine/module/mox_module.h"

class UGPan final : public Module
{
public:
    UGPan() { setIO (2, 2); }

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    float getSmoothedPosition() const noexcept { return smoothed; }

private:
    float positionOffset = 0.5f;
    float smoothed = 0.0f;
    float coefficient = 0.005f;
    int strideAudio = 0, strideMod = 0;
};

class UGWidenStereo final : public Module
{
public:
    UGWidenStereo() { setIO (3, 2); }

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

private:
    float widthOffset = 0.0f;
    int strideL = 0, strideR = 0, strideW = 0;
};
