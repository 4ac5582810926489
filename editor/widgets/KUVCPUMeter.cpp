/*
 * Polls the processor load, smooths it and shows it as a whole percentage.
 */
#include "editor/widgets/KUVCPUMeter.h"

#include "core/CoreInterfaces.h"
#include "editor/widgets/DigitReadout.h"

#include <cmath>

KUVCPUMeter::KUVCPUMeter()
{
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
}

int KUVCPUMeter::getShownPercent() const noexcept { return juce::jlimit (0, 100, (int) (smoothed * 100.0f)); }

void KUVCPUMeter::poll()
{
    auto* state = getContext().stateValues;
    if (state == nullptr)
        return;

    const float c = state->getCpuLoad() * 0.01f;
    // A load under 1 percent or not finite drops to 0 at once. Otherwise a rise closes a tenth of
    // the gap per poll, a fall half: from 0 towards 0.5 it reads 0.05, then 0.095.
    if (! std::isfinite (c) || c < 0.01f)
        smoothed = 0.0f;
    else
        smoothed += (c - smoothed) * (c > smoothed ? 0.1f : 0.5f);
    smoothed = juce::jlimit (0.0f, 1.0f, smoothed);

    // drawnPercent starts at -1, so the first poll with state values asks for a repaint.
    if ((int) (smoothed * 100.0f) != drawnPercent)
        repaint();
}

void KUVCPUMeter::paint (juce::Graphics& g)
{
    drawnPercent = getShownPercent();
    DigitReadout::draw (g, *this, kBackgroundImage, juce::String (drawnPercent) + "%");
}
