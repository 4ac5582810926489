#pragma once
// The current program and everything around it that is not a parameter value: name, path,
// author, tags, notes, the stored text (compare reference), the parked compare text, the
// modified flag, the 128 MIDI program-change slots with a parsed copy of each linked
// program, the host's bank, the factory bank and the list of neighbouring presets.
// Also the program, partset and program-change-list formats.

#include "core/CoreInterfaces.h"
#include "core/PresetLibrary.h"
#include "core/PresetXml.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

class ParameterManager;
class UndoHistory;
class IPresetMeta;
class PartsetDefinition;

/** The core's upgrade wrapper around the processor's upgrader: refuses null programs and
    versions that are not older, then writes "Version" = toVersion on success. Needs no
    locale switch: numbers are written and read locale-free. */
class ProgramUpgradeWrapper final : public IProgramUpgrader
{
public:
    explicit ProgramUpgradeWrapper (IProgramUpgrader* processorUpgrader = nullptr) : inner (processorUpgrader) {}
    void setUpgrader (IProgramUpgrader* u) noexcept { inner = u; }
    bool upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion) override;

private:
    IProgramUpgrader* inner;
};

class PresetStore : public IProgramModifiedFlag
{
public:
    static constexpr const char* kMessageNotOurs = "Preset could not be loaded because it was not created for Tarvo2.";
    static constexpr const char* kMessageNewer
        = "Preset could not be loaded because it was created with a newer version of Tarvo2.";
    /** Followed by the link's address, a closing quote and a full stop. */
    static constexpr const char* kMessageLinkUnreadable = "A MIDI program-change link could not be loaded: \"";
    static constexpr const char* kMessageLinksTooLarge
        = "Some MIDI program-change links were not loaded because the linked presets are too large.";
    /** The programs of the program-change slots held in memory, counted by their text's size. */
    static constexpr size_t kMaxCachedProgramBytes = 32 * 1024 * 1024;
    static constexpr const char* kMessageInvalid
        = "Preset could not be loaded because the specified file does not appear to contain valid program data.";

    /** Lists the presets of one folder alias as aliases (the browser's folder scan). */
    using FolderScanner = std::function<juce::StringArray (PresetLibrary& library, const juce::String& folderAlias)>;

    PresetStore();
    ~PresetStore() override;

    //== Set-up =================================================================
    bool attach (const juce::String& factoryBankXml, PresetLibrary* library, ParameterManager* parameters,
                 IParameterChangeNotifier* changeNotifier, IStateChangeNotifier* stateNotifier,
                 IProgramUpgrader* upgrader, IGetParameterValue* parameterValues, IPresetMeta* presetMeta,
                 juce::String* pendingMessage, UndoHistory* undoHistory);
    void setProgramVersion (int v) noexcept { programVersion = v; }
    int getProgramVersion() const noexcept { return programVersion; }
    /** Replaces the folder scan used for user folders (default: scanUserFolder). */
    void setFolderScanner (FolderScanner s) { folderScanner = std::move (s); }

    //== Lock and plain accessors ===============================================
    void lock() const { storeLock.enter(); }
    void unlock() const { storeLock.exit(); }
    const juce::CriticalSection& getLock() const noexcept { return storeLock; }

    juce::String getProgramName() const;
    /** Only announces a state change; the name stays (a host's rename ends here). */
    bool setProgramName (const juce::String& newName);
    juce::String getPath() const;
    juce::String getAuthor() const;
    juce::String getTags() const;
    juce::String getNotes() const;
    juce::String getStoredProgramXml() const;
    void setStoredProgramXml (const juce::String& text);
    juce::String getCompareProgramXml() const;
    void setCompareProgramXml (const juce::String& text);
    void clearCompareProgramXml();
    bool isModified() const noexcept { return modified.load(); }
    void setModified() noexcept { modified = true; }
    void clearModified() noexcept { modified = false; }
    juce::String getHostBankXml() const;
    void setHostBankXml (const juce::String& text);
    juce::String getProgramChangeListXml() const;

    //== IProgramModifiedFlag (the undo history clears it) =======================
    bool isProgramModified() const override { return modified.load(); }
    void setProgramModified (bool m) override { modified = m; }

    //== Program-change slots ===================================================
    /** A copy of the 128 slots. */
    std::array<ProgramChangeLink, kNumProgramChangeSlots> getProgramChangeLinks() const;
    /** Copies every name and url, then caches the linked programs. */
    void setProgramChangeLinks (const ProgramChangeLink* links);
    bool hasLinkedSlots() const noexcept { return anyLinkSet.load (std::memory_order_relaxed); }
    bool hasCachedProgram (int slot) const;
    /** How many parsed programs the slots hold (slots linked to one preset share one). */
    int countCachedPrograms() const;
    void cacheProgramChangeLinks();
    /** Applies slot's cached program (loader thread, with the message-manager lock held). */
    void loadProgramChangeSlot (int program);

