#include "core/Preferences.h"

#include "core/MidiCCMap.h"
#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "core/platform/PlatformFiles.h"
#include "core/platform/PreferencesPlaces.h"
#include "editor/toolkit/Messages.h"
#include "presets/PartsetRegistry.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <unordered_set>

namespace
{
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::weak_ptr<SharedPreferencesFile>& sharedInstance()
{
    static std::weak_ptr<SharedPreferencesFile> p;
    return p;
}

std::unique_ptr<SharedPreferencesFile::Locations>& locationOverride()
{
    static std::unique_ptr<SharedPreferencesFile::Locations> l;
    return l;
}

/** The text before the last "." ("2.2.3" -> "2.2"). */
juce::String versionPrefix (const juce::String& v) { return v.upToLastOccurrenceOf (".", false, false); }
} // namespace

//==============================================================================
SharedPreferencesFile::Locations SharedPreferencesFile::defaultLocations()
{
    Locations l;
    l.pluginFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    l.perUserFile = makeOptions (false).getDefaultFile();
    l.allUsersFile = makeOptions (true).getDefaultFile();
    return l;
}

void SharedPreferencesFile::setLocations (const Locations& l)
{
    std::lock_guard<std::mutex> g (registryMutex());
    locationOverride() = std::make_unique<Locations> (l);
}

void SharedPreferencesFile::resetLocations()
{
    std::lock_guard<std::mutex> g (registryMutex());
    locationOverride().reset();
}

SharedPreferencesFile::Locations SharedPreferencesFile::getLocations()
{
    {
        std::lock_guard<std::mutex> g (registryMutex());
        if (locationOverride() != nullptr)
            return *locationOverride();
    }
    return defaultLocations();
}

juce::PropertiesFile::Options SharedPreferencesFile::makeOptions (bool commonToAllUsers)
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Tarvo2";
    o.filenameSuffix = "xml";
    o.folderName = PreferencesPlaces::folderName();
    o.osxLibrarySubFolder = "Application Support";
    o.commonToAllUsers = commonToAllUsers;
    o.ignoreCaseOfKeyNames = true;
    o.millisecondsBeforeSaving = 25;
    o.storageFormat = juce::PropertiesFile::storeAsXML;
    o.processLock = nullptr;
    return o;
}

bool SharedPreferencesFile::isUsableFile (const juce::File& f)
{
    // A regular file only: a pipe, device or socket of that name is no place for settings. Not
    // marked read-only either: on POSIX no write permission bit at all, which the access test
    // lets root through.
    const auto attributes = PlatformFiles::attributesOf (f);
    return attributes.isRegularFile && ! attributes.readOnly && f.hasWriteAccess();
}

std::unique_ptr<PreferencesFile> SharedPreferencesFile::open (juce::String& problem)
{
    const auto where = getLocations();
    const auto userOptions = makeOptions (false);
    const auto commonOptions = makeOptions (true);
    // Read and written through our own reader and writer; the options give the delay.
    auto makeFile = [] (const juce::File& f, const juce::PropertiesFile::Options& o)
    { return f == juce::File() ? nullptr : std::make_unique<PreferencesFile> (f, o.millisecondsBeforeSaving); };

    // Beside the plug-in: only an existing, writable file; never made there.
    const auto beside = where.pluginFolder.getChildFile ("Tarvo2.xml");
    if (where.pluginFolder != juce::File() && isUsableFile (beside))
        return makeFile (beside, userOptions);

    // An existing settings file that is not read-only (the per-user one where settings
    // are not shared by all users, as on Linux).
    const auto existing = where.allUsersFirst ? where.allUsersFile : where.perUserFile;
    if (isUsableFile (existing))
        return makeFile (existing, userOptions);

    // The user's own file, made when missing. One that exists but cannot be used (read-only,
    // unreadable, a folder) is read as it is and nothing is made elsewhere in its place: a file
    // made in passing would outrank the user's own once that is writable again.
    const auto& user = where.perUserFile;
    const bool userFileThere = user != juce::File() && user.exists();
    if (user != juce::File() && ! userFileThere && user.getParentDirectory().createDirectory().wasOk()
        && user.getParentDirectory().hasWriteAccess())
        return makeFile (user, userOptions);
    if (isUsableFile (user))
        return makeFile (user, userOptions);

    // The all-users file, where the user's place cannot hold one at all.
    const auto& common = where.allUsersFile;
    if (! userFileThere && common != juce::File() && ! common.isDirectory())
    {
        if (common.existsAsFile() ? isUsableFile (common)
                                  : (common.getParentDirectory().createDirectory().wasOk()
                                     && common.getParentDirectory().hasWriteAccess()))
            return makeFile (common, commonOptions);
    }

    // Nowhere to write. The effect still runs: with what can be read of the user's settings
    // file, or else of the all-users one, when read-only or unreadable (left so by a host once
    // run as another user, say), or with the defaults, kept in memory and never written.
    for (const auto& candidate : { user, common })
    {
        if (candidate == juce::File() || ! candidate.exists())
            continue;
        problem = cannotSaveMessage (candidate);
        return std::make_unique<PreferencesFile> (candidate.isDirectory() ? juce::File() : candidate,
                                                  userOptions.millisecondsBeforeSaving, true);
    }
    problem = CorePreferences::kNoFileMessage;
    return std::make_unique<PreferencesFile> (juce::File(), userOptions.millisecondsBeforeSaving, true);
}

