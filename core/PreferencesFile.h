#pragma once
// The preferences file object: a property set with keys ignoring case that writes itself to
// its file 25 ms after a change and when deleted, like JUCE's PropertiesFile, but read and
// written through the plug-in's own XML reader and writer (PreferencesText).
//
// A file that cannot be read completely (truncated, not UTF-8, not a properties file) is never
// overwritten: it is renamed beside the new one ("Tarvo2.xml.unreadable-<date>-<time>"), what
// could be read of it is kept, and getLoadProblem() says so for the core to report. It is
// renamed only in a folder of the user's own; elsewhere, or when the rename fails, the object
// never writes the file. A file reached through another user's link, or one the kernel makes,
// is not read at all (PlatformFiles::readRegularFile) and never written. Nor does it read, write or move anything at
// the path that is not a regular file (a pipe, a device, a socket, a folder).
//
// A save writes the whole text beside the file and moves it over the file only once every byte
// is on the disk (SafeFileWriter): a full disk leaves the old file as it was, and onSaveProblem
// tells why, once, until a save succeeds again.

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class PreferencesFile : public juce::PropertySet, private juce::Timer
{
public:
    /** Reads the file now (a missing file gives no values). A read-only object reads what it
        can and never writes, renames or makes anything; with a null File it only keeps the
        values in memory. */
    explicit PreferencesFile (const juce::File& file, int millisecondsBeforeSaving = 25, bool readOnly = false);
    /** Writes pending changes. */
    ~PreferencesFile() override;

    const juce::File& getFile() const noexcept { return file; }
    /** Writes the file now; false when it could not be written or must not be. */
    bool save();
    /** Writes the file when a change is pending; true when nothing was pending. */
    bool saveIfNeeded();
    bool needsToBeSaved() const;

    /** The values of those of the keys (ignoring case) that are set, found in one pass over
        the file's keys, not one search per key. */
    juce::StringPairArray getValues (const juce::StringArray& keys) const;

    /** Sets the values and removes the keys as setValue and removeValue would (one change
        notice when anything changed), in one pass over the file's keys. */
    void setValues (const juce::StringPairArray& values, const juce::StringArray& keysToRemove);

    /** Empty when the file was read completely; otherwise the message for the user. */
    const juce::String& getLoadProblem() const noexcept { return loadProblem; }
    /** False when the file was found but not read completely (cut short, damaged, unreadable). */
    bool wasReadCompletely() const noexcept { return readCompletely; }
    /** False for a read-only object and for a damaged file that could not be kept aside. */
    bool canWrite() const noexcept { return writable; }
    /** Where an unreadable file was kept; a null File when nothing was renamed. */
    const juce::File& getKeptCopy() const noexcept { return keptCopy; }

    /** Called, outside the object's lock and on the thread that saves, with the message for the
        user when a save fails after the last one succeeded (or the first save fails). Set it
        before the object is shared. */
    std::function<void (const juce::String& message)> onSaveProblem;

protected:
    void propertyChanged() override;

private:
    void timerCallback() override;
    void load();

    const juce::File file;
    const int delay;
    bool pending = false;
    bool writable = true;
    bool readCompletely = true;
    /** The last save failed (guarded by the lock). */
    bool failing = false;
    juce::String loadProblem;
    juce::File keptCopy;

    JUCE_DECLARE_NON_COPYABLE (PreferencesFile)
};