    //== Programs ===============================================================
    juce::String readPresetXml (const juce::String& alias);
    bool applyProgramXml (const juce::String& text, const juce::String& alias, bool setStored, bool clearCompare,
                          bool readList);
    bool loadPreset (const juce::String& alias, bool readList);
    bool toggleCompare();
    /** True while the compare shows the stored program and keeps the edited one parked. */
    bool isComparing() const;
    juce::String getFactoryProgramXml (int n);
    static juce::String getBankProgramXml (const juce::String& bankText, int n)
    {
        return PresetXml::getBankProgramXml (bankText, n);
    }

    void writeProgramXml (juce::String& out, bool withList);
    juce::String writeProgramXml (bool withList = false);
    bool readProgram (const juce::XmlElement& program, const juce::String& alias, bool readList, bool setStored);
    bool checkProgramHeader (juce::XmlElement* program);
    bool initialiseProgram (const juce::String& authorText);
    void markProgramSaved (const juce::XmlElement& program);
    bool readProgramChangeListXml();

    //== Partsets ===============================================================
    void writePartsetXml (juce::String& out, const PartsetDefinition& definition, const juce::String& partsetName);
    bool readPartsetXml (const juce::XmlElement& partset, const PartsetDefinition& definition);
    juce::String readPartsetText (const juce::String& alias, const juce::String& factoryPartsetsXml);
    bool loadPartset (const PartsetDefinition& definition, const juce::String& alias);

    //== Neighbouring presets ===================================================
    void setFolderList (const juce::StringArray& list);
    juce::StringArray getFolderList() const;
    void buildFolderList (const juce::String& path, const juce::StringArray& excluded);
    juce::String nextPresetPath (const juce::StringArray& excluded);
    juce::String previousPresetPath (const juce::StringArray& excluded);
    void removeFromFolderList (const juce::String& alias);

    /** The default folder scan: the urls of the browser's scan of the one user folder
        (scanPresetFolder without words), in its order. */
    static juce::StringArray scanUserFolder (PresetLibrary& library, const juce::String& folderAlias);

private:
    void report (const juce::String& message);
    /** A new state for closed parameter index from base-64 text, or its default when the text is missing. */
    ClosedParameterInternal* makeClosedState (int index, const PresetXml::AttributeIndex* parameters,
                                              const juce::String& name);
    juce::String closedStateText (int index) const;
    /** What a link's address names, the same for every spelling of it: the kind of file and
        the file's real path, with the program number for a program inside a bank. Empty when
        the address names nothing. */
    juce::String linkedProgramKey (const juce::String& alias) const;
    /** Reads the program a link names for the slot cache, or null; refused without reading or
        serialising when its size would take the cache past kMaxCachedProgramBytes (overCap is
        then set). Programs inside one bank share one parse of it for the whole pass. */
    std::shared_ptr<juce::XmlElement> readLinkedProgram (const juce::String& alias, size_t cachedBytes,
                                                         size_t& size, bool& overCap,
                                                         std::map<juce::String, std::shared_ptr<juce::XmlElement>>& banks);

    juce::String name, path, author, tags, notes;
    juce::String storedProgramXml, compareProgramXml;
    std::array<ProgramChangeLink, kNumProgramChangeSlots> links;
    /** Slots linked to the same preset share one parsed program. */
    std::array<std::shared_ptr<juce::XmlElement>, kNumProgramChangeSlots> cachedPrograms;
    /** What each cached program was read from (linkedProgramKey of the slot's url). */
    std::array<juce::String, kNumProgramChangeSlots> cachedKeys;
    /** The text size each cached program counts against kMaxCachedProgramBytes. */
    std::array<size_t, kNumProgramChangeSlots> cachedSizes {};

    PresetLibrary* library = nullptr;
    ParameterManager* parameters = nullptr;
    IParameterChangeNotifier* changeNotifier = nullptr;
    IStateChangeNotifier* stateNotifier = nullptr;
    IProgramUpgrader* upgrader = nullptr;
    IGetParameterValue* parameterValues = nullptr;
    IPresetMeta* presetMeta = nullptr;
    juce::CriticalSection storeLock;
    juce::String* pendingMessage = nullptr;
    int programVersion = 1;
    juce::String factoryBankXml;
    juce::String hostBankXml;
    std::atomic<bool> modified { false };
    juce::StringArray folderList;
    juce::String programChangeListXml;
    std::atomic<bool> anyLinkSet { false };
    std::unique_ptr<juce::XmlElement> factoryBankTree;
    UndoHistory* undoHistory = nullptr;
    FolderScanner folderScanner;

    JUCE_DECLARE_NON_COPYABLE (PresetStore)
};
