#include "editor/dialogs/AboutPlatform.h"

#if JUCE_WINDOWS

namespace AboutPlatform
{
juce::String architecture()
{
    // The Windows deliverables: the 64-bit VST, the 32-bit VST and the 32-bit program.
    return sizeof (void*) == 8 ? "x86 64-bit" : "x86 32-bit";
}

juce::String formatName (juce::AudioProcessor::WrapperType wrapperType)
{
    return wrapperType == juce::AudioProcessor::wrapperType_Standalone ? "standalone application" : "VST";
}

juce::String librariesNotice()
{
    // Linked in statically; text and sound come from Windows itself.
    return "Uses libpng, zlib and libjpeg-turbo (based in part on the work of the Independent JPEG Group).";
}
} // namespace AboutPlatform

#endif
