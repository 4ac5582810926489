#pragma once
// A vertical peak meter with a clip light, reading one level meter of the engine's output chain.
// The bar spans -70 dB to 0 dB of peak level on a cubic law over 128 frames. A click clears the
// clip light of this meter and of its linked partners; so does the ClearClip UI event.
// Message thread; the level record is written by the audio thread and read here without a lock.

#include "editor/toolkit/IClipIndicator.h"
#include "editor/toolkit/Widget.h"

#include <vector>

struct LevelRecord;

class KUVVUMeter : public Widget, public IClipIndicator
{
public:
    static constexpr int kWidth = 7, kHeight = 73;
    /** The output chain of the engine, where the level meters sit. */
    static constexpr int kMeterChain = 4;
    static constexpr int kBackgroundImage = 10008, kBarImage = 10009, kClippedBarImage = 10010;
    static constexpr int kBarWidth = 3, kBarHeight = 71, kLastFrame = 127;

    KUVVUMeter();

    /** Reads the level meter with this module id (9, 10 input left and right; 11, 12 output). */
    void setMeterSource (int meterIndex);
    int getMeterIndex() const noexcept { return meterIndex; }
    /** A meter whose clip light a click on this one clears too; null is ignored. */
    void addLinkedMeter (KUVVUMeter* other);

    /** Clears the record's clip flag and repaints when it was set. */
    void clearClip() override;
    void poll() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** The bar frame (0..127) for a peak level. */
    static int frameForLevel (float peak) noexcept;
    /** True while the engine graph has the meter this widget reads. */
    bool hasSource() const { return record() != nullptr; }

private:
    /** The engine's record, asked for on every read; null when the graph has no such meter. */
    LevelRecord* record() const;

    int chainId = kMeterChain;
    int meterIndex = -1;
    // Safe pointers: a partner deleted first is skipped, not reached.
    std::vector<juce::Component::SafePointer<KUVVUMeter>> linkedMeters;
    bool drawnClip = false;
    float drawnLevel = 0.0f;
};
