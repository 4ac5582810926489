/*
 * Tells the host side what the product offers and turns what comes back into engine work.
 * declareParameters() fills the parameter records first, then two tables: one gives each listed
 * parameter index a text function, the other a handler with a small route of chain and slot ids.
 * From then on parameterChanged() and the describe calls are lookups in those tables. The rest
 * covers the graph and its reset, the dry signal for blocks the engine does not render, and the
 * tail length computed from the parameters alone. Engine and parameters are tested for null where
 * they are used outside registration.
 */
#include "processor/PluginProcess.h"

#include "core/ParameterManager.h"
#include "engine/mox_utils.h"
#include "presets/PartsetRegistry.h"
#include "processor/GraphSlots.h"
#include "processor/ParameterTable.h"
#include "processor/ProcessGraph.h"
#include "processor/ValueTexts.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr int kClearOutputsModules[] = { kDelayedLeft, kDelayedRight }; // latency delays of the tracking path

// Voices count from 1, so voice 1 gets kChainFirstVoice itself and voice 3 gets kChainFirstVoice +
// 2.
int voiceChain (int voice) noexcept { return kChainFirstVoice + voice - 1; }

static_assert (kNumLfos == kNumGraphLfos, "every LFO parameter block has its slots in the graph");

/** Appends the index of the given voice offset for voices 1 to 5, then -1. */
void voiceList (int (&list)[16], int offset)
{
    // The whole array is reset first, so a list can be reused for another offset without entries
    // of the former one surviving behind the last voice.
    std::fill (std::begin (list), std::end (list), -1);
    for (int v = 1; v <= kNumVoices; ++v)
        list[v - 1] = voiceParameterIndex (v, offset);
}
} // namespace

PluginProcess::PluginProcess()
{
    numInputChannels = 2;
    numOutputChannels = 2;
    eventGranularity = 16;
    preProcessFlag = false;
}

PluginProcess::~PluginProcess() = default;

bool PluginProcess::handleUICommand (int, int) { return false; }

bool PluginProcess::buildGraph (float)
{
    // The rate argument is unused: modules learn the rate from the engine.
    return engine != nullptr && ProcessGraph::build (*engine);
}

bool PluginProcess::declareParameterRecords (ParameterManager& pm)
{
    // The setters below address records by index, so the records have to exist first. A failed
    // allocation ends here, before anything is named or mapped.
    if (! pm.allocateRecords (kNumProductParameters, 0))
        return false;

    for (int i = 0; i < kNumProductParameters; ++i)
    {
        // The result is dereferenced untested: every index below kNumProductParameters must have a
        // spec in the table.
        const auto& s = *getParameterSpec (i);
        pm.setName (i, s.name);
        // The two mappings are independent. The process value is what parameterChanged() passes on
        // to the handlers, while getTailSeconds() reads a delay time in milliseconds through the
        // display mapping.
        pm.setProcessMapping (i, s.processCurve, s.processMin, s.processMax);
        pm.setDisplayMapping (i, s.displayCurve, s.displayMin, s.displayMax, s.decimals, s.units);
        pm.setDefaultValue (i, s.defaultValue);
        if (s.meta)
            pm.setMeta (i);
        if (s.view)
            pm.setViewFlag (i);
        if (s.nearestWhole)
            pm.setNearestWhole (i);
    }
    return true;
}

bool PluginProcess::declareParameters (ParameterManager& pm)
{
    // The records are a static step that needs no instance, while the two tables below are bound
    // to this object. If the records fail, neither table is filled.
    if (! declareParameterRecords (pm))
        return false;

    registerDescribers();
    registerHandlers();
    return true;
}

