#pragma once
// Plain stand-ins for the four kinds of widget the editor's frame is built from (panel, command
// button, label, program name), registered under the toolkit's type ids 0, 3, 4 and 5 until the
// full widget classes take those ids. They draw and behave as the frame needs and no more.
// Message thread only.

#include "editor/toolkit/IImageDisplay.h"
#include "editor/toolkit/IProgramNameDisplay.h"
#include "editor/toolkit/Widget.h"

namespace EditorFrameWidgets
{
/** A panel drawing nothing (modes 0, 2), its image (1), the top bar's framed fill (3) or a
    flat fill (4, 5). It lets its children have the mouse; the lights flash on it. */
class Panel final : public Widget,
                    public IImageDisplay
{
public:
    Panel();
    /** Shows the image over the widget (draw mode 1). */
    void setImage (int imageId);
    void setDrawMode (int mode);
    int getImage() const noexcept { return imageId; }
    int getDrawMode() const noexcept { return drawMode; }

    void showImage (int id) override { setImage (id); }
    void paint (juce::Graphics&) override;

private:
    int imageId = 0, drawMode = 0;
};

/** A picture button that sends its widget id as a UI command when released over it. */
class CommandButton final : public Widget
{
public:
    CommandButton();
    void setImages (int normal, int pressed, int hover);

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int normalImage = 0, pressedImage = 0, hoverImage = 0;
    bool imagesSet = false, hover = false, pressed = false;
};

/** One line of dark bold text, left-aligned and shortened with an ellipsis. */
class Label final : public Widget
{
public:
    Label();
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }
    void paint (juce::Graphics&) override;

private:
    juce::String text;
};

/** The program's name (160 x 20, polled), with "*" while the compare shows the stored program.
    A click asks for the preset browser; the wheel steps through the programs. */
class ProgramName final : public Widget,
                          public IProgramNameDisplay
{
public:
    ProgramName();
    void setName (const juce::String& newName) override;
    /** The name and the compare mark as they are now. */
    juce::String getDisplayText();

    void poll() override;
    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void send (int command);

    juce::String name, drawnText;
    bool hover = false;
};
} // namespace EditorFrameWidgets