juce::String SharedPreferencesFile::cannotSaveMessage (const juce::File& f)
{
    const auto path = "\"" + f.getFullPathName() + "\"";
    const auto there = PlatformFiles::attributesOf (f);
    if (there.isFolder)
        return "Tarvo2 cannot save its settings: " + path + ", where its preferences file belongs, is a folder. "
               + "The default settings are used, and changes to them will not be kept.";
    if (! there.isRegularFile)
        return "Tarvo2 cannot read or save its settings: " + path + ", where its preferences file belongs, "
               + "is not a file. The default settings are used, and changes to them will not be kept.";
    // Tried without waiting, as the file object reads it. One it does not look into (reached
    // through another user's link, or made by the kernel) says why; one that opened but gives
    // its data only as it comes is readable: what it says is read-only.
    juce::MemoryBlock firstByte;
    const auto tried = PlatformFiles::readRegularFile (f, 0, firstByte);
    if (tried.status == PlatformFiles::ReadResult::Status::refused)
        return "Tarvo2 does not read or save its settings in " + path + ": " + tried.error
               + ". The default settings are used, and changes to them will not be kept.";
    if (tried.status != PlatformFiles::ReadResult::Status::read && ! tried.wouldWait)
        return "Tarvo2 cannot read or save its settings: it has no permission to read its preferences file "
               + path + ". The default settings are used, and changes to them will not be kept. "
               + "Please ensure that the logged-in user may read and write that file.";
    return "Tarvo2 cannot save its settings: its preferences file " + path + " is read-only. "
           + "The settings in it are used, but changes to them will not be kept. "
           + "Please ensure that the logged-in user may write to that file.";
}

std::shared_ptr<SharedPreferencesFile> SharedPreferencesFile::acquire()
{
    // One opener at a time, so two cores never open two file objects.
    static std::mutex openMutex;
    std::lock_guard<std::mutex> opening (openMutex);
    {
        std::lock_guard<std::mutex> g (registryMutex());
        if (auto existing = sharedInstance().lock())
            return existing;
    }
    juce::String problem;
    auto file = open (problem);
    std::shared_ptr<SharedPreferencesFile> made (new SharedPreferencesFile (std::move (file), problem));
    std::lock_guard<std::mutex> g (registryMutex());
    sharedInstance() = made;
    return made;
}

SharedPreferencesFile::SharedPreferencesFile (std::unique_ptr<PreferencesFile> f, const juce::String& problem)
    : file (std::move (f)), openProblem (problem)
{
    file->onSaveProblem = [this] (const juce::String& message) { reportSaveProblem (message); };
}

SharedPreferencesFile::~SharedPreferencesFile()
{
    file->saveIfNeeded();
    // The file object outlives the members a report would use.
    file->onSaveProblem = nullptr;
}

void SharedPreferencesFile::addMessageShower (const void* owner, MessageShower shower)
{
    std::lock_guard<std::mutex> g (showersLock);
    showers[owner] = std::move (shower);
}

void SharedPreferencesFile::removeMessageShower (const void* owner)
{
    std::lock_guard<std::mutex> g (showersLock);
    showers.erase (owner);
}

void SharedPreferencesFile::reportSaveProblem (const juce::String& message)
{
    std::lock_guard<std::mutex> g (showersLock);
    for (auto& [owner, show] : showers)
        if (show (message))
            return;
    printMessage (message);
    saveProblemToShow = message;
}

bool SharedPreferencesFile::flush() { return file == nullptr || file->saveIfNeeded(); }

juce::String SharedPreferencesFile::getProblem() const
{
    return (openProblem + " " + file->getLoadProblem()).trim();
}

juce::String SharedPreferencesFile::takeProblemOnce (bool& taken)
{
    std::lock_guard<std::mutex> g (registryMutex());
    if (taken)
        return {};
    taken = true;
    return getProblem();
}