// Groups parameters that share a text function into one list of indices ended by -1. Integer and
// float describers are added by separate calls, and sort() runs once after the last entry, so new
// entries belong above it.
void PluginProcess::registerDescribers()
{
    using namespace ParameterIndex;
    describers.setOwner (this);

    auto addInt = [this] (std::initializer_list<int> indices, ValueDescriberTable<PluginProcess>::IntDescriber d)
    {
        // There is no bounds check: up to 15 indices fit while keeping a closing -1. The longest
        // list passed below has four.
        int list[16];
        std::fill (std::begin (list), std::end (list), -1);
        int n = 0;
        for (int i : indices)
            list[n++] = i;
        describers.addInt (list, d);
    };

    // One buffer serves all the per-voice lists. Each voiceList() call overwrites it completely,
    // so it must be handed to the describers before the next call.
    int list[16];
    addInt ({ VisibleVoice }, &PluginProcess::describeVisibleVoice);
    voiceList (list, VoiceParameter::On);
    describers.addInt (list, &PluginProcess::describeOnOff);
    addInt ({ TempoSync, GridVertLock, GridHorizLock }, &PluginProcess::describeOnOff);
    addInt ({ LFO1TempoSync, LFO2TempoSync, LFO3TempoSync, LFO4TempoSync }, &PluginProcess::describeOnOff);
    voiceList (list, VoiceParameter::ShiftMode);
    describers.addInt (list, &PluginProcess::describeShiftMode);
    voiceList (list, VoiceParameter::FilterType);
    describers.addInt (list, &PluginProcess::describeFilterType);
    // The seven modulation source parameters share one set of texts, so each pass registers one
    // offset for all the voices.
    for (int offset : { VoiceParameter::TimeModSrc, VoiceParameter::FeedbackModSrc, VoiceParameter::TuneModSrc,
                        VoiceParameter::CutoffModSrc, VoiceParameter::ResModSrc, VoiceParameter::PanModSrc,
                        VoiceParameter::VolModSrc })
    {
        voiceList (list, offset);
        describers.addInt (list, &PluginProcess::describeModSource);
    }
    voiceList (list, VoiceParameter::Pan);
    describers.addInt (list, &PluginProcess::describePan);
    voiceList (list, VoiceParameter::DiatonicTune);
    describers.addInt (list, &PluginProcess::describeDiatonicTune);
    voiceList (list, VoiceParameter::SyncTime);
    describers.addFloat (list, &PluginProcess::describeSyncTime);
    // addInt() takes integer describers only, so the single float entry builds its list by hand,
    // again with -1 behind it.
    std::fill (std::begin (list), std::end (list), -1);
    list[0] = DryVolume;
    describers.addFloat (list, &PluginProcess::describeDryVolume);
    addInt ({ TimeSnap }, &PluginProcess::describeTimeSnap);
    addInt ({ GridVertical }, &PluginProcess::describeGridVertical);
    addInt ({ GridHorizontal }, &PluginProcess::describeGridHorizontal);
    addInt ({ BottomPanel }, &PluginProcess::describeBottomPanel);
    addInt ({ LFO }, &PluginProcess::describeLfoPage);
    addInt ({ LFO1Shape, LFO2Shape, LFO3Shape, LFO4Shape }, &PluginProcess::describeLfoShape);
    addInt ({ LFO1SyncRate, LFO2SyncRate, LFO3SyncRate, LFO4SyncRate }, &PluginProcess::describeLfoSyncRate);
    addInt ({ TrackChannel }, &PluginProcess::describeTrackChannel);
    addInt ({ TrackKey }, &PluginProcess::describeTrackKey);
    addInt ({ TrackScale }, &PluginProcess::describeTrackScale);
    describers.sort();
}

