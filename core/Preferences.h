#pragma once
// The user settings file "Tarvo2.xml", shared by every deliverable of one user, and the
// core's keys in it. All plug-in instances of one process share one file object, so one
// instance's save never drops what another wrote.

#include "core/PreferencesFile.h"
#include "core/platform/PreferencesPlaces.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class MidiCCMap;
class ParameterManager;
class PartsetRegistry;

/** The process-wide preferences file object. Message thread or the thread that makes a core. */
class SharedPreferencesFile
{
public:
    /** Where the file is searched, in order. */
    struct Locations
    {
        juce::File pluginFolder;   // the folder of the running plug-in or program
        juce::File perUserFile;    // ~/.Vesker/Tarvo2.xml on Linux
        juce::File allUsersFile;   // /var/.Vesker/Tarvo2.xml on Linux
        /** Whether an existing, writable all-users file is taken before the per-user one
            (Windows, where settings files are shared by all users first). */
        bool allUsersFirst = PreferencesPlaces::allUsersFirst();
    };

    static Locations defaultLocations();
    /** Replaces the search places for files opened from now on (tests). */
    static void setLocations (const Locations& l);
    static void resetLocations();
    static Locations getLocations();

    /** The open shared file, opening it when no core holds it. Where no place is usable, a
        file object that never writes: with what could be read of an existing file that cannot
        be written, or with no values. */
    static std::shared_ptr<SharedPreferencesFile> acquire();

    ~SharedPreferencesFile();

    PreferencesFile& getFile() noexcept { return *file; }
    /** Writes pending changes now. */
    bool flush();
    /** False when the settings cannot be saved (no usable place was found). */
    bool canSave() const noexcept { return file->canWrite(); }
    /** The message about a file that could not be read or cannot be written (empty when there
        is none), for standard output: given to the first caller only. */
    juce::String takeLoadProblem();
    /** The same message for the first editor that opens: given to the first caller only; with
        it, a failed save's message that no open editor has shown yet. */
    juce::String takeProblemToShow();

    /** Shows a message in an open editor now; false, showing nothing, when it has none open. */
    using MessageShower = std::function<bool (const juce::String& message)>;
    /** A failed save is told through the first of these that shows it; when none does, it is
        written to standard output and kept for the next editor that opens. The owner removes
        its shower before it goes; removal waits for a message being shown through it. */
    void addMessageShower (const void* owner, MessageShower shower);
    void removeMessageShower (const void* owner);

    static juce::PropertiesFile::Options makeOptions (bool commonToAllUsers);
    /** An existing file that is not read-only (permission bits too: root passes every access test). */
    static bool isUsableFile (const juce::File& f);

private:
    SharedPreferencesFile (std::unique_ptr<PreferencesFile> f, const juce::String& problem);
    /** Never null; problem tells why nothing will be saved, when so. */
    static std::unique_ptr<PreferencesFile> open (juce::String& problem);
    /** Why an existing file (or folder) that is no usable place cannot hold the settings. */
    static juce::String cannotSaveMessage (const juce::File& f);
    juce::String getProblem() const;
    juce::String takeProblemOnce (bool& taken);
    void reportSaveProblem (const juce::String& message);

    std::unique_ptr<PreferencesFile> file;
    const juce::String openProblem;
    bool problemTaken = false, problemShown = false;
    /** Guards the showers and the save message still to show. */
    std::mutex showersLock;
    std::map<const void*, MessageShower> showers;
    juce::String saveProblemToShow;
};

/** The core's keys: the values loaded from the file and written back to it. */
class CorePreferences
{
public:
    static constexpr const char* kVersion = "2.2.3";
    static constexpr const char* kDefaultCategories = "Comb,Diatonic,Echo,Filter,Harmony,Pitch,Stutter,XY";
    static constexpr const char* kNoFileMessage
        = "Tarvo2 could not create a preferences file. Please ensure that the logged-in user has permissions "
          "to create either user or system preferences.";

    CorePreferences();
    ~CorePreferences();

    /** Opens (or shares) the file and reads the core's keys; false when no usable place was
        found: the keys then come from a file that cannot be written, or are the defaults, and
        nothing will be saved. */
    bool load (juce::ChangeBroadcaster* midiLearnBroadcaster = nullptr, MidiCCMap* controllerMap = nullptr);
    /** Controller ties and the deleted factory partsets of every kind; false without a file. */
    bool loadPartsetPreferences (MidiCCMap& controllerMap, PartsetRegistry* partsets,
                                 juce::ChangeBroadcaster* midiLearnBroadcaster = nullptr);
    /** Writes the core's keys; false without a file, or when they cannot be saved. The file
        object writes itself 25 ms later. */
    bool save (MidiCCMap* controllerMap, PartsetRegistry* partsets);

    /** Null when no usable place was found. */
    PreferencesFile* getFile() const noexcept { return shared != nullptr ? &shared->getFile() : nullptr; }
    /** The message about a preferences file that could not be read or cannot be written,
        once per process for standard output and once for the first editor; else empty. */
    juce::String takeLoadProblem() { return shared != nullptr ? shared->takeLoadProblem() : juce::String(); }
    juce::String takeProblemToShow() { return shared != nullptr ? shared->takeProblemToShow() : juce::String(); }
    juce::String getPreference (const juce::String& key) const;
    void setPreference (const juce::String& key, const juce::var& value);
    /** Writes pending changes now. */
    bool flush();
    /** Lets go of the shared file (the last holder's release writes it). */
    void release();
    /** How this core shows a failed save's message in its open editor; set before load. */
    void setMessageShower (SharedPreferencesFile::MessageShower shower) { messageShower = std::move (shower); }

    /** The folder "." stands for: the plug-in's own. */
    static juce::String pluginFolderPath();
    /** Splits at ",", removes later duplicates (case-sensitive) and empty or blank entries. */
    static void appendCleanList (juce::StringArray& list, const juce::String& text);
    /** Removes later duplicates (case-sensitive) and empty or blank entries, in linear time. */
    static void cleanList (juce::StringArray& list);
    /** The library root a "LibraryRoot" text names: ".", "./" or ".\\" the plug-in's folder,
        another relative path below the folder of the preferences file, else the text. */
    static juce::String resolveLibraryRoot (const juce::String& text, const juce::File& preferencesFile);

    int windowX = -100, windowY = -100;
    std::unique_ptr<juce::XmlElement> audioSetup;
    juce::String author, defaultPreset;
    bool modalPresetBrowser = false;
    juce::String libraryRoot;
    juce::StringArray deletedFactoryPresets, presetCategories;
    juce::String currentFolder;
    juce::String defaultFont;
    /** The installed typeface that defaultFont names, as the system spells it; empty when none
        does. The editor gives it to the look-and-feel. */
    juce::String defaultTypefaceName;
    float defaultFontSize = -1.0f;
    /** Whether the stored version's prefix differed from this version's at the last load. */
    bool versionChanged = false;

private:
    std::shared_ptr<SharedPreferencesFile> shared;
    SharedPreferencesFile::MessageShower messageShower;
};
