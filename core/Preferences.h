#pragma once
// The user settings file "Tarvo2.xml", shared by every deliverable of one user, and the
// core's keys in it. All plug-in instances of one process share one file object, so one
// instance's save never drops what another wrote.

#include "core/PreferencesFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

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
    };

    static Locations defaultLocations();
    /** Replaces the search places for files opened from now on (tests). */
    static void setLocations (const Locations& l);
    static void resetLocations();
    static Locations getLocations();

    /** The open shared file, opening it when no core holds it; null when no place is usable. */
    static std::shared_ptr<SharedPreferencesFile> acquire();

    ~SharedPreferencesFile();

    PreferencesFile& getFile() noexcept { return *file; }
    /** Writes pending changes now. */
    bool flush();
    /** The message about an unreadable file, given to the first caller only. */
    juce::String takeLoadProblem();

    static juce::PropertiesFile::Options makeOptions (bool commonToAllUsers);
    /** An existing file that is not read-only (permission bits too: root passes every access test). */
    static bool isUsableFile (const juce::File& f);

private:
    explicit SharedPreferencesFile (std::unique_ptr<PreferencesFile> f) : file (std::move (f)) {}
    static std::unique_ptr<PreferencesFile> open();

    std::unique_ptr<PreferencesFile> file;
    bool problemTaken = false;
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

    /** Opens (or shares) the file and reads the core's keys; false when no file could be opened. */
    bool load (juce::ChangeBroadcaster* midiLearnBroadcaster = nullptr, MidiCCMap* controllerMap = nullptr);
    /** Controller ties and the deleted factory partsets of every kind; false without a file. */
    bool loadPartsetPreferences (MidiCCMap& controllerMap, PartsetRegistry* partsets,
                                 juce::ChangeBroadcaster* midiLearnBroadcaster = nullptr);
    /** Writes the core's keys; false without a file. The file object writes itself 25 ms later. */
    bool save (MidiCCMap* controllerMap, PartsetRegistry* partsets);

    /** Null when no usable place was found. */
    PreferencesFile* getFile() const noexcept { return shared != nullptr ? &shared->getFile() : nullptr; }
    /** The message about a preferences file that could not be read, once per process; else empty. */
    juce::String takeLoadProblem() { return shared != nullptr ? shared->takeLoadProblem() : juce::String(); }
    juce::String getPreference (const juce::String& key) const;
    void setPreference (const juce::String& key, const juce::var& value);
    /** Writes pending changes now. */
    bool flush();
    /** Lets go of the shared file (the last holder's release writes it). */
    void release();

    /** The folder "." stands for: the plug-in's own. */
    static juce::String pluginFolderPath();
    /** Splits at ",", removes later duplicates (case-sensitive) and empty or blank entries. */
    static void appendCleanList (juce::StringArray& list, const juce::String& text);

    int windowX = -100, windowY = -100;
    std::unique_ptr<juce::XmlElement> audioSetup;
    juce::String author, defaultPreset;
    bool modalPresetBrowser = false;
    juce::String libraryRoot;
    juce::StringArray deletedFactoryPresets, presetCategories;
    juce::String currentFolder;
    juce::String defaultFont;
    float defaultFontSize = -1.0f;
    /** Whether the stored version's prefix differed from this version's at the last load. */
    bool versionChanged = false;

private:
    std::shared_ptr<SharedPreferencesFile> shared;
};