// Binds each parameter index to a handler and a route of six ints: route[0] is the number of
// values that follow, and unused places stay 0. One generic handler can thus serve many
// parameters, with the route naming the chain and slots to address.
void PluginProcess::registerHandlers()
{
    using namespace ParameterIndex;
    handlers.setOwner (this, engine);

    struct VoiceRoute
    {
        HandlerFn handler;
        int count; // route values after the chain id
        int values[4];
    };
    // The position of a row is the voice parameter's offset, so the rows must follow the order of
    // the VoiceParameter offsets. A forgotten row still compiles: the later rows move up by one
    // and the last one is left with a null handler.
    const VoiceRoute voiceRoutes[VoiceParameter::kNumOffsets] = {
        { &PluginProcess::handleVoiceOn, 0, {} },
        { &PluginProcess::handleSetValue, 1, { kDelayTimeValue } },
        { &PluginProcess::handleSetValue, 1, { kSyncTimeValue } },
        { &PluginProcess::handleSetValue, 1, { kFeedbackValue } },
        { &PluginProcess::handleShiftMode, 0, {} },
        { &PluginProcess::handleSetValue, 1, { kTuneValue } },
        { &PluginProcess::handleDiatonicTune, 0, {} },
        { &PluginProcess::handleFilterType, 0, {} },
        { &PluginProcess::handleSetValue, 1, { kCutoffValue } },
        { &PluginProcess::handleSetValue, 1, { kResonanceValue } },
        { &PluginProcess::handleSetValue, 1, { kPanValue } },
        { &PluginProcess::handleVolume, 1, { kWetVolumeValue } },
        { &PluginProcess::handleModSource, 1, { kTimeModScaled } },
        { &PluginProcess::handleModDepth, 3, { kTimeSum, kTimeModSmoothed, kTimeModDepth } },
        { &PluginProcess::handleModSource, 1, { kFeedbackModScaled } },
        { &PluginProcess::handleModDepth, 3, { kFeedbackSum, kFeedbackModSmoothed, kFeedbackModDepth } },
        { &PluginProcess::handleTuneModSource, 0, {} },
        { &PluginProcess::handleTuneModDepth, 0, {} },
        { &PluginProcess::handleModSource, 1, { kCutoffModScaled } },
        { &PluginProcess::handleModDepth, 3, { kCutoffSum, kCutoffModSmoothed, kCutoffModDepth } },
        { &PluginProcess::handleModSource, 1, { kResonanceModScaled } },
        // Resonance has no smoother: its sum reads the scaled source itself.
        { &PluginProcess::handleModDepth, 3, { kResonanceSum, kResonanceModScaled, kResonanceModDepth } },
        { &PluginProcess::handleModSource, 1, { kPanModScaled } },
        { &PluginProcess::handleModDepth, 3, { kPanSum, kPanModSmoothed, kPanModDepth } },
        { &PluginProcess::handleModSource, 1, { kVolumeModScaled } },
        { &PluginProcess::handleModDepth, 3, { kVolumeSum, kVolumeModSmoothed, kVolumeModDepth } },
    };

    for (int v = 1; v <= kNumVoices; ++v)
        for (int k = 0; k < VoiceParameter::kNumOffsets; ++k)
        {
            const auto& r = voiceRoutes[k];
            // The chain id counts as a value, hence 1 + r.count. For the time modulation depth of
            // voice 2 the route becomes { 4, kChainFirstVoice + 1, kTimeSum, kTimeModSmoothed,
            // kTimeModDepth, 0 }. A row with all four values would fill the six places exactly.
            int route[6] = { 1 + r.count, voiceChain (v), 0, 0, 0, 0 };
            for (int j = 0; j < r.count; ++j)
                route[2 + j] = r.values[j];
            handlers.add (voiceParameterIndex (v, k), r.handler, route);
        }

    // For parameters outside the voices the route is given in full, chain id included where the
    // handler takes one. At most five values fit behind the count. Entries with { 0 } carry no
    // slot: their route is a count of 1 and a zero.
    auto add = [this] (int index, HandlerFn h, std::initializer_list<int> values)
    {
        int route[6] = { (int) values.size(), 0, 0, 0, 0, 0 };
        int j = 1;
        for (int x : values)
            route[j++] = x;
        handlers.add (index, h, route);
    };

    add (TempoSync, &PluginProcess::handleTempoSync, { 0 });
    add (TimeSnap, &PluginProcess::setTimeSnapIndex, { 0 });
    for (int n = 1; n <= kNumLfos; ++n)
    {
        // The kLfo1 constants name the slots of the first LFO, and lfoSlot() finds the matching
        // slot of LFO n. The parameter offsets 0 to 3 within an LFO block are shape, tempo sync,
        // synced rate and free rate. The sync switch gets both phase slots, while the synced rate
        // needs only the tempo phase.
        const int shaper = lfoSlot (n, kLfo1Shaper), tempoPhase = lfoSlot (n, kLfo1TempoPhase);
        const int output = lfoSlot (n, kLfo1Output), hold = lfoSlot (n, kLfo1Hold);
        add (lfoParameterIndex (n, 0), &PluginProcess::handleLfoShape, { shaper, output, hold });
        add (lfoParameterIndex (n, 1), &PluginProcess::handleLfoTempoSync, { shaper, tempoPhase, lfoSlot (n, kLfo1FreePhase) });
        add (lfoParameterIndex (n, 2), &PluginProcess::handleLfoSyncRate, { tempoPhase });
        add (lfoParameterIndex (n, 3), &PluginProcess::handleSetValue, { kChainMain, lfoSlot (n, kLfo1Rate) });
    }
    add (GrainSize, &PluginProcess::handleGrainSize, { 0 });
    add (GrainRange, &PluginProcess::handleGrainRange, { 0 });
    add (GrainShape, &PluginProcess::handleGrainShape, { 0 });
    // The same handler as for the voice volumes, but the route names the main chain instead of a
    // voice's chain.
    add (DryVolume, &PluginProcess::handleVolume, { kChainMain, kDryVolume });
    add (TrackChannel, &PluginProcess::handleTrackChannel, { 0 });
    add (TrackHP, &PluginProcess::handleSetValue, { kChainMain, kTrackHighPassValue });
    add (TrackLP, &PluginProcess::handleSetValue, { kChainMain, kTrackLowPassValue });
    add (TrackSpeed, &PluginProcess::handleTrackSpeed, { 0 });
    add (TrackKey, &PluginProcess::handleTrackKey, { 0 });
    add (TrackScale, &PluginProcess::handleTrackScale, { 0 });
    add (InputVolume, &PluginProcess::handleVolume, { kChainMain, kInputVolume });
    add (OutputVolume, &PluginProcess::handleVolume, { kChainMain, kOutputVolume });
    // Comes after the last add(), as with the describers.
    handlers.sort();
}

