#pragma once
// The processor contract. The core holds one processor and reaches it only through these
// virtual operations: set-up, blocks, MIDI, parameter changes, value texts, preset files.
// A processor also gets the tables it builds on: value describers (texts of enumerated and
// described parameters) and parameter handlers (a change turned into engine events).

#include "core/CoreInterfaces.h"
#include "engine/mox_eventqueue.h"
#include "engine/voice/mox_audiostream.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

class ParameterManager;
class UndoHistory;
class PartsetRegistry;
class PreferencesFile;

/** One host channel as the processor describes it. */
struct ChannelInfo
{
    juce::String name;
    bool stereoPair = false;
};
using ChannelList = juce::Array<ChannelInfo>;

class ProcessBase : public IUICommandHandler,
                    public IOptionsMenuExtender,
                    public IMidiMappingCallback
{
public:
    ~ProcessBase() override = default;

    //== Virtual operations, in slot order ======================================
    bool handleUICommand (int command, int argument) override = 0;
    virtual bool buildGraph (float sampleRate);
    virtual bool declareParameters (ParameterManager& parameters);
    virtual bool describeChannels (ChannelList& inputs, ChannelList& outputs);
    virtual bool declarePartsets (PartsetRegistry& registry);
    virtual bool canSaveProgram (const juce::File& target, juce::XmlElement& program);
    /** Audio thread, start of every block. */
    virtual void beginBlock (EventSender& sender, float sampleRate, int numSamples);
    virtual void aboutToLoadState() = 0;
    /** Audio thread, after beginBlock. */
    virtual void preProcessBlock (EventSender& sender, juce::AudioSampleBuffer& buffer, juce::MidiBuffer& midi);
    virtual void reset();
    virtual void channelsChanged (int numInputs, int numOutputs) = 0;
    virtual void noteOn (EventSender& sender, int time, int note, int velocity) = 0;
    virtual void noteOff (EventSender& sender, int time, int note) = 0;
    virtual void allNotesOff (EventSender& sender, int time) = 0;
    /** Control changes (value / 127), pitch bend as 1000, channel pressure as 1001. */
    virtual void controllerChanged (EventSender& sender, int time, int controller, float value) = 0;
    virtual void polyPressure (EventSender& sender, int time, int controller, int note, float value) = 0;
    /** Every accepted change of an exposed parameter; runs on the writer's thread. */
    virtual void parameterChanged (int sampleOffset, int parameterIndex, float processValue) = 0;
    virtual void closedParameterChanged (int parameterIndex, const ClosedParameterInternal* state) = 0;
    virtual juce::String& describeIntValue (juce::String& out, int parameterIndex, int value);
    virtual juce::String& describeFloatValue (juce::String& out, int parameterIndex, float value);
    virtual juce::String& abbreviateValueText (juce::String& out, int parameterIndex, const juce::String& text);
    virtual void loadPreferences (PreferencesFile* file);
    virtual void savePreferences (PreferencesFile* file);
    /** kind 0 XML program, bank or partset file, 1 ".fxp", 2 ".fxb". */
    virtual bool readPresetFile (const juce::String& filePath, juce::String& xmlOut, int kind) = 0;
    /** The caller owns the result; null on failure. */
    virtual juce::XmlElement* createXmlFromState (const void* data, int size) = 0;
    /** How long the output may go on sounding after the input falls silent, in seconds, for the
        current parameters; infinity when it may never end. Any thread. */
    virtual double getTailSeconds() const { return 0.0; }

    //== Second bases ===========================================================
    int getNumItems() override { return 0; }
    bool getItem (int, int&, char[32]) override { return false; }
    void mappingAdded (int, int, int) override {}
    void mappingRemoved (int) override {}

    //== Non-virtual ============================================================
    /** Stores the core's references; called once before declareParameters. */
    bool initialise (AudioStreamHandle* engine, EventSender* coreSender, const juce::String* libraryRoot,
                     IParameterChangeNotifier* changeNotifier, ParameterManager* parameters,
                     IGetParameterValue* parameterValues, IParameterValueDescriber* valueDescriber,
                     IQueryPreset* presetQuery, UndoHistory* undoHistory);

    int getNumInputChannels() const noexcept { return numInputChannels; }
    int getNumOutputChannels() const noexcept { return numOutputChannels; }
    int getEventGranularity() const noexcept { return eventGranularity; }
    bool getPreProcessFlag() const noexcept { return preProcessFlag; }

    /** The core calls this at the start of every block, on the audio thread: parameter
        handlers then queue their events without locks or allocation on that thread. */
    void markAudioThread() noexcept { audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed); }
    /** The block has ended: no thread is the audio thread until the next block starts. Hosts
        run blocks on a pool of threads, so a thread that ran an earlier block may write a
        parameter while another thread is inside the next one. */
    void clearAudioThread() noexcept { audioThread.store (std::thread::id(), std::memory_order_relaxed); }
    /** True only on the thread inside a block at this moment. */
    bool isAudioThread() const noexcept { return audioThread.load (std::memory_order_relaxed) == std::this_thread::get_id(); }

    /** Marks the calling thread as the audio thread for the life of the scope (one block). */
    class BlockThreadScope
    {
    public:
        explicit BlockThreadScope (ProcessBase& p) noexcept : process (p) { process.markAudioThread(); }
        ~BlockThreadScope() { process.clearAudioThread(); }
        BlockThreadScope (const BlockThreadScope&) = delete;
        BlockThreadScope& operator= (const BlockThreadScope&) = delete;

    private:
        ProcessBase& process;
    };

    /** Rewrites an enumeration stored with oldCount items for newCount items. */
    bool upgradeEnumValue (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount);
    /** The same, with each old item index mapped to a new one. */
    bool upgradeEnumValueMapped (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount,
                                 int (*map) (int));
    /** An item of eight stored under oldName becomes the same item of ten under newName. */
    bool upgradeEightItemAttribute (juce::XmlElement& program, const juce::String& oldName, const juce::String& newName);

    /** The first attribute whose name matches ignoring case, or an empty text. */
    static juce::String findAttributeIgnoringCase (const juce::XmlElement& element, const juce::String& name);
    /** Numbers as "%.9g" writes them, whatever the process locale. */
    static juce::String formatG9 (double value);

    AudioStreamHandle* engine = nullptr;
    EventSender* coreSender = nullptr;
    const juce::String* libraryRoot = nullptr;
    IParameterChangeNotifier* changeNotifier = nullptr;
    ParameterManager* parameters = nullptr;
    IGetParameterValue* parameterValues = nullptr;
    IParameterValueDescriber* valueDescriber = nullptr;
    IQueryPreset* presetQuery = nullptr;
    UndoHistory* undoHistory = nullptr;

