#pragma once
// The About box: the About picture with the version, build and credits written over its
// dark lower part. A click anywhere closes it.

#include <juce_audio_processors/juce_audio_processors.h>

class AboutDialogComponent : public juce::Component
{
public:
    /** engineVersion: the audio engine's version text. wrapperType: how this build was loaded,
        which names the format in the text. */
    explicit AboutDialogComponent (const juce::String& engineVersion,
                                   juce::AudioProcessor::WrapperType wrapperType = juce::PluginHostType::getPluginLoadedAs());

    /** The text drawn in the box. */
    const juce::String& getAboutText() const noexcept { return aboutText; }

    /** Replaces the picture; a null image leaves the text on the plain dark fill. */
    void setPicture (const juce::Image& image) { picture = image; repaint(); }

    /** True when the picture decoded. */
    bool hasPicture() const noexcept { return picture.isValid(); }

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Composes the About text for the engine version and wrapper type. */
    static juce::String composeText (const juce::String& engineVersion, juce::AudioProcessor::WrapperType wrapperType);

    /** Fill behind the picture and the text, so the white text stays readable without it. */
    static constexpr juce::uint32 kBackground = 0xff1f1f22;

private:
    juce::Image picture;
    juce::String aboutText;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialogComponent)
};

/** UICommand::aboutBox: shows the About box, titled "About Tarvo2", and waits until it is closed
    (a click, Escape or the close button). */
void showAboutBox();