bool PluginProcess::describeChannels (ChannelList& inputs, ChannelList& outputs)
{
    // Channels are labelled from 1. The flag is true only when there is more than one: a stereo
    // input gives "1" and "2" with true, a mono one gives "1" with false.
    for (int i = 1; i <= numInputChannels; ++i)
        inputs.add ({ juce::String (i), numInputChannels != 1 });
    for (int i = 1; i <= numOutputChannels; ++i)
        outputs.add ({ juce::String (i), numOutputChannels != 1 });
    return true;
}

// Groups parameters into named sets under part names of their own. The number after the title is
// different for every set: grain has 0, tracking 1, and voice v has 1 + v, so voices 1 to 5 take 2
// to 6. The voice sets share the name "Voice" and their part names, and differ in title, number
// and parameter indices.
bool PluginProcess::declarePartsets (PartsetRegistry& registry)
{
    PartsetDefinition grain ("Grain", "Grain Settings", 0, 360, 190, "grain", "xml");
    grain.addParameter ("Size", ParameterIndex::GrainSize);
    grain.addParameter ("Range", ParameterIndex::GrainRange);
    grain.addParameter ("Envelope", ParameterIndex::GrainShape);
    registry.addDefinition (grain);

    PartsetDefinition tracking ("Tracking", "Tracking Settings", 1, 260, 190, "tracking", "xml");
    tracking.addParameter ("Channel", ParameterIndex::TrackChannel);
    tracking.addParameter ("HP", ParameterIndex::TrackHP);
    tracking.addParameter ("LP", ParameterIndex::TrackLP);
    tracking.addParameter ("Speed", ParameterIndex::TrackSpeed);
    registry.addDefinition (tracking);

    // The position in this list is the parameter's offset within the voice, so the order must
    // match the voice block: "Volume" is offset 11. The loop below stops after these twelve, which
    // leaves the modulation sources and depths out of the set.
    static const char* const voiceNames[] = { "On",        "DelayTime",         "SyncTime",   "Feedback",
                                              "ShiftMode", "LinearTranspose",   "DiatonicTranspose",
                                              "FilterType", "Cutoff",           "Resonance",  "Pan",
                                              "Volume" };
    for (int v = 1; v <= kNumVoices; ++v)
    {
        PartsetDefinition voice ("Voice", "Voice " + juce::String (v) + " Settings", 1 + v, 445, 95, "voice", "xml");
        for (int k = 0; k < 12; ++k)
            voice.addParameter (voiceNames[k], voiceParameterIndex (v, k));
        registry.addDefinition (voice);
    }
    return true;
}

