#pragma once
// Sync time in bars to a delay time in ms at the current tempo, snapped to a grid.

#include "engine/module/mox_module.h"

class SyncTimeQuantizer : public Module
{
public:
    SyncTimeQuantizer();

    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    float getGridBars() const noexcept { return gridBars; }
    /** The delay in ms for a sixteenth of sixteenthMs and a sync time in bars. */
    float quantize (float sixteenthMs, float syncBars) const noexcept;

private:
    float gridBars = 1.0f;
    int stride0 = 1, stride1 = 1;
    bool staticOut = false;
};
