#pragma once
// The plug-in's one processor object: owns the engine, the processor, the parameter model,
// the preset store, the controller map, the undo history, the preferences and the
// program-change loader, and serves hosts, the editor and the shells through its interfaces.

#include "core/BrowserSnapshot.h"
#include "presets/PartsetBrowserComponent.h"
#include "presets/PresetManagerComponent.h"
#include "core/CoreInterfaces.h"
#include "core/MidiCCMap.h"
#include "core/ParameterDelivery.h"
#include "core/ParameterManager.h"
#include "core/Preferences.h"
#include "core/PresetLibrary.h"
#include "core/PresetStore.h"
#include "core/ProcessBase.h"
#include "core/UndoHistory.h"
#include "core/platform/WakeSignal.h"
#include "editor/toolkit/Messages.h"
#include "presets/PartsetRegistry.h"
#include "presets/PresetBrowserAsker.h"
#include "presets/TreeNameAsker.h"
#include "processor/PluginProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class PluginCore;

/** Loads the programs linked to MIDI program changes, away from the audio thread. While idle it
    sleeps until woken: it costs nothing between program changes. */
class MIDIPresetLoaderThread : public juce::Thread
{
public:
    MIDIPresetLoaderThread();
    ~MIDIPresetLoaderThread() override;

    void setOwner (PluginCore* core) noexcept { owner = core; }

    /** Audio thread: posts the program (a later one replaces an earlier one not yet taken) and
        wakes the loader. No lock, no allocation, no thread start. */
    void postProgram (int program) noexcept
    {
        pending.exchange (program);
        wakeUp.post();
    }
    /** Any thread but the audio thread: posts the program, starts the thread when needed
        and wakes it. */
    void requestProgram (int program);
    /** Starts the thread when it is not running (never from the audio thread). */
    void ensureStarted();
    bool isBusy() const noexcept { return busy.load() > 0; }
    int getPendingProgram() const noexcept { return pending.load(); }

    /** Asks the thread to exit, wakes it and waits for it; a load under way ends first. */
    void stop();

    void run() override;

private:
    std::atomic<int> busy { 0 };
    std::atomic<int> pending { -1 };
    PluginCore* owner = nullptr;
    WakeSignal wakeUp;

    JUCE_DECLARE_NON_COPYABLE (MIDIPresetLoaderThread)
};