void PluginProcess::beginBlock (EventSender&, float, int) {}

// State loading starts from the same reset that a channel change ends with.
void PluginProcess::aboutToLoadState() { reset(); }

void PluginProcess::reset()
{
    // The engine is reached through a holder, so there are two things to test: the pointer to the
    // holder and what it holds.
    if (engine == nullptr || engine->get() == nullptr)
        return;
    (*engine)->requestReset();

    // Besides the general reset request, the two delays of the tracking path are cleared by events
    // of their own, addressed to the main chain at time 0.
    EventSender sender;
    sender.open (*engine);
    sender.setTime (0);
    for (int module : kClearOutputsModules)
    {
        sender.setTarget (kChainMain, module);
        sender.sendCommand (EngineEventType::ClearOutputs);
    }
    // reset() can be called from the audio thread or another one, and the sender has a separate
    // way of closing for each. Opening and sending are the same for both.
    if (isAudioThread())
        sender.closeFromAudioThread();
    else
        sender.close();
}

void PluginProcess::channelsChanged (int numInputs, int numOutputs)
{
    // The channels are linked before the reset, so the reset applies to the new wiring. Without an
    // engine both steps do nothing.
    if (engine != nullptr)
        ProcessGraph::linkChannels (*engine, numInputs, numOutputs);
    reset();
}

// The value arrives already mapped to the process range, and the sample offset is passed on
// unchanged. Which handler runs depends on the index alone.
void PluginProcess::parameterChanged (int sampleOffset, int parameterIndex, float processValue)
{
    handlers.dispatch (sampleOffset, parameterIndex, processValue);
}

juce::String& PluginProcess::describeIntValue (juce::String& out, int parameterIndex, int value)
{
    return describers.describeInt (out, parameterIndex, value);
}

juce::String& PluginProcess::describeFloatValue (juce::String& out, int parameterIndex, float value)
{
    return describers.describeFloat (out, parameterIndex, value);
}

juce::String& PluginProcess::abbreviateValueText (juce::String& out, int parameterIndex, const juce::String& text)
{
    out = ValueTexts::abbreviate (parameterIndex, text);
    return out;
}

//==============================================================================
#define TARVO2_INT_DESCRIBER(method, fn)                                                     \
    juce::String& PluginProcess::method (juce::String& out, int, int value, int)             \
    {                                                                                        \
        out = ValueTexts::fn (value);                                                        \
        return out;                                                                          \
    }

// These texts depend on the value only, so index and position stay unnamed. The parameters are
// still there because all integer describers are registered through one member pointer type.
TARVO2_INT_DESCRIBER (describeVisibleVoice, visibleVoice)
TARVO2_INT_DESCRIBER (describeOnOff, onOff)
TARVO2_INT_DESCRIBER (describeShiftMode, shiftMode)
TARVO2_INT_DESCRIBER (describeFilterType, filterType)
TARVO2_INT_DESCRIBER (describeModSource, modSource)
TARVO2_INT_DESCRIBER (describePan, pan)
TARVO2_INT_DESCRIBER (describeDiatonicTune, diatonicTune)
TARVO2_INT_DESCRIBER (describeTimeSnap, timeSnap)
TARVO2_INT_DESCRIBER (describeGridVertical, gridVertical)
TARVO2_INT_DESCRIBER (describeGridHorizontal, gridHorizontal)
TARVO2_INT_DESCRIBER (describeBottomPanel, bottomPanel)
TARVO2_INT_DESCRIBER (describeLfoPage, lfoPage)
TARVO2_INT_DESCRIBER (describeLfoShape, lfoShape)
TARVO2_INT_DESCRIBER (describeLfoSyncRate, lfoSyncRate)
TARVO2_INT_DESCRIBER (describeTrackChannel, trackChannel)
TARVO2_INT_DESCRIBER (describeTrackKey, trackKey)
TARVO2_INT_DESCRIBER (describeTrackScale, trackScale)
#undef TARVO2_INT_DESCRIBER

