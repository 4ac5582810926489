#include "core/PreferencesFile.h"

#include "core/PreferencesText.h"
#include "core/SafeFileWriter.h"
#include "core/platform/PlatformFiles.h"

#include <map>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
/** Files larger than this are not preferences files; only their beginning is read. */
constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

/** A name beside the file, in its open folder, that nothing uses yet. */
juce::String unusedKeepName (const PlatformFiles::Place& place)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto candidate = place.getName() + ".unreadable-" + stamp;
    for (int n = 2; place.attributesOf (candidate).exists && n < 1000; ++n)
        candidate = place.getName() + ".unreadable-" + stamp + "-" + juce::String (n);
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
    // Opened without waiting and read only when it is a regular file: a pipe at the path would
    // otherwise hold the host's thread forever, a device feed it endlessly.
    juce::MemoryBlock bytes;
    const auto found = PlatformFiles::readRegularFile (file, (size_t) kMaxFileBytes, bytes);
    using Status = PlatformFiles::ReadResult::Status;
    if (found.status == Status::missing)
        return;
    if (found.status == Status::refused)
    {
        // Nothing is read from it, and nothing is written there: the defaults are used.
        if (writable)
            loadProblem = "Tarvo2 does not read or save its settings in \"" + file.getFullPathName() + "\": "
                          + found.error + ". The default settings are used, and changes to them will not be kept.";
        writable = false;
        return;
    }
    if (found.status == Status::notAFile)
    {
        // Nothing is read from it, and it is never written over or moved: the defaults are used.
        if (writable)
            loadProblem = "Tarvo2 cannot read or save its settings: \"" + file.getFullPathName()
                          + "\", where its preferences file belongs, is not a file. The default settings are "
                          + "used, and changes to them will not be kept.";
        writable = false;
        return;
    }
    const bool readAll = found.status == Status::read && found.complete;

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

    // Keep the unreadable file for the user, never write over it: renamed in the folder it was
    // read from (a link at its name as the link), and only in a folder of the user's own.
    // Anyone else's (root saving with another user's home) is left as it is.
    const PlatformFiles::Place place (file, false);
    const auto keptName = place.isOpen() && place.folderBelongsToUser() ? unusedKeepName (place) : juce::String();
    if (keptName.isNotEmpty() && place.move (place.getName(), keptName))
    {
        const auto kept = file.getSiblingFile (keptName);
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

juce::StringPairArray PreferencesFile::getValues (const juce::StringArray& keys) const
{
    std::unordered_set<juce::String> wanted;
    for (const auto& k : keys)
        wanted.insert (k.toLowerCase());
    juce::StringPairArray found (true);
    const juce::ScopedLock sl (getLock());
    const auto& all = const_cast<PreferencesFile*> (this)->getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        if (wanted.count (all.getAllKeys()[i].toLowerCase()) != 0)
            found.set (all.getAllKeys()[i], all.getAllValues()[i]);
    return found;
}

void PreferencesFile::setValues (const juce::StringPairArray& values, const juce::StringArray& keysToRemove)
{
    // A file of tens of thousands of keys is written at every save: the changes are found
    // through a hash of their lower-case keys, not by a search per key.
    const auto& newKeys = values.getAllKeys();
    const auto& newValues = values.getAllValues();
    std::unordered_map<juce::String, int> changes;
    for (int i = 0; i < newKeys.size(); ++i)
        changes[newKeys[i].toLowerCase()] = i;
    std::unordered_set<juce::String> removals;
    for (const auto& k : keysToRemove)
        removals.insert (k.toLowerCase());

    bool changed = false;
    {
        const juce::ScopedLock sl (getLock());
        auto& all = getAllProperties();
        std::map<juce::String, juce::String> kept;
        std::vector<bool> found ((size_t) newKeys.size(), false);
        for (int i = 0; i < all.size(); ++i)
        {
            const auto& key = all.getAllKeys()[i];
            const auto lower = key.toLowerCase();
            if (removals.count (lower) != 0)
            {
                changed = true;
                continue;
            }
            auto value = all.getAllValues()[i];
            if (const auto change = changes.find (lower); change != changes.end())
            {
                found[(size_t) change->second] = true;
                changed = changed || newValues[change->second] != value;
                value = newValues[change->second];
            }
            kept.emplace (key, std::move (value));
        }
        for (int i = 0; i < newKeys.size(); ++i)
            if (! found[(size_t) i] && removals.count (newKeys[i].toLowerCase()) == 0)
            {
                kept.emplace (newKeys[i], newValues[i]);
                changed = true;
            }
        if (changed)
        {
            // No two keys are equal ignoring case, so the array adds each without a search.
            juce::StringPairArray updated (true);
            updated.addMap (kept);
            all = std::move (updated);
        }
    }
    if (changed)
        propertyChanged();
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
    {
        const juce::ScopedLock sl (getLock());
        if (! pending)
            return true;
    }
    return save();
}

bool PreferencesFile::save()
{
    juce::String problem;
    bool firstFailure = false;
    {
        const juce::ScopedLock sl (getLock());
        // A read-only object or one without a file never writes; its owner says why.
        if (! writable || file == juce::File())
            return false;
        if (! file.getParentDirectory().createDirectory().wasOk())
            problem = "its folder could not be made";
        else if (const auto written = SafeFileWriter::replaceContents (file, PreferencesText::write (getAllProperties()));
                 written.failed())
            problem = written.getErrorMessage();
        if (problem.isEmpty())
        {
            pending = false;
            failing = false;
            return true;
        }
        firstFailure = ! failing;
        failing = true;
    }
    // Told once, when saving starts to fail, not at every later attempt; outside the lock, so
    // that whoever shows the message may read the values.
    if (firstFailure && onSaveProblem)
        onSaveProblem ("Tarvo2 could not save its settings in its preferences file \"" + file.getFullPathName()
                       + "\" (" + problem + "). The file was left as it was; Tarvo2 tries again at the next "
                       + "change of a setting and when it closes.");
    return false;
}