//==============================================================================
class PluginCore : public juce::AudioProcessor,
                   public juce::ChangeListener,
                   public IParameterChangeNotifier,
                   public IUICommandHandler,
                   public IStateChangeNotifier,
                   public IGetStateValue,
                   public IParameterValueDescriber,
                   public IProgramUpgrader,
                   public IOptionsMenuExtender,
                   public IPresetFileHandler,
                   public IProcessBaseAccess,
                   public IQueryPreset,
                   public IUndoHandler,
                   public juce::ChangeBroadcaster,
                   public ITransport,
                   public IGetModule
{
public:
    static constexpr int kStartupFactoryProgram = 39;
    static constexpr int kMaxSustainedNotes = 128;
    static constexpr uint32_t kChunkMagic = 0x21324356;
    static constexpr const char* kSetupFailedMessage = "Tarvo2 could not be initialised.";
    static constexpr const char* kLoadFailedMessage = "Preset could not be loaded.";
    /** Followed by the lowest rate, " Hz to ", the highest, " Hz, and the host asked for " and the
        rate asked for. */
    static constexpr const char* kSampleRateRefusedMessage
        = "Tarvo2 is off and passes only its dry signal: it runs at sample rates from ";
    /** Followed by the start-up preset's path, a closing quote and the reason when known. */
    static constexpr const char* kStartupPresetMessage
        = "Tarvo2 started with its default settings: the start-up preset could not be loaded from \"";
    static constexpr const char* kSaveFailedMessage
        = "Preset could not be saved because Tarvo2 cannot write to the specified file.";

    PluginCore();
    ~PluginCore() override;

    //== juce::AudioProcessor ===================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    /** Audio thread. No allocation, no lock (a learnt controller takes the controller map's lock). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept override;
    using juce::AudioProcessor::processBlock;
    /** 1 in 1 out, 1 in 2 out, 2 in 2 out. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    const juce::String getInputChannelName (int index) const override;
    const juce::String getOutputChannelName (int index) const override;
    bool isInputChannelStereoPair (int index) const override;
    bool isOutputChannelStereoPair (int index) const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    double getTailLengthSeconds() const override;
    void reset() override;
    /** Also notes whether the new play head is the standalone window, so that a block asks no
        run-time type question of a host's play head. */
    void setPlayHead (juce::AudioPlayHead* newPlayHead) override;
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void getCurrentProgramStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setCurrentProgramStateInformation (const void* data, int sizeInBytes) override;

    /** The host's value text of a parameter, at most 16 characters. */
    juce::String getParameterHostText (int index) const;

    //== juce::ChangeListener: any broadcaster requests a transport reset =======
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //== IParameterChangeNotifier ===============================================
    void setParameterNotifyingHost (int index, float value) override;
    void beginParameterChangeGesture (int index) override;
    void endParameterChangeGesture (int index) override;
    void setParameter (int index, float value) override;
    void setClosedParameterState (int index, const ClosedParameterInternal* state, int flags) override;

    //== IGetParameterValue: a separate object (JUCE's processor declares a
    //   getParameterName of another return type)
    IGetParameterValue& getParameterValues() noexcept { return parameterValues; }

    //== IUICommandHandler ======================================================
    /** Any thread. Runs under the message-manager lock: the core's own commands close or accept
        the browsers first and then act (true); every other command goes to the processor and then
        to the open editor. A juce::Thread that is asked to stop while it waits for the lock gives
        up: nothing runs and the result is false. */
    bool handleUICommand (int command, int argument) override;

    /** The address the maker's web page command opens. */
    static constexpr const char* kMakerWebsite = "https://www.vesker.com/";
    /** Where the manual may be installed, in the order they are looked at. */
    static juce::StringArray getManualLocations();
    /** The first of the locations that exists as a file; none when no manual is installed. */
    static juce::File findManual (const juce::StringArray& locations);
    /** Opens the installed manual with the desktop's default application; nothing when none is
        installed. Always true. */
    bool openManual();
    /** Opens the maker's web page in the default browser; a failure to start it is ignored.
        Always true. */
    bool openMakerWebsite();
    /** Swaps the edited and the stored program, and the undo position with them. Always true. */
    bool toggleCompare();

    //== IStateChangeNotifier ===================================================
    void stateChanged() override;

    //== IGetStateValue =========================================================
    bool fetchAndClearStateFlag (int which) override;
    bool isMidiLearnActive() override;
    void setMidiLearnTarget (int parameterIndex) override;
    int getMidiControllerFor (int parameterIndex) override;
    juce::String getParameterDisplayText (int parameterIndex) override;
    float getDefaultValue (int parameterIndex) override;
    void acceptAndCloseBrowsers() override;
    void setStandaloneWindow (IStandalonePlayHead* window) override;
    bool getWindowState (int& x, int& y, juce::XmlElement*& setup) override;
    bool setWindowState (int x, int y, const juce::XmlElement* setup) override;
    float getCpuLoad() override;
    int32_t getNumActiveVoices() override;
    juce::String getPreference (const juce::String& key) override;
    void setPreference (const juce::String& key, const juce::var& value) override;
    juce::ChangeBroadcaster* getStateBroadcaster() override { return &stateBroadcaster; }
    juce::ChangeBroadcaster* getMidiLearnBroadcaster() override { return &midiLearnBroadcaster; }

    /** Switches MIDI learn mode (the MIDI menu's commands). */
    void setMidiLearnActive (bool active) noexcept { midiLearn.active.store (active); }
    /** MIDI learn on (off) and the open editor asked to redraw its frame; always true. */
    bool startMidiLearn();
    bool stopMidiLearn();

    //== IParameterValueDescriber ===============================================
    int getNumSteps (int index) override;
    juce::String& describeValue (juce::String& out, int index, int value) override;
    juce::String& describeFloatValue (juce::String& out, int index, float value) override;
    juce::String& describeShortValue (juce::String& out, int index, int value) override;

    //== IProgramUpgrader =======================================================
    bool upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion) override;

    //== IOptionsMenuExtender: the processor's items ============================
    int getNumItems() override;
    bool getItem (int itemIndex, int& commandId, char text[32]) override;

    //== IPresetFileHandler =====================================================
    bool loadPreset (const juce::String& aliasedPath, bool takeProgramChangeList) override;
    bool loadPartset (int partsetKind, const juce::String& aliasedPath) override;
    juce::String readPresetXml (const juce::String& aliasedPath) override;
    bool savePreset (const juce::String& aliasedPath, juce::String& programXml, const juce::String& name,
                     const juce::String& author, const juce::String& tags, const juce::String& notes) override;
    juce::String getCurrentProgramXml() override;
    bool initialiseProgram() override;
    bool setDefaultPreset (const juce::String& aliasedPath) override;
    void closeBrowsers (int which, bool accepted) override;

    //== IProcessBaseAccess =====================================================
    ProcessBase* getProcessBase() override { return &processor; }

    //== IQueryPreset ===========================================================
    juce::String getPresetPath() override;
    juce::String getProgramName() override;
    bool isModified() override;
    bool isComparing() override;

    //== IUndoHandler ===========================================================
    void recordChange (const ParameterChangeSet& changes, bool coalesce) override;
    bool canUndo() override;
    bool canRedo() override;
    void undo() override;
    void redo() override;

    //== ITransport =============================================================
    bool isRunning() override;
    bool isFollowingHost() override;
    bool isInternalClockRunning() override;
    void setInternalClockRunning (bool running) override;
    bool isHostRecording() override;
    void setIgnoreHostTransport (bool ignore) override;
    float getTempo() override;
    void setTempo (float beatsPerMinute) override;

    //== IGetModule =============================================================
    Module* getModule (int chainId, int moduleId) override;
    const void* queryModule (int chainId, int moduleId) override;

    //== Preset actions =========================================================
    void notifyStateReloaded();
    void selectNextPreset();
    void selectPreviousPreset();
    /** Writes the current parameters of the kind as a partset file named name (the name
        dialog's accepted text); false when nothing was written. When the file itself could not
        be written, problem gets the message for the user, which names the file and the reason. */
    bool writePartsetFile (int partsetKind, const juce::String& name, juce::String* problem = nullptr);
    /** Asks for a name in the "Save Partset" dialog and writes the kind's partset file (command
        UICommand::savePartset). Message thread, with an editor open; otherwise nothing happens. */
    void savePartset (int partsetKind);
    /** The same with the given name dialog and alerts: true when the file was written; a file
        that could not be written is reported. */
    bool savePartset (int partsetKind, TreeNameAsker& names, PresetBrowserAsker& asker);
    /** Loader thread: applies the program linked to a program-change slot. */
    void loadMidiProgram (int program);

    //== State for shells and tests =============================================
    bool isSetUp() const noexcept { return setupComplete.load(); }
    /** Tests: cores made while this is true fail their set-up where the controller mappings
        are read, as they do when a step returns false. */
    static inline std::atomic<bool> failSetupForTesting { false };
    bool loadPreferences();
    bool loadPartsetPreferences();
    bool savePreferences();
    juce::String getDefaultPresetPath() const;
    const juce::String& getFactoryBankXml() const noexcept { return factoryBankXml; }
    PresetStore& getPresetStore() noexcept { return presetStore; }
    ParameterManager& getParameterManager() noexcept { return parameterManager; }
    MidiCCMap& getMidiCCMap() noexcept { return midiCCMap; }
    UndoHistory& getUndoHistory() noexcept { return undoHistory; }
    PartsetRegistry& getPartsetRegistry() noexcept { return partsetRegistry; }
    AudioStream* getEngine() const noexcept { return engine.get(); }
    MIDIPresetLoaderThread& getPresetLoader() noexcept { return presetLoader; }
    /** The beat position given to the engine for the last block. */
    double getBlockPosition() const noexcept { return blockPosition; }
    /** Message thread: turns the flags raised on other threads into change messages. */
    void deliverPendingChangeMessages();

    //== Browser hosting (message thread) ======================================
    /** Opens the preset browser: 0 load, 1 save, anything else edits the program-change list. */
    bool openPresetBrowser (int mode);
    void finishPresetBrowser (PresetManagerComponent& panel, bool accepted);
    /** Opens the partset browser of a partset kind; an unknown kind opens nothing. */
    bool openPartsetBrowser (int partsetKind);
    void restorePartsetSnapshot();
    PresetManagerComponent* getPresetBrowser() const noexcept { return presetBrowser.get(); }
    PartsetBrowserComponent* getPartsetBrowser() const noexcept { return partsetBrowser.get(); }
    int getPresetBrowserMode() const noexcept { return presetBrowserMode; }

