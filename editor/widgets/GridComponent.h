#pragma once
// The XY grid: the five delay voices as handles on a 250 x 250 field. A handle is shown while
// its voice is on; its height shows the setting chosen by GridVertical and its horizontal place
// the one chosen by GridHorizontal. Dragging a handle writes those two settings and selects the
// voice; a double-click on empty ground switches the first silent voice on there, one on a handle
// switches that voice off. Every drag or double-click is one undo step. Message thread only.
//
// The model cache and placement live in GridComponent.cpp, the mouse in GridComponentMouse.cpp,
// the handle in GridTapComponent.cpp, the arithmetic in GridGeometry.

#include "editor/toolkit/Widget.h"
#include "editor/widgets/GridGeometry.h"

#include <array>

class GridComponent : public Widget
{
public:
    class TapComponent;

    /** The grid's fixed size. */
    static constexpr int kSize = 250;

    GridComponent();
    ~GridComponent() override;

    void initialiseFromModel() override;
    void parameterValueChanged (int parameterIndex, float normalisedValue) override;
    /** Places the handles from the cached values. */
    void poll() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** Writes the cached values into the change set's current side. */
    void storeChangeSet();
    /** The press test of one handle at (x, y); with reset the unlocked axes go to their defaults. */
    bool grabTap (int voice, int x, int y, bool reset);
    /** The parameter each axis of the voice shows; 0 for an axis value outside the table. */
    int getVerticalParameter (int voice) const noexcept;
    int getHorizontalParameter (int voice) const noexcept;
    /** The handle's vertical and horizontal value (0..1) from the cache. */
    float getVerticalValue (int voice) const noexcept;
    float getHorizontalPosition (int voice) const noexcept;

    TapComponent* getTap (int voice) const noexcept;
    int getSelectedVoice() const noexcept { return selectedVoice; }
    bool isDragging() const noexcept { return grabbedTap != nullptr; }

private:
    struct VoiceRecord
    {
        bool on = false, diatonic = false;
        // Normalised values, by the offset of the setting in the voice's parameter block.
        std::array<float, kVoiceParameterStride> values {};
    };

    /** The voice-block offsets of the nine settings the grid shows. */
    static const std::array<int, 9> kShownSettings;

    void readParameter (int parameterIndex, float value);
    int itemIndexOf (int parameterIndex, float value) const;
    /** The cached value of a parameter of the voice (0 for one the grid doesn't cache). */
    float& cachedValue (int voice, int parameterIndex) noexcept;
    /** One complete host gesture: begin, set, end. */
    void writeGesture (int parameterIndex, float value);
    /** The same for a voice setting; index 0 (an axis outside the table) writes nothing. */
    void writeSetting (int parameterIndex, float value);
    void placeTap (int voice);
    void switchVoiceOff (int voice);
    void switchVoiceOn (int voice, juce::Point<int> press);
    /** Ends a grid edit: the cache into the change set, one undo step, a fresh start. */
    void recordStep();

    std::array<TapComponent*, GridGeometry::kNumVoices> taps {};
    TapComponent* grabbedTap = nullptr;
    int selectedVoice = 0;
    juce::Point<int> grabOffset;
    bool fine = false;
    std::array<VoiceRecord, GridGeometry::kNumVoices> voices;
    int verticalAxis = 0, horizontalAxis = 0;
    bool tempoSync = false;
    int timeSnapItem = 0;
    bool verticalLock = false, horizontalLock = false;
    float scratch = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridComponent)
};
