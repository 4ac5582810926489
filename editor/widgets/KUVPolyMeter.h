#pragma once
// The number of sounding voices. Message thread.

#include "editor/toolkit/Widget.h"

class KUVPolyMeter : public Widget
{
public:
    static constexpr int kWidth = 48, kHeight = 15, kBackgroundImage = 10015;

    KUVPolyMeter();

    void poll() override;
    void paint (juce::Graphics& g) override;

    int getShownCount() const noexcept { return drawnCount; }
    /** The voices in use from the core's (slots << 16) | in-use word: its low 16 bits, signed. */
    static int voicesInUse (int32_t stats) noexcept { return (int) (int16_t) (uint16_t) (stats & 0xffff); }

private:
    int drawnCount = 0;
};
