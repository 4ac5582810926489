#include "core/Preferences.h"

#include "core/MidiCCMap.h"
#include "core/PresetLibrary.h"
#include "core/PresetXml.h"
#include "presets/PartsetRegistry.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <sys/stat.h>
#endif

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

const char* settingsFolderName()
{
   #if JUCE_WINDOWS
    return "Vesker";
   #else
    return ".Vesker";
   #endif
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
    o.folderName = settingsFolderName();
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
    if (! f.existsAsFile() || ! f.hasWriteAccess())
        return false;
   #if JUCE_LINUX || JUCE_BSD || JUCE_MAC
    struct stat info;
    if (stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return false;
   #endif
    return true;
}

std::unique_ptr<PreferencesFile> SharedPreferencesFile::open()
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
   #if JUCE_WINDOWS
    const auto existing = where.allUsersFile;
   #else
    const auto existing = where.perUserFile;
   #endif
    if (isUsableFile (existing))
        return makeFile (existing, userOptions);

    for (const auto& candidate : { where.perUserFile, where.allUsersFile })
    {
        if (candidate == juce::File() || candidate.isDirectory())
            continue;
        if (candidate.existsAsFile() ? isUsableFile (candidate)
                                     : (candidate.getParentDirectory().createDirectory().wasOk()
                                        && candidate.getParentDirectory().hasWriteAccess()))
            return makeFile (candidate, candidate == where.perUserFile ? userOptions : commonOptions);
    }
    return nullptr;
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
    auto file = open();
    if (file == nullptr)
        return nullptr;
    std::shared_ptr<SharedPreferencesFile> made (new SharedPreferencesFile (std::move (file)));
    std::lock_guard<std::mutex> g (registryMutex());
    sharedInstance() = made;
    return made;
}

SharedPreferencesFile::~SharedPreferencesFile()
{
    if (file != nullptr)
        file->saveIfNeeded();
}

bool SharedPreferencesFile::flush() { return file == nullptr || file->saveIfNeeded(); }

juce::String SharedPreferencesFile::takeLoadProblem()
{
    std::lock_guard<std::mutex> g (registryMutex());
    if (problemTaken || file == nullptr)
        return {};
    problemTaken = true;
    return file->getLoadProblem();
}

//==============================================================================
CorePreferences::CorePreferences() = default;
CorePreferences::~CorePreferences() = default;

juce::String CorePreferences::pluginFolderPath()
{
    return SharedPreferencesFile::getLocations().pluginFolder.getFullPathName();
}

void CorePreferences::appendCleanList (juce::StringArray& list, const juce::String& text)
{
    list.addTokens (text, ",", "");
    list.removeDuplicates (false);
    for (int i = list.size(); --i >= 0;)
        if (list[i].trim().isEmpty())
            list.remove (i);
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
        shared = SharedPreferencesFile::acquire();
    if (shared == nullptr)
        return false;
    auto& f = shared->getFile();

    versionChanged = versionPrefix (f.getValue ("Version")) != versionPrefix (kVersion)
                     || ! f.containsKey ("Version");
    windowX = readWindowCoordinate (f, "WindowX");
    windowY = readWindowCoordinate (f, "WindowY");

    audioSetup.reset();
    const auto setupText = f.getValue ("AudioSetup");
    if (setupText.isNotEmpty())
        audioSetup = PresetXml::parse (setupText);

    defaultFont = f.getValue ("DefaultFont");
    if (defaultFont.isNotEmpty())
    {
        const auto installed = juce::Font::findAllTypefaceNames();
        for (int i = installed.size(); --i >= 0;)
            if (installed[i].equalsIgnoreCase (defaultFont))
            {
                juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (installed[i]);
                break;
            }
    }
    defaultFontSize = (float) f.getDoubleValue ("DefaultFontSize", -1.0);

    author = f.getValue ("Author");
    defaultPreset = f.getValue ("DefaultPreset");
    modalPresetBrowser = f.getBoolValue ("ModalPresetBrowser", false);

    libraryRoot = f.getValue ("LibraryRoot");
    if (libraryRoot.equalsIgnoreCase (".") || libraryRoot.equalsIgnoreCase ("./") || libraryRoot.equalsIgnoreCase (".\\"))
        libraryRoot = pluginFolderPath();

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
    return true;
}

bool CorePreferences::loadPartsetPreferences (MidiCCMap& controllerMap, PartsetRegistry* partsets,
                                              juce::ChangeBroadcaster* midiLearnBroadcaster)
{
    auto* f = getFile();
    if (f == nullptr)
        return false;

    controllerMap.readFrom (*f);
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

    f->setValue ("WindowX", windowX);
    f->setValue ("WindowY", windowY);
    if (audioSetup != nullptr)
        f->setValue ("AudioSetup", PresetXml::toOneLine (*audioSetup));
    f->setValue ("Author", author);
    f->setValue ("DefaultPreset", defaultPreset);
    if (deletedFactoryPresets.isEmpty())
        f->removeValue ("DeletedFactoryPresets");
    else
        f->setValue ("DeletedFactoryPresets", deletedFactoryPresets.joinIntoString (","));
    f->setValue ("PresetCategories", presetCategories.joinIntoString (","));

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
            merged.removeDuplicates (false);
            for (int j = i; j < partsets->getNumDefinitions(); ++j)
            {
                auto& d = partsets->findById (partsets->idAt (j));
                if (d.getName() == kindName)
                    d.getDeletedFactoryPartsets() = merged;
            }

            const auto key = "DeletedFactoryPartsets" + kindName;
            if (merged.isEmpty())
                f->removeValue (key);
            else
                f->setValue (key, merged.joinIntoString (","));
        }
    }

    if (controllerMap != nullptr)
        controllerMap->writeTo (*f);
    f->setValue ("Version", kVersion);
    return true;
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

void CorePreferences::release() { shared.reset(); }