juce::String& PluginProcess::describeSyncTime (juce::String& out, int, float value, int)
{
    // The text depends on a second parameter as well: the same value can read differently after
    // TimeSnap changes. The index comes from an atomic because the handler that writes it may run
    // on another thread.
    out = ValueTexts::syncTime (value, getTimeSnapIndex());
    return out;
}

juce::String& PluginProcess::describeDryVolume (juce::String& out, int, float value, int)
{
    out = ValueTexts::dryVolume (value);
    return out;
}

float PluginProcess::dryPathGain() const noexcept
{
    // Without an engine the gain is 0, which passDryPath() turns into silence.
    return engine != nullptr ? ProcessGraph::dryPathGain (*engine) : 0.0f;
}

float PluginProcess::dryPathGainOfParameters() const noexcept
{
    if (parameters == nullptr)
        return 0.0f;
    // The three volumes are in series, so their linear gains multiply: -20 dB, 0 dB and -20 dB
    // give 0.1 * 1 * 0.1 = 0.01. A single volume at its bottom makes the whole product 0.
    float gain = 1.0f;
    for (int index : { ParameterIndex::InputVolume, ParameterIndex::DryVolume, ParameterIndex::OutputVolume })
    {
        const auto* spec = getParameterSpec (index);
        // The normalised value goes through the same curve and range that
        // declareParameterRecords() gives the parameter manager, which yields decibels for
        // volumeGain(). An index without a spec counts as silence.
        gain *= spec != nullptr ? volumeGain (mapThroughCurve (spec->processCurve, parameters->getNormalised (index),
                                                               spec->processMin, spec->processMax))
                                : 0.0f;
    }
    // An infinite or NaN product must not reach the audio, so it becomes silence.
    return std::isfinite (gain) ? gain : 0.0f;
}

float PluginProcess::volumeGain (float decibels) noexcept
{
    // The factor 0.05 is 1/20, the decibel rule for amplitudes: -20 dB gives 0.1 and 0 dB gives 1.
    // At -70 dB the result is exactly 0 instead of about 0.0003, so callers can test for silence.
    // NaN fails the comparison and gives 0 too.
    return decibels > -70.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

void PluginProcess::passDryPath (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, float gain) noexcept
{
    // Equal gains at both ends select the plain multiplication in the other overload.
    passDryPath (buffer, numInputs, numOutputs, gain, gain);
}

void PluginProcess::passDryPath (juce::AudioBuffer<float>& buffer, int numInputs, int numOutputs, float gain,
                                 float endGain) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    // At most two channels carry signal, and fewer if the buffer is smaller. Any further channels
    // of the buffer are still visited below, to be cleared.
    const int ins = juce::jmin (numInputs, channels, 2);
    const int outs = juce::jmin (numOutputs, channels, 2);
    // Both ends have to be 0: a block that fades in from 0 or out to 0 still carries signal.
    const bool silent = ! (gain != 0.0f) && ! (endGain != 0.0f);
    // From the last channel down: the right side of a mono input reads the left before it is scaled.
    for (int ch = channels - 1; ch >= 0; --ch)
    {
        float* out = buffer.getWritePointer (ch);
        if (ch >= outs || ins <= 0 || silent)
        {
            juce::FloatVectorOperations::clear (out, n);
            continue;
        }
        // With a mono input, channel 1 reads channel 0. In the other cases a channel reads itself,
        // so source and destination are the same memory and the copy has to work in place.
        mox::copyFiniteInput (out, buffer.getReadPointer (juce::jmin (ch, ins - 1)), n);
        if (endGain == gain)
        {
            juce::FloatVectorOperations::multiply (out, gain, n);
            continue;
        }
        // For a move from 0 to 1 over 4 samples the step is 0.25 and the factors are 0.25, 0.5,
        // 0.75 and 1. The ramp starts one step past the start gain, and the last sample uses
        // endGain itself, so rounding cannot leave it slightly off. With no samples the division
        // has no effect, as the loop does not run.
        const float step = (endGain - gain) / (float) n;
        for (int i = 0; i < n; ++i)
            out[i] *= i == n - 1 ? endGain : gain + step * (float) (i + 1);
    }
}

