/*
 * Polls the number of active voices and repaints when it differs from the one last stored.
 */
#include "editor/widgets/KUVPolyMeter.h"

#include "core/CoreInterfaces.h"
#include "editor/widgets/DigitReadout.h"

KUVPolyMeter::KUVPolyMeter()
{
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
}

void KUVPolyMeter::poll()
{
    auto* state = getContext().stateValues;
    if (state == nullptr)
        return;
    // The word also carries the slot count in its high half: 0x00200005 means 32 slots and 5
    // voices in use.
    const int n = voicesInUse (state->getNumActiveVoices());
    if (n != drawnCount)
    {
        drawnCount = n;
        repaint();
    }
}

void KUVPolyMeter::paint (juce::Graphics& g)
{
    DigitReadout::draw (g, *this, kBackgroundImage, juce::String (drawnCount));
}