protected:
    ProcessBase() = default;

    int numInputChannels = 0;
    int numOutputChannels = 0;
    int eventGranularity = 1;
    bool preProcessFlag = false;

private:
    bool writeEnumUpgrade (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount, int (*map) (int));

    std::atomic<std::thread::id> audioThread {};
};

//==============================================================================
/** Texts of enumerated and described parameters, by parameter index. */
template <class Owner>
class ValueDescriberTable
{
public:
    using IntDescriber = juce::String& (Owner::*) (juce::String& out, int parameterIndex, int value, int position);
    using FloatDescriber = juce::String& (Owner::*) (juce::String& out, int parameterIndex, float value, int position);

    struct Entry
    {
        int parameterIndex;
        int position;
        int isInt;
        IntDescriber intDescriber;
        FloatDescriber floatDescriber;
    };

    void setOwner (Owner* o) noexcept { owner = o; }

    /** One entry per index up to the first -1 (at most 16). */
    void addInt (const int indices[16], IntDescriber d) { add (indices, d, nullptr); }
    void addFloat (const int indices[16], FloatDescriber d) { add (indices, nullptr, d); }

    /** Orders the entries by index; of equal indices the first registered stays first. */
    void sort()
    {
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const Entry& a, const Entry& b) { return a.parameterIndex < b.parameterIndex; });
        sorted = true;
    }

    juce::String& describeInt (juce::String& out, int parameterIndex, int value) const
    {
        for (const auto& e : entries)
            if (e.parameterIndex == parameterIndex)
                return call (e, out, parameterIndex, (float) value, value);
        out = {};
        return out;
    }

    juce::String& describeFloat (juce::String& out, int parameterIndex, float value) const
    {
        auto it = std::lower_bound (entries.begin(), entries.end(), parameterIndex,
                                    [] (const Entry& e, int i) { return e.parameterIndex < i; });
        if (it != entries.end() && it->parameterIndex == parameterIndex)
            return call (*it, out, parameterIndex, value, (int) value);
        out = {};
        return out;
    }

    bool isSorted() const noexcept { return sorted; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    void add (const int indices[16], IntDescriber i, FloatDescriber f)
    {
        for (int p = 0; p < 16 && indices[p] != -1; ++p)
            entries.push_back ({ indices[p], p, i != nullptr ? 1 : 0, i, f });
        sorted = false;
    }

    juce::String& call (const Entry& e, juce::String& out, int index, float f, int i) const
    {
        out = {};
        if (owner == nullptr)
            return out;
        if (e.intDescriber != nullptr)
            return (owner->*e.intDescriber) (out, index, i, e.position);
        return (owner->*e.floatDescriber) (out, index, f, e.position);
    }

    bool sorted = false;
    std::vector<Entry> entries;
    Owner* owner = nullptr;
};

