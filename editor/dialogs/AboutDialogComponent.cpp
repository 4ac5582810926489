/*
 * Composes the About text once, in the constructor, and paints it over a picture decoded from the
 * toolkit's images. showAboutBox() keeps the component on its own stack and lends it to
 * runModalDialog(), which blocks until the window's modal loop ends. A click reaches mouseUp(),
 * which looks up the surrounding dialog window and ends that loop.
 */
#include "editor/dialogs/AboutDialogComponent.h"

#include "editor/dialogs/AboutPlatform.h"
#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ToolkitImages.h"
#include "engine/voice/mox_audiostream.h"

namespace
{
// What the binary links besides the C and C++ runtime: JUCE, and through it the libraries
// AboutPlatform names for this system.
constexpr const char* kNotice = "Tarvo2 is made by Vesker. All rights reserved.\n"
                                "VST is a trademark of Steinberg Media Technologies GmbH.\n"
                                "Built with JUCE %JUCE%. ";
} // namespace

juce::String AboutDialogComponent::composeText (const juce::String& engineVersion,
                                                juce::AudioProcessor::WrapperType wrapperType)
{
    const auto juceVersion = juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
                             + juce::String (JUCE_BUILDNUMBER);
    // The version replaces the %JUCE% mark in kNotice alone. kNotice ends in a space, not a line
    // break, so the libraries' sentence carries on in the same line.
    return "Version " + juce::String ("2.2.3") + "\n" + "Interface engine 1.13.14 \nAudio engine " + engineVersion
           + "\nArchitecture " + AboutPlatform::architecture() + " " + AboutPlatform::formatName (wrapperType)
           + "\n\n" + juce::String (kNotice).replace ("%JUCE%", juceVersion) + AboutPlatform::librariesNotice();
}

AboutDialogComponent::AboutDialogComponent (const juce::String& engineVersion,
                                            juce::AudioProcessor::WrapperType wrapperType)
    : aboutText (composeText (engineVersion, wrapperType)),
      font (getKuvDefaultFontHeight(), juce::Font::bold)
{
    picture = ToolkitImages::decodeNamed ("about.png");
    setSize (400, 282);
}

void AboutDialogComponent::paint (juce::Graphics& g)
{
    // Dark, not white: the text is white and must stay readable when the picture is missing.
    g.fillAll (juce::Colour (kBackground));
    if (picture.isValid())
        g.drawImageAt (picture, 0, 0);
    g.setColour (juce::Colour (0xffffffff));
    g.setFont (font);
    // 124 is the first line's baseline, not its top. At 400 wide the text wraps at 380, which
    // leaves 11 pixels free on the right.
    g.drawMultiLineText (aboutText, 9, 124, getWidth() - 20, juce::Justification::left);
}

void AboutDialogComponent::mouseUp (const juce::MouseEvent&)
{
    // Outside a dialog window there is nothing to close and the click is ignored.
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (1);
}

void showAboutBox()
{
    AboutDialogComponent about (AudioStreamHandle::frameworkVersion());
    runModalDialog ("About Tarvo2", &about);
}
