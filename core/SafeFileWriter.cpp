#include "core/SafeFileWriter.h"

#include "core/platform/PlatformFiles.h"

namespace SafeFileWriter
{
juce::Result replaceContents (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File())
        return juce::Result::fail ("no file name");
    const auto there = PlatformFiles::attributesOf (file);
    const bool danglingLink = there.isLink && ! there.isFolder && ! file.exists();
    if (there.exists && ! there.isRegularFile && ! danglingLink)
        return juce::Result::fail (there.isFolder ? "a folder is in its place" : "something that is not a file is in its place");

    // A name of its own beside the file: on the same disk, so that the move is one step, and
    // hidden, with no ".xml" at its end, so that no list of presets ever shows one left behind.
    juce::Random random;
    juce::File temporary;
    for (int attempt = 0; attempt < 100 && temporary == juce::File(); ++attempt)
    {
        const auto candidate = file.getSiblingFile ("." + file.getFileName() + ".saving-"
                                                    + juce::String::toHexString (random.nextInt64()));
        if (! PlatformFiles::attributesOf (candidate).exists)
            temporary = candidate;
    }
    if (temporary == juce::File())
        return juce::Result::fail ("no free name for a new file beside it");

    if (const auto written = PlatformFiles::writeNewFile (temporary, data, size); written.failed())
        return written;
    if (! PlatformFiles::moveFileReplacing (temporary, file))
    {
        temporary.deleteFile();
        return juce::Result::fail ("the new file could not take the old one's place");
    }
    return juce::Result::ok();
}

juce::Result replaceContents (const juce::File& file, const juce::String& text)
{
    return replaceContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace SafeFileWriter