//==============================================================================
/** Which handler turns a parameter change into engine events. Owner derives from ProcessBase. */
template <class Owner>
class ParameterHandlerTable
{
public:
    using Route = std::array<int, 6>;
    using ValueHandler = void (Owner::*) (EventSender& sender, int sampleOffset, int parameterIndex, float value,
                                          const int route[6]);
    using StateHandler = void (Owner::*) (EventSender& sender, int parameterIndex, const ClosedParameterInternal* state,
                                          const int route[6]);

    struct Handler
    {
        int parameterIndex;
        int kind; // 0 value, 1 state
        Route route;
        ValueHandler valueHandler;
        StateHandler stateHandler;
    };

    /** The owner whose handlers are called and the engine the events go to. */
    void setOwner (Owner* o, AudioStreamHandle* e) noexcept
    {
        owner = o;
        engine = e;
    }

    void add (int parameterIndex, ValueHandler h, const int route[6])
    {
        entries.push_back ({ parameterIndex, 0, toRoute (route), h, nullptr });
        sorted = false;
    }

    void addStateHandler (int parameterIndex, StateHandler h, const int route[6])
    {
        entries.push_back ({ parameterIndex, 1, toRoute (route), nullptr, h });
        sorted = false;
    }

    /** Orders the entries by index; of equal indices the first registered stays first. */
    void sort()
    {
        std::stable_sort (entries.begin(), entries.end(),
                          [] (const Handler& a, const Handler& b) { return a.parameterIndex < b.parameterIndex; });
        sorted = true;
    }

    /** Calls the first handler of the index with a sender opened at the sample offset.
        On the audio thread the events go straight into the engine's active queue:
        no lock, no allocation. */
    void dispatch (int sampleOffset, int parameterIndex, float value) const
    {
        const Handler* h = nullptr;
        for (const auto& e : entries)
            if (e.parameterIndex == parameterIndex)
            {
                h = &e;
                break;
            }
        if (h == nullptr || h->valueHandler == nullptr || owner == nullptr)
            return;

        EventSender sender;
        openSender (sender);
        sender.setTime (sampleOffset);
        (owner->*(h->valueHandler)) (sender, sampleOffset, parameterIndex, value, h->route.data());
        closeSender (sender);
    }

    void dispatchState (int parameterIndex, const ClosedParameterInternal* state) const
    {
        auto it = std::lower_bound (entries.begin(), entries.end(), parameterIndex,
                                    [] (const Handler& e, int i) { return e.parameterIndex < i; });
        if (it == entries.end() || it->parameterIndex != parameterIndex || it->stateHandler == nullptr
            || owner == nullptr)
            return;

        EventSender sender;
        openSender (sender);
        sender.setTime (0);
        (owner->*(it->stateHandler)) (sender, parameterIndex, state, it->route.data());
        closeSender (sender);
    }

    bool isSorted() const noexcept { return sorted; }
    const std::vector<Handler>& getEntries() const noexcept { return entries; }

private:
    static Route toRoute (const int route[6])
    {
        Route r {};
        if (route != nullptr)
            std::copy (route, route + 6, r.begin());
        return r;
    }

    void openSender (EventSender& sender) const noexcept
    {
        if (engine != nullptr && engine->get() != nullptr)
            sender.open (*engine);
    }

    void closeSender (EventSender& sender) const noexcept
    {
        if (! sender.isOpen())
            return;
        if (static_cast<const ProcessBase*> (owner)->isAudioThread())
            sender.closeFromAudioThread();
        else
            sender.close();
    }

    bool sorted = false;
    std::vector<Handler> entries;
    Owner* owner = nullptr;
    AudioStreamHandle* engine = nullptr;
};
