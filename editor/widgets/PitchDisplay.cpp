#include "editor/widgets/PitchDisplay.h"

#include "editor/toolkit/BitmapText.h"
#include "editor/toolkit/ImageManager.h"
#include "editor/widgets/EngineModuleAccess.h"

#include <atomic>
#include <cmath>

namespace
{
/** Nearest note n and the remainder f in -0.5..0.5 (a half rounds up). */
int nearestNote (float pitch, float& fraction) noexcept
{
    int n = (int) pitch;
    fraction = pitch - (float) n;
    if (fraction >= 0.5f)
    {
        ++n;
        fraction = pitch - (float) n;
    }
    return n;
}
} // namespace

PitchDisplay::PitchDisplay()
{
    setFixedSize (kWidth, kHeight);
    setWantsPoll (true);
    setInterceptsMouseClicks (false, false);
}

void PitchDisplay::initialiseFromModel()
{
    // The module is looked up on every read (readEstimate), never kept.
}

bool PitchDisplay::hasSource() const
{
    return EngineModuleAccess::query (getContext(), kChain, kPitchGuessModule) != nullptr;
}

float PitchDisplay::readEstimate() const
{
    // The pitch guess's note is an atomic float that the audio thread stores as it runs.
    const auto* estimate = static_cast<const std::atomic<float>*> (
        EngineModuleAccess::query (getContext(), kChain, kPitchGuessModule));
    if (estimate == nullptr)
        return 0.0f;
    const float value = estimate->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : 0.0f;
}

juce::String PitchDisplay::noteName (float pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    float fraction = 0.0f;
    const int n = nearestNote (pitch, fraction);
    return n > 0 ? juce::String (names[n % 12]) : juce::String();
}

int PitchDisplay::ringFrame (float pitch) noexcept
{
    float fraction = 0.0f;
    nearestNote (pitch, fraction);
    return juce::jlimit (0, kRingFrames - 1, (int) ((fraction + 0.5f) * (float) kRingFrames));
}

void PitchDisplay::poll()
{
    const float p = readEstimate();
    if (std::abs (p - drawnPitch) <= 4.0e-5f)
        return;
    if (p > 0.0f)
        silentPolls = 0;
    else if (++silentPolls <= kHoldPolls)
        return;
    shownPitch = p;
    repaint();
}

void PitchDisplay::paint (juce::Graphics& g)
{
    // The pitch the last poll chose to show: a repaint for any other reason keeps a held note.
    const float p = shownPitch;
    drawnPitch = p;
    auto* images = getContext().images;
    if (images == nullptr)
        return;

    const int frame = ringFrame (p);
    const auto ring = images->getImage (kRingImage);
    if (ring.isValid())
        g.drawImage (ring, 0, 0, kRingSize, kRingSize, kRingSize * frame, 0, kRingSize, kRingSize);
    drawBitmapTextAligned (g, noteName (p), 0, kRingSize, kWidth, false, *images, getRegularFont());
}
