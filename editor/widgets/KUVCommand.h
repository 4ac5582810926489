#pragma once
// An image button that sends its widget id as a UI command when released over it. Normal,
// hover and pressed pictures; without setImages it draws nothing, and an image id that is 0 or
// not registered shows as a cyan fill so a missing picture is seen at once.

#include "editor/toolkit/Widget.h"

class KUVCommand : public Widget
{
public:
    static constexpr juce::uint32 kMissingImageColour = 0xff00ffff;

    KUVCommand();

    void setImages (int normal, int pressedImageId, int hover) noexcept;

    bool isHovered() const noexcept { return hover; }
    bool isPressed() const noexcept { return pressed; }

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    /** A release over the button: sends the widget id as the command, with argument 0. */
    virtual void released();
    /** Sends the command when the core's command handler exists. */
    void sendCommand (int command, int argument);
    /** Draws the image at (0, 0), or the cyan fill when the id is 0 or has no image. */
    void drawImageOrMissing (juce::Graphics& g, int imageId);

private:
    int normalImage = 0, pressedImage = 0, hoverImage = 0;
    bool imagesSet = false;
    bool hover = false;
    bool pressed = false;
};
