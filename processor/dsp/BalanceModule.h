#pragma once
// Pans a voice's stereo output, or passes the left channel alone in mono.

#include "engine/module/mox_module.h"

class BalanceModule : public Module
{
public:
    BalanceModule();

    bool beginBlock() override { return true; }
    bool prepare() override;
    void process (int n) noexcept override;
    bool handleEvent (const EngineEvent& e, Chain&) override;

    bool isMono() const noexcept { return monoOutput; }
    static float leftGain (float b) noexcept { return (1.0f - b * b) * 1.3333334f; }
    static float rightGain (float b) noexcept { return (1.0f - (1.0f - b) * (1.0f - b)) * 1.3333334f; }

private:
    bool monoOutput = false;
    bool monoNow = false;
    int stride[3] { 1, 1, 1 };
};
