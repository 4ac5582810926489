#pragma once
// The pitch the tracker hears: the nearest note's name and a tuning ring (64 frames, 32 in
// tune, lower flat, higher sharp) read from the engine's pitch-guess module at every editor
// tick. The last note stays shown for 60 silent ticks (about 2 s). Message thread.

#include "editor/toolkit/Widget.h"

class PitchDisplay : public Widget
{
public:
    static constexpr int kWidth = 48, kHeight = 60, kRingSize = 48, kRingFrames = 64;
    static constexpr int kRingImage = 41;
    /** The main chain and the pitch-guess module's slot in it. */
    static constexpr int kChain = 3, kPitchGuessModule = 19;
    static constexpr int kHoldPolls = 60;

    PitchDisplay();

    void initialiseFromModel() override;
    void poll() override;
    void paint (juce::Graphics& g) override;

    /** The note name (no octave) nearest the MIDI pitch, a half rounding up; "" at or below 0. */
    static juce::String noteName (float pitch);
    /** The ring frame (0..63) of the pitch's distance from its nearest note. */
    static int ringFrame (float pitch) noexcept;

    /** The estimate now: a MIDI note number with fraction, 0 for no pitch or no module. */
    float readEstimate() const;
    bool hasSource() const;
    float getDrawnPitch() const noexcept { return drawnPitch; }

private:
    float drawnPitch = -1.0f;
    float shownPitch = 0.0f;
    int silentPolls = 0;
};
