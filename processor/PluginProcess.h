#pragma once
// The product's processor: declares the parameters, value texts and partset kinds, builds
// the engine graph and turns parameter changes into engine events.

#include "core/ProcessBase.h"
#include "processor/PresetMeta.h"

#include <atomic>

class PluginProcess final : public ProcessBase,
                            public IProgramUpgrader,
                            public IPresetMeta
{
public:
    PluginProcess();
    ~PluginProcess() override;

    //== ProcessBase ============================================================
    bool handleUICommand (int command, int argument) override;
    bool buildGraph (float sampleRate) override;
    bool declareParameters (ParameterManager& parameters) override;
    /** The 167 parameters' records (names, mappings, defaults, flags) in parameters. */
    static bool declareParameterRecords (ParameterManager& parameters);
    bool describeChannels (ChannelList& inputs, ChannelList& outputs) override;
    bool declarePartsets (PartsetRegistry& registry) override;
    void beginBlock (EventSender& sender, float sampleRate, int numSamples) override;
    void aboutToLoadState() override;
    void reset() override;
    void channelsChanged (int numInputs, int numOutputs) override;
    void noteOn (EventSender&, int, int, int) override {}
    void noteOff (EventSender&, int, int) override {}
    void allNotesOff (EventSender&, int) override {}
    void controllerChanged (EventSender&, int, int, float) override {}
    void polyPressure (EventSender&, int, int, int, float) override {}
    void parameterChanged (int sampleOffset, int parameterIndex, float processValue) override;
    void closedParameterChanged (int, const ClosedParameterInternal*) override {}
    juce::String& describeIntValue (juce::String& out, int parameterIndex, int value) override;
    juce::String& describeFloatValue (juce::String& out, int parameterIndex, float value) override;
    juce::String& abbreviateValueText (juce::String& out, int parameterIndex, const juce::String& text) override;
    bool readPresetFile (const juce::String& filePath, juce::String& xmlOut, int kind) override;
    juce::XmlElement* createXmlFromState (const void* data, int size) override;
    /** The longest voice's echoes down to -60 dB: its delay time (the graph's 4 s limit when
        synced) times the repeats its feedback needs, plus the ring-out of grains and filters. */
    double getTailSeconds() const override;

    /** The gain from input to output along the dry path (input, dry and output volume) as the
        engine stands for its next sample: 0 while the dry signal is off. On the audio thread, or
        while the audio thread is kept out of the engine. */
    float dryPathGain() const noexcept;
    /** The gain along the dry path as the parameters stand now (input, dry and output volume):
        where the engine's gains glide to. 0 while the dry signal is off. Any thread: no lock, no
        allocation. */
    float dryPathGainOfParameters() const noexcept;
    /** The linear gain of a volume parameter's process value in dB: 0 at its bottom (-70 dB). */
    static float volumeGain (float decibels) noexcept;
    /** What the dry path makes of a block the engine does not render: the buffer's input at the
        gain, channel for channel (a mono input on both sides of a stereo output), non-finite and
        overflowing samples as the engine takes them; silence at gain 0. With an end gain, the
        gain moves in a straight line from gain to it across the block (it reaches it at the last
        sample). Channels past the outputs are cleared. Real-time safe. */
    static void passDryPath (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, float gain) noexcept;
    static void passDryPath (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, float gain,
                             float endGain) noexcept;

    //== IProgramUpgrader =======================================================
    /** Rewrites a first-edition program's "Parameters" in place (fromVersion 1). */
    bool upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion) override;

    //== IPresetMeta: programs of this product carry no extra elements ==========
    void writeProgramExtras (juce::XmlElement&) override {}
    void readProgramExtras (juce::XmlElement&) override {}
    void resetProgramExtras() override {}

    //== Value describers =======================================================
    juce::String& describeVisibleVoice (juce::String& out, int index, int value, int position);
    juce::String& describeOnOff (juce::String& out, int index, int value, int position);
    juce::String& describeShiftMode (juce::String& out, int index, int value, int position);
    juce::String& describeFilterType (juce::String& out, int index, int value, int position);
    juce::String& describeModSource (juce::String& out, int index, int value, int position);
    juce::String& describePan (juce::String& out, int index, int value, int position);
    juce::String& describeDiatonicTune (juce::String& out, int index, int value, int position);
    juce::String& describeSyncTime (juce::String& out, int index, float value, int position);
    juce::String& describeDryVolume (juce::String& out, int index, float value, int position);
    juce::String& describeTimeSnap (juce::String& out, int index, int value, int position);
    juce::String& describeGridVertical (juce::String& out, int index, int value, int position);
    juce::String& describeGridHorizontal (juce::String& out, int index, int value, int position);
    juce::String& describeBottomPanel (juce::String& out, int index, int value, int position);
    juce::String& describeLfoPage (juce::String& out, int index, int value, int position);
    juce::String& describeLfoShape (juce::String& out, int index, int value, int position);
    juce::String& describeLfoSyncRate (juce::String& out, int index, int value, int position);
    juce::String& describeTrackChannel (juce::String& out, int index, int value, int position);
    juce::String& describeTrackKey (juce::String& out, int index, int value, int position);
    juce::String& describeTrackScale (juce::String& out, int index, int value, int position);

    //== Parameter handlers (value is the process value) ========================
    using HandlerFn = void (PluginProcess::*) (EventSender&, int, int, float, const int[6]);
    void handleVoiceOn (EventSender&, int, int, float, const int route[6]);
    void handleSetValue (EventSender&, int, int, float, const int route[6]);
    void handleShiftMode (EventSender&, int, int, float, const int route[6]);
    void handleDiatonicTune (EventSender&, int, int, float, const int route[6]);
    void handleFilterType (EventSender&, int, int, float, const int route[6]);
    void handleVolume (EventSender&, int, int, float, const int route[6]);
    void handleModSource (EventSender&, int, int, float, const int route[6]);
    void handleModDepth (EventSender&, int, int, float, const int route[6]);
    void handleTuneModSource (EventSender&, int, int, float, const int route[6]);
    void handleTuneModDepth (EventSender&, int, int, float, const int route[6]);
    void handleTempoSync (EventSender&, int, int, float, const int route[6]);
    void setTimeSnapIndex (EventSender&, int, int, float, const int route[6]);
    void handleLfoShape (EventSender&, int, int, float, const int route[6]);
    void handleLfoTempoSync (EventSender&, int, int, float, const int route[6]);
    void handleLfoSyncRate (EventSender&, int, int, float, const int route[6]);
    void handleGrainSize (EventSender&, int, int, float, const int route[6]);
    void handleGrainRange (EventSender&, int, int, float, const int route[6]);
    void handleGrainShape (EventSender&, int, int, float, const int route[6]);
    void handleTrackChannel (EventSender&, int, int, float, const int route[6]);
    void handleTrackSpeed (EventSender&, int, int, float, const int route[6]);
    void handleTrackKey (EventSender&, int, int, float, const int route[6]);
    void handleTrackScale (EventSender&, int, int, float, const int route[6]);

    int getTimeSnapIndex() const noexcept { return timeSnapIndex.load (std::memory_order_relaxed); }

    const ValueDescriberTable<PluginProcess>& getDescriberTable() const noexcept { return describers; }
    const ParameterHandlerTable<PluginProcess>& getHandlerTable() const noexcept { return handlers; }

private:
    void registerDescribers();
    void registerHandlers();

    ValueDescriberTable<PluginProcess> describers;
    ParameterHandlerTable<PluginProcess> handlers;
    /** The TimeSnap item: written by its handler, read by the SyncTime texts on other threads. */
    std::atomic<int> timeSnapIndex { 0 };

    JUCE_DECLARE_NON_COPYABLE (PluginProcess)
};
