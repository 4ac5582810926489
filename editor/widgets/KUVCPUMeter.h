#pragma once
// The engine's processor load in percent, smoothed (rises slowly, falls fast). Message thread.

#include "editor/toolkit/Widget.h"

class KUVCPUMeter : public Widget
{
public:
    static constexpr int kWidth = 47, kHeight = 15, kBackgroundImage = 10017;

    KUVCPUMeter();

    void poll() override;
    void paint (juce::Graphics& g) override;

    /** The percentage shown (0..100). */
    int getShownPercent() const noexcept;

private:
    float smoothed = 0.0f;
    int drawnPercent = -1;
};
