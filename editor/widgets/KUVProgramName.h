#pragma once
// The program's name in the editor's top bar (widget 100003), with "*" after it while the A/B
// compare shows the stored program. A click opens the preset browser; the wheel steps to the
// previous (up) or next (down) program.

#include "editor/toolkit/IProgramNameDisplay.h"
#include "editor/toolkit/Widget.h"

class KUVProgramName : public Widget, public IProgramNameDisplay
{
public:
    static constexpr int kWidth = 160, kHeight = 20;
    static constexpr int kWidgetId = 100003;
    static constexpr int kArrowImage = 10019;

    KUVProgramName();

    void setName (const juce::String& newName) override;
    const juce::String& getName() const noexcept { return name; }
    /** The name, with "*" appended while comparing. */
    juce::String getDisplayText() const;
    const juce::String& getDrawnText() const noexcept { return drawnText; }

    void poll() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    void sendCommand (int command);

    juce::String name;
    juce::String drawnText;
    juce::Font font;
    bool hover = false;
};
