#include "editor/dialogs/AboutDialogComponent.h"

#include "editor/dialogs/KUVModalDialogWindow.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ToolkitImages.h"
#include "engine/voice/mox_audiostream.h"

namespace
{
juce::String architectureName()
{
#if JUCE_LINUX
    juce::String os ("Linux ");
#else
    juce::String os;
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return os + "x86 64-bit";
#elif defined(__i386__) || defined(_M_IX86)
    return os + "x86 32-bit";
#elif defined(__aarch64__)
    return os + "ARM 64-bit";
#else
    return os + (sizeof (void*) == 8 ? "64-bit" : "32-bit");
#endif
}

juce::String formatName (juce::AudioProcessor::WrapperType wrapperType)
{
    // VST 2.4 is this build's one plug-in format; the standalone program is the other deliverable.
    return wrapperType == juce::AudioProcessor::wrapperType_Standalone ? "standalone application" : "VST 2.4";
}

// What the binary links besides the C and C++ runtime: JUCE, and through it the system's
// libpng, zlib, FreeType and libjpeg (Debian's JUCE uses these instead of its bundled copies).
constexpr const char* kNotice =
    "Tarvo2 is made by Vesker. All rights reserved.\n"
    "VST is a trademark of Steinberg Media Technologies GmbH.\n"
    "Built with JUCE %JUCE%. Uses libpng, zlib, FreeType (portions copyright The FreeType "
    "Project, www.freetype.org) and libjpeg-turbo (based in part on the work of the "
    "Independent JPEG Group).";
} // namespace

juce::String AboutDialogComponent::composeText (const juce::String& engineVersion,
                                                juce::AudioProcessor::WrapperType wrapperType)
{
    const auto juceVersion = juce::String (JUCE_MAJOR_VERSION) + "." + juce::String (JUCE_MINOR_VERSION) + "."
                             + juce::String (JUCE_BUILDNUMBER);
    return "Version " + juce::String ("2.2.3") + "\n" + "Interface engine 1.13.14 \nAudio engine " + engineVersion
           + "\nArchitecture " + architectureName() + " " + formatName (wrapperType) + "\n\n"
           + juce::String (kNotice).replace ("%JUCE%", juceVersion);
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
    g.drawMultiLineText (aboutText, 9, 124, getWidth() - 20, juce::Justification::left);
}

void AboutDialogComponent::mouseUp (const juce::MouseEvent&)
{
    if (auto* window = findParentDialogWindow (this))
        window->exitModalState (1);
}

void showAboutBox()
{
    AboutDialogComponent about (AudioStreamHandle::frameworkVersion());
    runModalDialog ("About Tarvo2", &about);
}
