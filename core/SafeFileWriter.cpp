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
void removeStaleTemporaries (const PlatformFiles::Place& place)
{
    const auto staleBefore = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (kStaleTemporarySeconds);
    // The names first, compared as text (no pattern, where the characters of a file name could
    // have a meaning): only the few of our form are looked at on the disk, not every file of a
    // folder that may hold a hundred thousand.
    const auto file = place.getFile();
    for (const auto& name : place.namesStartingWith (temporaryPrefixOf (file)))
    {
        if (! isTemporaryOf (name, file))
            continue;
        const auto there = place.attributesOf (name);
        if (there.isLink || ! there.isRegularFile || place.modificationTimeOf (name) >= staleBefore)
            continue;
        place.remove (name);
    }
}

std::function<void()>& hookBeforeWriting()
{
    static std::function<void()> hook;
    return hook;
}

Outcome failure (Outcome::Failure kind, const juce::String& reason, const juce::File& file = {})
{
    Outcome outcome;
    outcome.failure = kind;
    outcome.reason = reason;
    outcome.file = file;
    return outcome;
}

/** Where a save of the file writes (the name in the place's folder) and what is there now; the
    refusal when it must not write at all. */
Outcome lookAt (const juce::File& file, PlatformFiles::Place& place, PlatformFiles::Attributes& there)
{
    if (file == juce::File())
        return failure (Outcome::Failure::other, "no file name");
    // Through a link, the file it leads to is the one replaced, in its own folder: the link
    // (a preferences file kept in a folder of the user's dotfiles, say) stays as it is. Found
    // once, in a folder held open, where everything after is done.
    place = PlatformFiles::Place (file, true);
    if (! place.isOpen())
        return failure (Outcome::Failure::other, place.getProblem());
    there = place.attributesOf (place.getName());
    // A link that was not followed (another user's; on Windows one to nothing) is itself
    // replaced by the new file: whatever it leads to is never written, nor its mode copied.
    if (there.isLink)
        return {};
    if (there.exists && ! there.isRegularFile)
        return failure (Outcome::Failure::other,
                        there.isFolder ? "a folder is in its place" : "something that is not a file is in its place");
    // Renaming over it needs no right to the file itself: a file the user may not write to is
    // refused here, not replaced.
    if (there.exists && (there.readOnly || ! place.canWrite (place.getName())))
        return failure (Outcome::Failure::readOnly, kReadOnlyReason, place.getFile());
    return {};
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

Outcome checkBeforeSaving (const juce::File& file)
{
    PlatformFiles::Place place;
    PlatformFiles::Attributes there;
    auto refused = lookAt (file, place, there);
    // A folder that is not there is no reason to refuse beforehand: the save itself fails, and
    // says so.
    if (refused.failed() && place.isFolderMissing())
        return {};
    return refused;
}

void setHookBeforeWriting (std::function<void()> hook) { hookBeforeWriting() = std::move (hook); }

Outcome replaceContents (const juce::File& file, const void* data, size_t size)
{
    PlatformFiles::Place place;
    PlatformFiles::Attributes there;
    if (auto refused = lookAt (file, place, there); refused.failed())
        return refused;
    if (const auto& hook = hookBeforeWriting())
        hook();

    removeStaleTemporaries (place);

    // A name of its own beside the file: on the same disk, so that the move is one step, and
    // hidden, with no ".xml" at its end, so that no list of presets ever shows one left behind.
    juce::Random random;
    juce::String temporary;
    for (int attempt = 0; attempt < 100 && temporary.isEmpty(); ++attempt)
    {
        const auto candidate = temporaryPrefixOf (place.getFile()) + juce::String::toHexString (random.nextInt64());
        if (! place.attributesOf (candidate).exists)
            temporary = candidate;
    }
    if (temporary.isEmpty())
        return failure (Outcome::Failure::other, "no free name for a new file beside it");

    // A link replaced itself gives the new file nothing of its own: it is made as any new file.
    const bool keepsTheOldFile = there.exists && ! there.isLink;
    if (const auto written = place.writeNewFile (temporary, data, size, keepsTheOldFile ? &there : nullptr); written.failed())
        return failure (Outcome::Failure::other, written.getErrorMessage());
    if (const auto moved = place.moveReplacing (temporary, place.getName()); moved.failed())
    {
        place.remove (temporary);
        return failure (Outcome::Failure::other, "the new file could not take the old one's place: " + moved.getErrorMessage());
    }
    // The move is on the disk only once the folder is: a file system that cannot flush a folder
    // has nothing more to flush.
    place.flush();
    return {};
}

Outcome replaceContents (const juce::File& file, const juce::String& text)
{
    return replaceContents (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String saveFailedMessage (const juce::String& what, const juce::File& file, const Outcome& outcome)
{
    if (outcome.failure == Outcome::Failure::readOnly)
    {
        const auto& readOnly = outcome.file != juce::File() ? outcome.file : file;
        return what + " could not be saved: its file \"" + readOnly.getFullPathName() + "\" is read-only. "
               + "The file was left as it was. Please ensure that the logged-in user may write to that file.";
    }
    // Windows' reasons end with a full stop of their own.
    return what + " could not be saved because Tarvo2 cannot write to the file \"" + file.getFullPathName() + "\" ("
           + outcome.reason.trimCharactersAtEnd (".") + ")." + (file.exists() ? " The file was left as it was." : "");
}
} // namespace SafeFileWriter
