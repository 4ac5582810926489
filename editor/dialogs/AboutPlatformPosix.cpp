#include "editor/dialogs/AboutPlatform.h"

#if ! JUCE_WINDOWS

namespace AboutPlatform
{
juce::String architecture()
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

juce::String librariesNotice()
{
    // Debian's JUCE uses the system's libpng, zlib, FreeType and libjpeg instead of its bundled
    // copies; the standalone program's audio and MIDI devices come through ALSA.
    return "Uses libpng, zlib, FreeType (portions copyright The FreeType Project, www.freetype.org), "
           "libjpeg-turbo (based in part on the work of the Independent JPEG Group) and the ALSA library.";
}
} // namespace AboutPlatform

#endif
