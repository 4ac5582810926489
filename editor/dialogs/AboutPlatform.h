#pragma once
// The parts of the About text that depend on the system the build is for: the architecture,
// the plug-in format's name and the libraries the binary links besides JUCE. One file per
// system: AboutPlatformPosix.cpp, AboutPlatformWindows.cpp.

#include <juce_audio_processors/juce_audio_processors.h>

namespace AboutPlatform
{
/** The processor architecture, with the system where the text does not go without saying. */
juce::String architecture();

/** The deliverable's format: the plug-in format, or "standalone application". */
juce::String formatName (juce::AudioProcessor::WrapperType wrapperType);

/** The sentence crediting the third-party libraries the binary links besides JUCE. */
juce::String librariesNotice();
} // namespace AboutPlatform