//==============================================================================
double PluginProcess::getTailSeconds() const
{
    if (parameters == nullptr)
        return 0.0;
    constexpr double maxDelayMs = 4000.0; // the graph's limit of every voice's delay time
    constexpr double ringOutSeconds = 0.1;
    constexpr double maxTailSeconds = 3600.0;
    // Turns a normalised value into an item number. With 4 as the last item there are five items,
    // and 0.5 gives item 2. Item 0 of a modulation source means no modulation is counted here.
    auto item = [] (float normalised, int lastItem) { return (int) std::lround (normalised * (float) lastItem); };
    const bool synced = item (parameters->getNormalised (ParameterIndex::TempoSync), 1) != 0;

    double tail = 0.0;
    for (int v = 1; v <= 5; ++v)
    {
        auto value = [&] (int offset) { return parameters->getNormalised (voiceParameterIndex (v, offset)); };
        if (item (value (VoiceParameter::On), 1) == 0)
            continue;
        // With tempo sync on, the delay is taken at its limit, since the tempo is not known here.
        // The result may be too long but not too short.
        double delayMs = maxDelayMs;
        if (! synced)
        {
            delayMs = parameters->getDisplayValue (voiceParameterIndex (v, VoiceParameter::DelayTime));
            // The depth maps 0 to 1 onto -100 to 100 ms, with 0.5 as no modulation. Its sign is
            // dropped, as a moving source can lengthen the delay either way: 0.75 adds 50 ms.
            if (item (value (VoiceParameter::TimeModSrc), 4) != 0)
                delayMs += std::abs (200.0 * value (VoiceParameter::TimeMod) - 100.0);
            delayMs = juce::jlimit (5.0, maxDelayMs, delayMs);
        }
        // The knob alone reaches 0.99 at most, so an unmodulated loop always decays. Modulation
        // adds the size of a depth from -1 to 1: a normalised 0.25 adds 0.5.
        double feedback = 0.99 * value (VoiceParameter::Feedback);
        if (item (value (VoiceParameter::FeedbackModSrc), 4) != 0)
            feedback += std::abs (2.0 * value (VoiceParameter::FeedbackMod) - 1.0);
        // Returning at once is right because no other voice can last longer. It also keeps the
        // division below away from a logarithm that is zero or positive.
        if (feedback >= 0.999999)
            return std::numeric_limits<double>::infinity(); // the loop never decays
        // Counts the passes until feedback to the power of repeats falls to 0.001, which is -60
        // dB. A feedback of 0.495 needs 9.8, rounded up to 10. Near 0 the logarithm is avoided and
        // only the first echo counts.
        const double repeats = feedback > 1.0e-6 ? std::ceil (std::log (1.0e-3) / std::log (feedback)) : 0.0;
        // The extra 1 is the first echo, which sounds even without feedback. An unsynced 500 ms
        // delay with 10 repeats gives 0.5 * 11 = 5.5 s.
        tail = std::max (tail, delayMs * 0.001 * (repeats + 1.0));
    }
    // The ring-out is added once, to the longest voice: 5.5 s becomes 5.6 s. With all voices off
    // the tail is 0, without a ring-out. The one-hour cap applies to finite tails only, as the
    // endless case has returned above.
    return tail > 0.0 ? std::min (tail + ringOutSeconds, maxTailSeconds) : 0.0;
}