private:
    /** IGetParameterValue of the core. */
    class ParameterValues final : public IGetParameterValue
    {
    public:
        explicit ParameterValues (PluginCore& c) : core (c) {}
        int getNumParameters() override;
        int getNumExposedParameters() override;
        int getNumClosedParameters() override;
        juce::String getParameterName (int index) override;
        int findParameter (int key1, int key2) override;
        float getParameterValue (int index) override;
        ClosedParameterInternal* getClosedParameterState (int index) override;
        const ClosedParameterInternal* peekClosedParameterState (int index, int probe1, int probe2) override;

    private:
        PluginCore& core;
    };

    /** Polls the flags raised on the audio thread and broadcasts on the message thread. */
    class ChangePump final : public juce::Timer
    {
    public:
        explicit ChangePump (PluginCore& c) : core (c) {}
        void timerCallback() override { core.deliverPendingChangeMessages(); }

    private:
        PluginCore& core;
    };

    /** The play head's record as the core keeps it. */
    struct PositionRecord
    {
        double tempo = 0.0;
        int numerator = 4, denominator = 4;
        double ppqPosition = 0.0;
        double loopStart = 0.0, loopEnd = 0.0;
        bool playing = false, recording = false, looping = false;
    };

    bool runSetup();
    /** The command itself, with the message-manager lock held. */
    bool runUICommand (int command, int argument);
    /** The standalone window's audio and MIDI settings dialog; nothing in the plug-ins. */
    void showStandaloneSettings();
    /** Loads the next (or previous) preset of the folder list, skipping those that fail. */
    void stepPreset (bool forward);

    // Browser hosting: each closes its own browser (if open), taking or dropping its result;
    // showMainPanel is false when the editor is going away.
    void closePresetBrowser (bool accepted, bool showMainPanel);
    void closePartsetBrowser (bool accepted);
    BrowserSnapshot browserSnapshot; // taken whenever a browser opens
    std::unique_ptr<PresetManagerComponent> presetBrowser;  // the docked preset browser while open
    std::unique_ptr<PartsetBrowserComponent> partsetBrowser; // the partset browser while open
    int presetBrowserMode = 0;
    void reportSetupFailure();
    /** A problem met while the core was made: written to standard output now, and shown when
        the first editor opens. */
    void reportStartupMessage (const juce::String& message);
    /** The start-up problems not yet shown, in one alert after the editor is on screen. */
    void showStartupMessages();
    void copyTransport (int numSamples) noexcept;
    /** The play head as the standalone window, or null; a host's head costs no type question. */
    IStandalonePlayHead* asStandaloneWindow (juce::AudioPlayHead* head) const noexcept;
    void handleMidi (juce::MidiBuffer& midi, int numSamples) noexcept;
    void raiseStatusFlag (int which) noexcept { statusFlags[(size_t) which].exchange (1); }
    bool loadStateChunk (const void* data, int sizeInBytes);
    /** The rebuild event handed to the engine through a claimed pooled queue. */
    void sendRebuildEvent();
    void suspend (bool shouldSuspend);
    /** Hands what a load sent to the engine now; only while a load keeps the audio thread out. */
    void settleEngine();
    bool editorOpen() const { return getActiveEditor() != nullptr; }
    void writeChunk (juce::MemoryBlock& destData);

    PresetLibrary library; // libraryRoot
    AudioStreamHandle engine;
    EventSender eventSender;
    PluginProcess processor;
    ParameterManager parameterManager;
    ProgramUpgradeWrapper upgradeWrapper;
    PresetStore presetStore;
    /** The parameter model's notifier: every accepted change of an exposed parameter. */
    ParameterDelivery parameterDelivery { processor, parameterManager, &presetStore };
    ChannelList inputChannels, outputChannels;
    int declaredInputs = 0, declaredOutputs = 0;
    std::vector<const float*> inputPointers;
    std::vector<float*> outputPointers;
    std::atomic<int> currentInputs { 0 }, currentOutputs { 0 };
    CorePreferences preferences;
    MidiCCMap midiCCMap;
    MidiLearnState midiLearn;
    juce::String factoryBankXml;
    juce::String pendingMessage; // guarded by the preset store's lock
    std::mutex startupMessageLock;
    juce::StringArray startupMessages; // not yet shown in an editor
    /** The refusal of the host's rate, kept (under startupMessageLock) until it is shown, and
        withdrawn when the host comes back to a rate the engine runs at. */
    juce::String refusedRateMessage;
    /** Raised with refusedRateMessage, as the status flags are: the message thread takes it (see
        deliverPendingChangeMessages) into the refusal's alert when one is shown or an editor is
        open, else when the next editor opens. */
    std::atomic<bool> refusedRateUnshown { false };
    /** Raised when the host comes back to a rate the engine runs at: the message thread closes
        the refusal's alert. */
    std::atomic<bool> refusedRateWithdrawn { false };
    /** The one alert of a refused rate while it is shown (message thread): a later refusal
        replaces its text, a rate the engine runs at closes it. */
    juce::Component::SafePointer<juce::AlertWindow> refusedRateAlert;
    /** What the refusal's alert says, and how it closed: -1 while it is up, 1 when the user
        answered it, 0 when it closed with the editor (message thread; the alert's own callback
        writes the answer). Null when no alert of the refusal that holds was shown. */
    juce::String refusedRateShownText;
    std::shared_ptr<std::atomic<int>> refusedRateAnswer;
    /** Message thread: brings the refusal's alert up to date with the host's rate. */
    void showRateRefusal();
    /** Message thread, as an editor opens: a refusal whose alert closed with an earlier editor,
        unanswered, is told again while the rate is still refused. */
    void remindRateRefusal();

    std::atomic<float> tempo { 120.0f };
    /** The standalone program's window (IGetStateValue::setStandaloneWindow); null in the plug-ins. */
    std::atomic<IStandalonePlayHead*> standaloneWindow { nullptr };
    /** The play head last set, when it is known not to be the standalone window (null otherwise). */
    std::atomic<juce::AudioPlayHead*> plainPlayHead { nullptr };
    std::atomic<float> sampleRate { 1000.0f };
    std::atomic<int> transportResetRequest { 0 };
    double blockPosition = 0.0, anchorPosition = 0.0, samplesSinceAnchor = 0.0;
    PositionRecord lastPositionInfo; // audio thread
    std::atomic<bool> lastPlaying { false }, lastRecording { false };
    std::atomic<bool> internalClockRunning { true }, ignoreHostTransport { false };

    bool sustainDown = false;
    std::array<int, kMaxSustainedNotes> sustainedNotes {};
    int numSustainedNotes = 0;

    PartsetRegistry partsetRegistry { library.libraryRoot };
    UndoHistory undoHistory;
    MIDIPresetLoaderThread presetLoader;
    juce::ChangeBroadcaster stateBroadcaster;
    std::array<std::atomic<int>, 3> statusFlags {};
    juce::ChangeBroadcaster midiLearnBroadcaster;
    ParameterValues parameterValues { *this };

    std::atomic<bool> setupComplete { false };
    std::atomic<int> loads { 0 }; // program or state loads under way: see suspend
    /** The dry path's gain as the engine last stood, for the blocks a load keeps out of it. */
    std::atomic<float> heldOutDryGain { 0.0f };
    /** Set while the host's rate is one the engine is not made for: blocks pass what the dry
        path gives, as while a load keeps them out of the engine. */
    std::atomic<bool> sampleRateRefused { false };
    double refusedSampleRate = 0.0; // the refused rate last told about (host's thread)
    /** The gain the last block at a refused rate ended at; below 0 when that block was not one
        (audio thread). */
    float refusedRateGain = -1.0f;
    /** Tells of a refused rate, unless the same rate was refused last time (wasRefused). */
    void refuseSampleRate (double rate, bool wasRefused);
    /** A rate the engine runs at after a refused one (wasRefused): a refusal not yet shown is no
        longer so, and a shown one's alert is closed. */
    void withdrawRateRefusal (bool wasRefused);
    /** Held while a load hands its work to the engine, and while the host prepares or releases
        it: one thread at a time changes the engine outside its blocks. Taken before the callback
        lock, never by the audio thread. */
    std::mutex settleLock;
    /** Held while the host is told of a change (updateHostDisplay): JUCE's VST wrapper writes the
        latency into its effect there, and loads on two host threads told it at once. */
    std::mutex hostDisplayLock;
    void tellHostOfChanges();
    std::atomic<bool> midiStatePending { false }, midiLearnPending { false };
    ChangePump changePump { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginCore)
};