juce::String SharedPreferencesFile::takeLoadProblem() { return takeProblemOnce (problemTaken); }
juce::String SharedPreferencesFile::takeProblemToShow()
{
    auto text = takeProblemOnce (problemShown);
    std::lock_guard<std::mutex> g (showersLock);
    if (saveProblemToShow.isNotEmpty())
        text = (text + "\n\n" + saveProblemToShow).trim();
    saveProblemToShow.clear();
    return text;
}

//==============================================================================
CorePreferences::CorePreferences() = default;
CorePreferences::~CorePreferences() { release(); }

juce::String CorePreferences::pluginFolderPath()
{
    return SharedPreferencesFile::getLocations().pluginFolder.getFullPathName();
}

void CorePreferences::appendCleanList (juce::StringArray& list, const juce::String& text)
{
    list.addTokens (text, ",", "");
    cleanList (list);
}

void CorePreferences::cleanList (juce::StringArray& list)
{
    // One pass with a hash of the entries kept: lists of tens of thousands of entries are
    // cleaned in a host's loading thread.
    std::unordered_set<juce::String> seen;
    seen.reserve ((size_t) list.size());
    juce::StringArray kept;
    kept.ensureStorageAllocated (list.size());
    for (const auto& entry : list)
        if (! entry.trim().isEmpty() && seen.insert (entry).second)
            kept.add (entry);
    list = std::move (kept);
}

namespace
{
/** A window coordinate: a decimal integer, else -100 ("no position stored"). */
int readWindowCoordinate (const PreferencesFile& f, const juce::String& key)
{
    const auto text = f.getValue (key).trim();
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -100;
    return text.getIntValue();
}
} // namespace

bool CorePreferences::load (juce::ChangeBroadcaster* midiLearnBroadcaster, MidiCCMap* controllerMap)
{
    if (shared == nullptr)
    {
        shared = SharedPreferencesFile::acquire();
        if (messageShower)
            shared->addMessageShower (this, messageShower);
    }
    auto& f = shared->getFile();

    // A file without a version that was cut short (a crash or a full disk while it was
    // written) tells nothing of an upgrade: what it holds is kept as this version's.
    versionChanged = f.containsKey ("Version") ? versionPrefix (f.getValue ("Version")) != versionPrefix (kVersion)
                                               : f.wasReadCompletely();
    windowX = readWindowCoordinate (f, "WindowX");
    windowY = readWindowCoordinate (f, "WindowY");

    audioSetup.reset();
    const auto setupText = f.getValue ("AudioSetup");
    if (setupText.isNotEmpty())
        audioSetup = PresetXml::parse (setupText);

    defaultFont = f.getValue ("DefaultFont");
    defaultTypefaceName = {};
    if (defaultFont.isNotEmpty())
    {
        const auto installed = juce::Font::findAllTypefaceNames();
        for (int i = installed.size(); --i >= 0;)
            if (installed[i].equalsIgnoreCase (defaultFont))
            {
                defaultTypefaceName = installed[i];
                break;
            }
    }
    defaultFontSize = (float) f.getDoubleValue ("DefaultFontSize", -1.0);

    author = f.getValue ("Author");
    // As the library spells it: a Windows user may type backslashes after the token.
    defaultPreset = aliasWithSlashes (f.getValue ("DefaultPreset"));
    modalPresetBrowser = f.getBoolValue ("ModalPresetBrowser", false);

    libraryRoot = resolveLibraryRoot (f.getValue ("LibraryRoot"), f.getFile());

    if (versionChanged && isFactoryPresetAlias (defaultPreset))
        defaultPreset = {};

    const auto deleted = f.getValue ("DeletedFactoryPresets");
    if (deleted.isNotEmpty())
        appendCleanList (deletedFactoryPresets, deleted);

    const auto categories = f.containsKey ("PresetCategories") ? f.getValue ("PresetCategories")
                                                               : juce::String (kDefaultCategories);
    if (categories.isNotEmpty())
    {
        presetCategories.clear();
        appendCleanList (presetCategories, categories);
        presetCategories.sort (true);
    }

    if (defaultPreset.isNotEmpty())
    {
        if (isFactoryPresetAlias (defaultPreset))
            currentFolder = AliasToken::factory;
        else if (isUserPresetAlias (defaultPreset) || isUserFxpAlias (defaultPreset))
            currentFolder = defaultPreset.upToLastOccurrenceOf ("/", false, false);
        else if (isUserXmlBankAlias (defaultPreset) || isUserFxbAlias (defaultPreset))
            currentFolder = defaultPreset.upToLastOccurrenceOf ("/", false, false)
                                .upToLastOccurrenceOf ("/", false, false);
    }

    if (controllerMap != nullptr)
    {
        controllerMap->lock();
        controllerMap->clear();
        controllerMap->unlock();
        if (midiLearnBroadcaster != nullptr)
            midiLearnBroadcaster->sendChangeMessage();
    }
    return shared->canSave();
}

