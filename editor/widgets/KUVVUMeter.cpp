/*
 * Shows the peak and clip state of an engine record that is looked up anew for each read. poll
 * compares the record with what paint last drew and asks for a repaint only when they differ;
 * paint then stores the new pair. A missing record reads as silence without clip.
 */
#include "editor/widgets/KUVVUMeter.h"

#include "editor/toolkit/ImageManager.h"
#include "editor/widgets/EngineModuleAccess.h"
#include "engine/module/mox_ug_meter.h"

#include <cmath>

KUVVUMeter::KUVVUMeter()
{
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
    linkedMeters.reserve (4);
}

void KUVVUMeter::setMeterSource (int index)
{
    chainId = kMeterChain;
    meterIndex = index;
}

void KUVVUMeter::addLinkedMeter (KUVVUMeter* other)
{
    if (other != nullptr)
        linkedMeters.push_back (other);
}

LevelRecord* KUVVUMeter::record() const
{
    // No source has been set yet.
    if (meterIndex < 0)
        return nullptr;
    // The engine hands the record out read-only; its clip flag is the one field the editor
    // clears, which the record's atomics allow from any thread.
    return static_cast<LevelRecord*> (const_cast<void*> (EngineModuleAccess::query (getContext(), chainId, meterIndex)));
}

int KUVVUMeter::frameForLevel (float peak) noexcept
{
    // Zero, negative and NaN peaks become 1e-5, or -100 dB, which falls below the scale and gives
    // frame 0.
    const double level = peak > 0.0f ? (double) peak : 1.0e-5;
    double x = (20.0 * std::log10 (level) + 70.0) / 70.0;
    x = std::isfinite (x) ? juce::jlimit (0.0, 1.0, x) : 0.0;
    // A peak of 0.1 is -20 dB, so x = 50 / 70 = 0.714; its cube 0.364 times 127 gives frame 46.
    return (int) (x * x * x * (double) kLastFrame);
}

void KUVVUMeter::clearClip()
{
    if (auto* r = record(); r != nullptr && r->takeClip())
        repaint();
}

void KUVVUMeter::poll()
{
    auto* r = record();
    const bool clip = r != nullptr && r->clip.load (std::memory_order_relaxed);
    const float peak = r != nullptr ? r->getPeak() : 0.0f;
    // Measured against the drawn level, not the previous poll, so a slow drift still adds up to a
    // repaint.
    if (clip != drawnClip || std::abs (drawnLevel - peak) > 5.0e-5f)
        repaint();
}

void KUVVUMeter::paint (juce::Graphics& g)
{
    auto* r = record();
    const float peak = r != nullptr ? r->getPeak() : 0.0f;
    const bool clip = r != nullptr && r->clip.load (std::memory_order_relaxed);

    if (auto* images = getContext().images)
    {
        g.drawImageAt (images->getImage (kBackgroundImage), 0, 0);
        const auto bar = images->getImage (clip ? kClippedBarImage : kBarImage);
        if (bar.isValid())
            g.drawImage (bar, 2, 1, kBarWidth, kBarHeight, kBarWidth * frameForLevel (peak), 0, kBarWidth, kBarHeight);
    }
    // Stored even when there are no images; otherwise poll would keep asking for repaints.
    drawnClip = clip;
    drawnLevel = peak;
}

void KUVVUMeter::mouseDown (const juce::MouseEvent&)
{
    clearClip();
    // Calls clearClip on the partners, not their mouseDown, so meters linked to each other don't
    // loop.
    for (auto& other : linkedMeters)
        if (other != nullptr)
            other->clearClip();
}
