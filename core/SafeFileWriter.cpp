#include "core/SafeFileWriter.h"

#include "core/platform/PlatformFiles.h"

namespace SafeFileWriter
{
namespace
{
constexpr const char* kTemporaryMark = ".saving-";

juce::String temporaryPrefixOf (const juce::File& file) { return "." + file.getFileName() + kTemporaryMark; }

/** Removes the hidden files earlier saves of the file left beside it and never moved: only
    regular files of exactly our form, and only old ones (a young one may be another program's
    save under way). Nothing else in the folder is touched. */
void removeStaleTemporaries (const juce::File& file)
{
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (kStaleTemporarySeconds);
    // Hidden files too (no ignoreHiddenFiles); every name is checked here, none is given to the
    // iterator as a pattern, where the characters of a file name could have a meaning.
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto& candidate = entry.getFile();
        if (! isTemporaryOf (candidate.getFileName(), file))
            continue;
        const auto there = PlatformFiles::attributesOf (candidate);
        if (there.isLink || ! there.isRegularFile || entry.getModificationTime() >= staleBefore)
            continue;
        candidate.deleteFile();
    }
}
} // namespace

bool isTemporaryOf (const juce::String& name, const juce::File& file)
{
    // The mark is followed by the hexadecimal digits of a 64-bit random number, 1 to 16 of them.
    const auto prefix = temporaryPrefixOf (file);
    if (! name.startsWith (prefix))
        return false;
    const auto digits = name.substring (prefix.length());
    return digits.length() >= 1 && digits.length() <= 16 && digits.containsOnly ("0123456789abcdef");
}

juce::Result replaceContents (const juce::File& file, const void* data, size_t size)
{
    if (file == juce::File())
        return juce::Result::fail ("no file name");
    // Through a link, the file it leads to is the one replaced, in its own folder: the link
    // (a preferences file kept in a folder of the user's dotfiles, say) stays as it is.
    juce::String linkProblem;
    const auto target = PlatformFiles::followLinks (file, linkProblem);
    if (target == juce::File())
        return juce::Result::fail (linkProblem);
    const auto there = PlatformFiles::attributesOf (target);
    if (there.exists && ! there.isRegularFile)
        return juce::Result::fail (there.isFolder ? "a folder is in its place" : "something that is not a file is in its place");
    // Renaming over it needs no right to the file itself: a file the user may not write to is
    // refused here, not replaced.
    if (there.exists && (there.readOnly || ! target.hasWriteAccess()))
        return juce::Result::fail (kReadOnlyReason);

    removeStaleTemporaries (target);

    // A name of its own beside the file: on the same disk, so that the move is one step, and
    // hidden, with no ".xml" at its end, so that no list of presets ever shows one left behind.
    juce::Random random;
    juce::File temporary;
    for (int attempt = 0; attempt < 100 && temporary == juce::File(); ++attempt)
    {
        const auto candidate = target.getSiblingFile (temporaryPrefixOf (target) + juce::String::toHexString (random.nextInt64()));
        if (! PlatformFiles::attributesOf (candidate).exists)
            temporary = candidate;
    }
    if (temporary == juce::File())
        return juce::Result::fail ("no free name for a new file beside it");

    if (const auto written = PlatformFiles::writeNewFile (temporary, data, size, there.exists ? &there : nullptr);
        written.failed())
        return written;
    if (const auto moved = PlatformFiles::moveFileReplacing (temporary, target); moved.failed())
    {
        temporary.deleteFile();
        return juce::Result::fail ("the new file could not take the old one's place: " + moved.getErrorMessage());
    }
    // The move is on the disk only once the folder is: a file system that cannot flush a folder
    // has nothing more to flush.
    PlatformFiles::flushFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result replaceContents (const juce::File& file, const juce::String& text)
{
    return replaceContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String saveFailedMessage (const juce::String& what, const juce::File& file, const juce::String& reason)
{
    const auto path = "\"" + file.getFullPathName() + "\"";
    if (reason == kReadOnlyReason)
        return what + " could not be saved: its file " + path + " is read-only. The file was left as it was. "
               + "Please ensure that the logged-in user may write to that file.";
    // Windows' reasons end with a full stop of their own.
    return what + " could not be saved because Tarvo2 cannot write to the file " + path + " ("
           + reason.trimCharactersAtEnd (".") + ")."
           + (file.exists() ? " The file was left as it was." : "");
}
} // namespace SafeFileWriter