juce::String CorePreferences::resolveLibraryRoot (const juce::String& text, const juce::File& preferencesFile)
{
    if (text.equalsIgnoreCase (".") || text.equalsIgnoreCase ("./") || text.equalsIgnoreCase (".\\"))
        return pluginFolderPath();
    // Any other relative path is taken from the folder of the file that names it, never from
    // the host's working folder (which nobody chooses).
    if (text.isEmpty() || juce::File::isAbsolutePath (text) || preferencesFile == juce::File())
        return text;
    return preferencesFile.getParentDirectory().getChildFile (text).getFullPathName();
}

bool CorePreferences::loadPartsetPreferences (MidiCCMap& controllerMap, PartsetRegistry* partsets,
                                              juce::ChangeBroadcaster* midiLearnBroadcaster)
{
    auto* f = getFile();
    if (f == nullptr)
        return false;

    // The controller keys are gathered in one pass: a file may hold tens of thousands of keys.
    juce::PropertySet controllers (true);
    controllers.getAllProperties() = f->getValues (controllerMap.getStoredKeys());
    controllerMap.readFrom (controllers);
    if (midiLearnBroadcaster != nullptr)
        midiLearnBroadcaster->sendChangeMessage();

    if (partsets != nullptr)
        for (int i = 0; i < partsets->getNumDefinitions(); ++i)
        {
            auto& d = partsets->findById (partsets->idAt (i));
            const auto text = f->getValue ("DeletedFactoryPartsets" + d.getName());
            if (text.isEmpty())
                continue;
            auto& list = d.getDeletedFactoryPartsets();
            list.clear();
            appendCleanList (list, text);
        }
    return true;
}

bool CorePreferences::save (MidiCCMap* controllerMap, PartsetRegistry* partsets)
{
    auto* f = getFile();
    if (f == nullptr)
        return false;

    // Gathered first, then written into the file in one pass over its keys.
    juce::PropertySet changes (true);
    juce::StringArray removals;

    changes.setValue ("WindowX", windowX);
    changes.setValue ("WindowY", windowY);
    if (audioSetup != nullptr)
        changes.setValue ("AudioSetup", PresetXml::toOneLine (*audioSetup));
    changes.setValue ("Author", author);
    changes.setValue ("DefaultPreset", defaultPreset);
    if (deletedFactoryPresets.isEmpty())
        removals.add ("DeletedFactoryPresets");
    else
        changes.setValue ("DeletedFactoryPresets", deletedFactoryPresets.joinIntoString (","));
    changes.setValue ("PresetCategories", presetCategories.joinIntoString (","));

    if (partsets != nullptr)
    {
        // Kinds of one name share one key: their hides are merged into one list, which
        // every kind of that name then keeps.
        juce::StringArray namesDone;
        for (int i = 0; i < partsets->getNumDefinitions(); ++i)
        {
            const auto kindName = partsets->findById (partsets->idAt (i)).getName();
            if (namesDone.contains (kindName))
                continue;
            namesDone.add (kindName);

            juce::StringArray merged;
            for (int j = i; j < partsets->getNumDefinitions(); ++j)
            {
                auto& d = partsets->findById (partsets->idAt (j));
                if (d.getName() == kindName)
                    merged.addArray (d.getDeletedFactoryPartsets());
            }
            cleanList (merged);
            for (int j = i; j < partsets->getNumDefinitions(); ++j)
            {
                auto& d = partsets->findById (partsets->idAt (j));
                if (d.getName() == kindName)
                    d.getDeletedFactoryPartsets() = merged;
            }

            const auto key = "DeletedFactoryPartsets" + kindName;
            if (merged.isEmpty())
                removals.add (key);
            else
                changes.setValue (key, merged.joinIntoString (","));
        }
    }

    if (controllerMap != nullptr)
        controllerMap->writeTo (changes);
    changes.setValue ("Version", kVersion);
    f->setValues (changes.getAllProperties(), removals);
    return f->canWrite();
}

juce::String CorePreferences::getPreference (const juce::String& key) const
{
    auto* f = getFile();
    return f != nullptr ? f->getValue (key) : juce::String();
}

void CorePreferences::setPreference (const juce::String& key, const juce::var& value)
{
    if (auto* f = getFile())
        f->setValue (key, value);
}

bool CorePreferences::flush() { return shared == nullptr || shared->flush(); }

void CorePreferences::release()
{
    if (shared != nullptr)
        shared->removeMessageShower (this);
    shared.reset();
}
