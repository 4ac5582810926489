#include "core/PreferencesFile.h"

#include "core/PreferencesText.h"

namespace
{
/** Files larger than this are not preferences files; only their beginning is read. */
constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

/** A name beside the file that nothing uses yet. */
juce::File unusedKeepName (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto candidate = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp);
    for (int n = 2; candidate.exists() && n < 1000; ++n)
        candidate = file.getSiblingFile (file.getFileName() + ".unreadable-" + stamp + "-" + juce::String (n));
    return candidate;
}
} // namespace

PreferencesFile::PreferencesFile (const juce::File& f, int millisecondsBeforeSaving, bool readOnly)
    : juce::PropertySet (true), file (f), delay (millisecondsBeforeSaving), writable (! readOnly)
{
    load();
}

PreferencesFile::~PreferencesFile()
{
    stopTimer();
    saveIfNeeded();
}

void PreferencesFile::load()
{
    if (! file.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    bool readAll = false;
    {
        juce::FileInputStream in (file);
        if (in.openedOk())
        {
            const auto size = in.getTotalLength();
            in.readIntoMemoryBlock (bytes, (ssize_t) juce::jmin ((int64_t) size, kMaxFileBytes));
            readAll = (int64_t) size <= kMaxFileBytes && (int64_t) bytes.getSize() == (int64_t) size;
        }
    }

    auto contents = PreferencesText::read (bytes.getData(), bytes.getSize());
    if (! readAll && contents.readable)
    {
        contents.readable = false;
        contents.problem = "it could not be read to its end";
    }
    {
        // Nothing is held yet: the values are taken over whole, with no search per key.
        const juce::ScopedLock sl (getLock());
        getAllProperties() = contents.values;
    }
    readCompletely = contents.readable;
    if (contents.readable || ! writable)
        return; // a read-only file is never renamed; its owner says why nothing is saved

    // Keep the unreadable file for the user, never write over it.
    const auto kept = unusedKeepName (file);
    if (! kept.exists() && file.moveFileTo (kept))
    {
        keptCopy = kept;
        pending = true; // the settings that could be read go into a new file
        loadProblem = "Tarvo2 could not read its preferences file \"" + file.getFullPathName() + "\" ("
                      + contents.problem + "). It was kept as \"" + kept.getFileName()
                      + "\"; the settings that could be read from it are used.";
    }
    else
    {
        writable = false;
        loadProblem = "Tarvo2 could not read its preferences file \"" + file.getFullPathName() + "\" ("
                      + contents.problem + "). The settings that could be read from it are used; "
                      + "changes will not be saved.";
    }
}

void PreferencesFile::propertyChanged()
{
    pending = true;
    if (delay == 0)
        save();
    else if (delay > 0)
        startTimer (delay);
}

void PreferencesFile::timerCallback()
{
    saveIfNeeded();
    stopTimer();
}

bool PreferencesFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return pending;
}

bool PreferencesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! pending || save();
}

bool PreferencesFile::save()
{
    const juce::ScopedLock sl (getLock());
    if (! writable || file == juce::File())
        return false;
    if (! file.getParentDirectory().createDirectory().wasOk())
        return false;

    const auto text = PreferencesText::write (getAllProperties());
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    if (! temp.overwriteTargetFileWithTemporary())
        return false;
    pending = false;
    return true;
}
