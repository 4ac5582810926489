#include "core/PluginCore.h"

#include "core/FactoryData.h"
#include "core/ParameterAdapter.h"
#include "core/StandalonePlayHead.h"
#include "editor/product/UIEditor.h"
#include "editor/toolkit/KUVLookAndFeel.h"
#include "editor/toolkit/ModalOwners.h"
#include "editor/toolkit/TextEntry.h"
#include "engine/module/mox_ug_meter.h"
#include "engine/mox_utils.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cmath>
#include <iostream>
#include <mutex>

//==============================================================================
MIDIPresetLoaderThread::MIDIPresetLoaderThread() : juce::Thread ("preset_loader") {}

MIDIPresetLoaderThread::~MIDIPresetLoaderThread() { stop(); }

void MIDIPresetLoaderThread::requestProgram (int program)
{
    pending.exchange (program);
    ensureStarted();
    wakeUp.post();
}

void MIDIPresetLoaderThread::ensureStarted()
{
    if (! isThreadRunning())
        startThread();
}

void MIDIPresetLoaderThread::stop()
{
    // Never killed: a load either finishes or gives up waiting for the message-manager lock
    // as soon as the exit flag is set.
    signalThreadShouldExit();
    wakeUp.post();
    waitForThreadToExit (-1);
}

void MIDIPresetLoaderThread::run()
{
    while (! threadShouldExit())
    {
        const int program = pending.exchange (-1);
        if (program >= 0)
        {
            busy.exchange (1);
            if (! threadShouldExit() && owner != nullptr)
                owner->loadMidiProgram (program);
            busy.exchange (0);
        }
        // A program posted while a load ran is taken at once.
        if (pending.load() == -1 && ! threadShouldExit())
            wakeUp.wait();
    }
}

//==============================================================================
int PluginCore::ParameterValues::getNumParameters() { return core.parameterManager.getNumTotal(); }
int PluginCore::ParameterValues::getNumExposedParameters() { return core.parameterManager.getNumExposed(); }
int PluginCore::ParameterValues::getNumClosedParameters() { return core.parameterManager.getNumClosed(); }
juce::String PluginCore::ParameterValues::getParameterName (int index) { return core.parameterManager.getName (index); }
int PluginCore::ParameterValues::findParameter (int key1, int key2) { return core.parameterManager.findParameter (key1, key2); }

float PluginCore::ParameterValues::getParameterValue (int index)
{
    return index >= 0 && index < core.parameterManager.getNumExposed() ? core.parameterManager.getNormalised (index)
                                                                        : 0.0f;
}

ClosedParameterInternal* PluginCore::ParameterValues::getClosedParameterState (int index)
{
    return core.parameterManager.getClosedState (index);
}

const ClosedParameterInternal* PluginCore::ParameterValues::peekClosedParameterState (int index, int probe1, int probe2)
{
    return core.parameterManager.peekClosedState (index, probe1, probe2);
}

PluginCore::PluginCore()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    engine.create();

    loadPreferences();

    presetLoader.setOwner (this);

    parameterManager.setChangeNotifier (&parameterDelivery);
    parameterManager.setValueDescriber (this);
    upgradeWrapper.setUpgrader (&processor);
    // No text field of a new instance has the keyboard focus: the host keeps the space bar.
    setTextEntryActive (false);

    // The core's sender keeps one pooled queue for its whole life.
    if (engine)
        eventSender.open (engine);

    // Shared by every instance; set once, whichever instance comes first.
    PartsetDefinition::ResourceLoader noLoader = nullptr;
    PartsetDefinition::resourceLoader.compare_exchange_strong (noLoader, &FactoryData::loadResourceBytes);
    PartsetRegistry::FolderMaker noMaker = nullptr;
    PartsetRegistry::folderMaker.compare_exchange_strong (noMaker, &getUserDataFolder);
    library.setProcessor (&processor);

    if (! runSetup())
        reportSetupFailure();

    changePump.startTimer (30);
}

bool PluginCore::runSetup()
{
    if (! engine)
        return false;
    if (! processor.initialise (&engine, &eventSender, &library.libraryRoot, this, &parameterManager,
                                &parameterValues, this, this, &undoHistory))
        return false;
    if (! processor.declareParameters (parameterManager))
        return false;
    // Hosts see every parameter even when a later step fails: they keep the count with a session.
    addModelParameters (*this, parameterManager);
    if (! processor.declarePartsets (partsetRegistry))
        return false;
    midiCCMap.setTargets (&parameterManager, &processor);
    if (failSetupForTesting.load() || ! loadPartsetPreferences())
        return false;
    if (! processor.describeChannels (inputChannels, outputChannels))
        return false;
    if (! processor.buildGraph ((float) getSampleRate()))
        return false;

    declaredInputs = juce::jmin (processor.getNumInputChannels(), 2);
    declaredOutputs = juce::jmin (processor.getNumOutputChannels(), 2);
    inputPointers.assign ((size_t) declaredInputs, nullptr);
    outputPointers.assign ((size_t) declaredOutputs, nullptr);

    undoHistory.setTargets (this, &presetStore, &parameterManager);

    juce::MemoryBlock bank;
    FactoryData::loadFactoryResource ("default", "xml", bank);
    factoryBankXml = juce::String::fromUTF8 ((const char*) bank.getData(), (int) bank.getSize());

    if (! presetStore.attach (factoryBankXml, &library, &parameterManager, this, this, this, &parameterValues,
                              &processor, &pendingMessage, &undoHistory))
        return false;
    presetStore.setProgramVersion (2);
    setupComplete = true;

    initialiseProgram();

    if (preferences.defaultPreset.isEmpty())
        preferences.defaultPreset = juce::String (AliasToken::factory) + "/" + juce::String (kStartupFactoryProgram);
    const auto& deleted = preferences.deletedFactoryPresets;
    if (isFactoryPresetAlias (preferences.defaultPreset) && deleted.contains (preferences.defaultPreset))
        initialiseProgram();
    else if (! loadPreset (preferences.defaultPreset, true))
    {
        // A start-up program that cannot be read leaves the initialised program and the file
        // where it is.
        const juce::ScopedLock sl (presetStore.getLock());
        juce::String message = juce::String (kStartupPresetMessage) + preferences.defaultPreset + "\".";
        if (pendingMessage.isNotEmpty())
            message << " " << pendingMessage;
        pendingMessage = {};
        reportStartupMessage (message);
    }
    else
    {
        // What the start-up program's links left (a link that could not be read) is told now.
        const juce::ScopedLock sl (presetStore.getLock());
        reportStartupMessage (pendingMessage);
        pendingMessage = {};
    }
    return true;
}

void PluginCore::reportSetupFailure() { reportStartupMessage (kSetupFailedMessage); }

void PluginCore::reportStartupMessage (const juce::String& message)
{
    // An alert now would block the host's thread while it loads the plug-in, and nobody may
    // be looking: the line goes to standard output now, and the alert comes with the editor.
    if (message.isEmpty())
        return;
    printMessage (message);
    const std::lock_guard<std::mutex> g (startupMessageLock);
    startupMessages.add (message);
}

void PluginCore::showStartupMessages()
{
    juce::StringArray messages;
    if (const auto preferencesProblem = preferences.takeProblemToShow(); preferencesProblem.isNotEmpty())
        messages.add (preferencesProblem);
    {
        const std::lock_guard<std::mutex> g (startupMessageLock);
        messages.addArray (startupMessages);
        startupMessages.clear();
    }
    if (messages.isEmpty())
        return;
    // After the editor is on screen, without waiting for the user.
    const auto text = messages.joinIntoString ("\n\n");
    if (! juce::MessageManager::callAsync ([text] { showMessage (text, false); }))
        showMessage (text, false);
}

PluginCore::~PluginCore()
{
    changePump.stopTimer();
    // A refused rate's alert speaks of this instance: it goes with it.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* alert = refusedRateAlert.getComponent())
            closeAlert (*alert);
    presetLoader.stop();
    savePreferences();
    inputPointers.clear();
    outputPointers.clear();
    if (engine)
        eventSender.close();
}

//==============================================================================
bool PluginCore::loadPreferences()
{
    // Settings that cannot be saved (no usable place, a file that cannot be written) never
    // stop the effect: it runs with what could be read, and the user is told why. A save that
    // fails later (a full disk) is told in this core's editor while it is open.
    preferences.setMessageShower ([this] (const juce::String& message)
                                  {
                                      if (! editorOpen())
                                          return false;
                                      const ModalOwners::ScopedOrigin origin (getActiveEditor());
                                      showMessage (message, false);
                                      return true;
                                  });
    const bool canSave = preferences.load (&midiLearnBroadcaster, nullptr);
    library.libraryRoot = preferences.libraryRoot;
    processor.loadPreferences (preferences.getFile());
    if (const auto problem = preferences.takeLoadProblem(); problem.isNotEmpty())
        printMessage (problem);
    return canSave;
}

bool PluginCore::loadPartsetPreferences()
{
    if (preferences.getFile() == nullptr)
        return false;
    return preferences.loadPartsetPreferences (midiCCMap, &partsetRegistry, &midiLearnBroadcaster);
}

bool PluginCore::savePreferences()
{
    if (preferences.getFile() == nullptr)
        return false;
    preferences.libraryRoot = library.libraryRoot;
    const bool ok = preferences.save (setupComplete ? &midiCCMap : nullptr, &partsetRegistry);
    processor.savePreferences (preferences.getFile());
    return ok;
}

juce::String PluginCore::getDefaultPresetPath() const { return preferences.defaultPreset; }

//==============================================================================
const juce::String PluginCore::getName() const { return "Tarvo2"; }

bool PluginCore::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void PluginCore::prepareToPlay (double newSampleRate, int)
{
    // A rate the engine is not made for is refused: nothing is sized for it, and the engine keeps
    // the last rate it ran at for when the host comes back to one it is made for. The host's
    // channels are followed all the same: the blocks pass what the dry path gives for them.
    const bool supported = mox::isSupportedSampleRate (newSampleRate);
    if (supported)
    {
        sampleRate.store ((float) newSampleRate);
        // The loader waits for program changes from now on: the audio thread never starts it.
        if (setupComplete)
            presetLoader.ensureStarted();
    }

    bool wasRefused = false;
    {
        const std::lock_guard<std::mutex> settling (settleLock); // a load may be handing its work over
        const juce::ScopedLock sl (getCallbackLock());
        if (engine && setupComplete)
        {
            if (supported)
                engine->setSampleRate ((float) newSampleRate);
            const int ins = getTotalNumInputChannels();
            const int outs = getTotalNumOutputChannels();
            if (ins != currentInputs.load() || outs != currentOutputs.load())
            {
                currentInputs = ins;
                currentOutputs = outs;
                processor.channelsChanged (ins, outs);
            }
            for (int i = 0; i < declaredInputs; ++i)
                engine->setInputRouteActive (i, i < ins);
            for (int i = 0; i < declaredOutputs; ++i)
                engine->setOutputRouteActive (i, i < outs);
            heldOutDryGain.store (processor.dryPathGain(), std::memory_order_relaxed);
        }
        wasRefused = sampleRateRefused.exchange (! supported);
    }
    if (supported)
        withdrawRateRefusal (wasRefused);
    else
        refuseSampleRate (newSampleRate, wasRefused);
}

namespace
{
/** The rate a host asked for, as the refusal names it. */
juce::String describeRate (double rate)
{
    if (std::isnan (rate))
        return "a rate that is not a number";
    if (std::isinf (rate))
        return rate > 0.0 ? "an infinite rate" : "a negative infinite rate";
    // Whole rates in whole digits, others with two decimals; a subnormal, tiny or huge rate in
    // powers of ten, so that it does not read as 0.00 Hz or as a string of digits.
    const double magnitude = std::abs (rate);
    const bool plain = magnitude < 1.0e12 && (rate == 0.0 || magnitude >= 0.01);
    if (plain && std::floor (rate) == rate)
        return juce::String ((juce::int64) rate) + " Hz";
    return juce::String (rate, 2, ! plain) + " Hz";
}
} // namespace

void PluginCore::refuseSampleRate (double rate, bool wasRefused)
{
    // Told once for each refused rate in a row: on standard output when no editor is open, and
    // in one alert, now if an editor is open, else when the next one opens (hosts set the rate
    // before the user opens the editor). A later refusal replaces the alert's text.
    const bool told = wasRefused && (rate == refusedSampleRate || (std::isnan (rate) && std::isnan (refusedSampleRate)));
    refusedSampleRate = rate;
    if (told)
        return;
    juce::String message (kSampleRateRefusedMessage);
    message << juce::String ((int) mox::kMinSampleRate) << " Hz to " << juce::String ((int) mox::kMaxSampleRate)
            << " Hz, and the host asked for " << describeRate (rate) << ".";
    if (! editorOpen())
        printMessage (message);
    const std::lock_guard<std::mutex> g (startupMessageLock);
    refusedRateMessage = message;
    refusedRateUnshown.store (true);
}

void PluginCore::withdrawRateRefusal (bool wasRefused)
{
    // The refusal, shown or not, no longer holds: the message thread closes its alert.
    if (! wasRefused)
        return;
    {
        const std::lock_guard<std::mutex> g (startupMessageLock);
        refusedRateMessage.clear();
        refusedRateUnshown.store (false);
    }
    refusedRateWithdrawn.store (true);
}

void PluginCore::showRateRefusal()
{
    if (refusedRateWithdrawn.exchange (false))
    {
        refusedRateAnswer = nullptr;
        refusedRateShownText.clear();
        if (auto* alert = refusedRateAlert.getComponent())
        {
            closeAlert (*alert);
            refusedRateAlert = nullptr;
        }
    }
    auto* alert = refusedRateAlert.getComponent();
    if (! refusedRateUnshown.load() || (alert == nullptr && ! editorOpen()))
        return;
    juce::String message;
    {
        const std::lock_guard<std::mutex> g (startupMessageLock);
        message = refusedRateMessage;
        refusedRateMessage.clear();
        refusedRateUnshown.store (false);
    }
    if (message.isEmpty())
        return;
    refusedRateShownText = message;
    if (alert != nullptr)
    {
        replaceAlertText (*alert, message);
        return;
    }
    const ModalOwners::ScopedOrigin origin (getActiveEditor());
    auto answer = std::make_shared<std::atomic<int>> (-1);
    refusedRateAlert = openAlert (message, [answer] (int result) { answer->store (result); });
    refusedRateAnswer = refusedRateAlert != nullptr ? answer : nullptr;
}

void PluginCore::remindRateRefusal()
{
    // The user closing the editor has not read the alert that closed with it: the next editor
    // tells the refusal again. One the user answered stays told until the rate changes.
    if (refusedRateAnswer == nullptr || refusedRateAnswer->load() != 0)
        return;
    if (auto* alert = refusedRateAlert.getComponent(); alert != nullptr && alert->isCurrentlyModal())
        return;
    refusedRateAnswer = nullptr;
    const std::lock_guard<std::mutex> g (startupMessageLock);
    // A rate the engine runs at has withdrawn it, or a newer refusal waits to be told.
    if (! sampleRateRefused.load() || refusedRateUnshown.load())
        return;
    refusedRateMessage = refusedRateShownText;
    refusedRateUnshown.store (true);
}

void PluginCore::releaseResources()
{
    const std::lock_guard<std::mutex> settling (settleLock);
    const juce::ScopedLock sl (getCallbackLock());
    // No block follows to let the level meters decay: they fall to silence now instead of
    // holding the last level (a host suspending the plug-in, an audio device that stopped).
    if (! engine)
        return;
    for (int chainId = 3; chainId <= 9; ++chainId)
        for (int moduleId = 0; moduleId < 256; ++moduleId)
            if (auto* meter = dynamic_cast<UGLevelMeter*> (engine->getModule (chainId, moduleId)))
                meter->silence();
}

void PluginCore::reset()
{
    const juce::ScopedLock sl (getCallbackLock());
    if (setupComplete)
        processor.reset();
}

void PluginCore::setPlayHead (juce::AudioPlayHead* newPlayHead)
{
    // Forgotten before the new head is visible: a block that sees the new head never takes an
    // earlier note about the same address for it.
    plainPlayHead.store (nullptr);
    juce::AudioProcessor::setPlayHead (newPlayHead);
    if (newPlayHead != nullptr && dynamic_cast<IStandalonePlayHead*> (newPlayHead) == nullptr)
        plainPlayHead.store (newPlayHead);
}

IStandalonePlayHead* PluginCore::asStandaloneWindow (juce::AudioPlayHead* head) const noexcept
{
    if (head == nullptr || head == plainPlayHead.load())
        return nullptr;
    return dynamic_cast<IStandalonePlayHead*> (head);
}

void PluginCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    if (transportResetRequest.load() == 1)
    {
        samplesSinceAnchor = 0.0;
        blockPosition = 0.0;
        anchorPosition = 0.0;
        transportResetRequest.exchange (0);
        if (auto* window = asStandaloneWindow (getPlayHead()))
            window->setPosition (0.0);
    }

    if (! setupComplete || ! engine)
    {
        // A half set-up core has no graph: silence.
        buffer.clear();
        midi.clear();
        return;
    }

    if (presetStore.hasLinkedSlots())
        for (const auto meta : midi)
            if (meta.numBytes >= 2 && (meta.data[0] & 0xF0) == 0xC0)
                presetLoader.postProgram (meta.data[1] & 0x7F);

    const bool loading = isSuspended() || loads.load() > 0 || presetLoader.isBusy();
    if (sampleRateRefused.load())
    {
        // At a rate the engine is not made for, the dry path passes alone, at the level its
        // controls set now: the engine, which would glide to a moved level, does not run. The
        // level moves across the block from where the last block left it, not in a step, and
        // holds while a load sets the parameters one by one.
        const float gain = loading && refusedRateGain >= 0.0f ? refusedRateGain : processor.dryPathGainOfParameters();
        PluginProcess::passDryPath (buffer, currentInputs.load(), currentOutputs.load(),
                                    refusedRateGain >= 0.0f ? refusedRateGain : gain, gain);
        refusedRateGain = gain;
        return;
    }
    refusedRateGain = -1.0f;
    if (loading)
    {
        // What the dry path gives passes while the program changes, at the level the engine
        // stood at: silence with the dry off, a mono input on both sides.
        PluginProcess::passDryPath (buffer, currentInputs.load(), currentOutputs.load(),
                                    heldOutDryGain.load (std::memory_order_relaxed));
        return;
    }

    const ProcessBase::BlockThreadScope inBlock (processor);
    copyTransport (n);

    const int ins = juce::jmin (currentInputs.load(), buffer.getNumChannels());
    const int outs = juce::jmin (currentOutputs.load(), buffer.getNumChannels());
    if (outs == 0)
    {
        // Not prepared yet: the routes are not set up for this host.
        buffer.clear();
        midi.clear();
        return;
    }
    for (int i = 0; i < declaredInputs && i < ins; ++i)
        inputPointers[(size_t) i] = buffer.getReadPointer (i);
    for (int i = 0; i < declaredOutputs && i < outs; ++i)
        outputPointers[(size_t) i] = buffer.getWritePointer (i);

    const float rate = sampleRate.load();
    processor.beginBlock (eventSender, rate, n);
    const bool accumulate = processor.getPreProcessFlag();
    processor.preProcessBlock (eventSender, buffer, midi);

    const bool hadMidi = ! midi.isEmpty();
    handleMidi (midi, n);

    eventSender.flushFromAudioThread();
    engine->process (inputPointers.data(), outputPointers.data(), n, accumulate);
    heldOutDryGain.store (processor.dryPathGain(), std::memory_order_relaxed);

    for (int ch = declaredOutputs; ch < outs; ++ch)
        buffer.clear (ch, 0, n);
    midi.clear();

    if (hadMidi)
    {
        raiseStatusFlag (0);
        midiStatePending.store (true);
    }
}

void PluginCore::copyTransport (int n) noexcept
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;

    const auto position = head->getPosition();
    const bool answered = position.hasValue();
    // Without an answer the last delivered record stands in.
    PositionRecord rec = lastPositionInfo;
    bool hasPpq = answered;
    if (answered)
    {
        rec = {};
        rec.tempo = position->getBpm().orFallback (0.0);
        if (const auto sig = position->getTimeSignature())
        {
            rec.numerator = sig->numerator;
            rec.denominator = sig->denominator;
        }
        const auto ppq = position->getPpqPosition();
        hasPpq = ppq.hasValue();
        rec.ppqPosition = ppq.orFallback (0.0);
        if (const auto loop = position->getLoopPoints())
        {
            rec.loopStart = loop->ppqStart;
            rec.loopEnd = loop->ppqEnd;
        }
        rec.playing = position->getIsPlaying();
        rec.recording = position->getIsRecording();
        rec.looping = position->getIsLooping();
    }

    const bool stalled = answered && rec.playing && lastPositionInfo.playing
                         && rec.ppqPosition == lastPositionInfo.ppqPosition;
    const double effectiveTempo = rec.tempo > 0.0 ? rec.tempo : 120.0;
    engine->setTempo ((float) effectiveTempo);
    engine->setTransport (rec.playing, rec.recording);
    engine->setTimeSignature (rec.numerator, rec.denominator);

    const bool follow = ! ignoreHostTransport.load();
    if (follow && rec.playing && rec.looping)
        engine->setLoop (true, rec.loopStart, rec.loopEnd);
    else
        engine->setLoop (false, 0.0, 0.0);

    if (follow && rec.playing && hasPpq && ! stalled)
    {
        engine->setPpqPosition (rec.ppqPosition);
        blockPosition = rec.ppqPosition;
        anchorPosition = rec.ppqPosition;
        samplesSinceAnchor = (double) n;
    }
    else if (internalClockRunning.load())
    {
        constexpr double wrap = 262144.0;
        double p = effectiveTempo / 60.0 * samplesSinceAnchor / (double) sampleRate.load() + anchorPosition;
        if (p >= wrap)
            p -= std::floor (p * (1.0 / wrap)) * wrap;
        engine->setPpqPosition (p);
        blockPosition = p;
        samplesSinceAnchor += (double) n;
    }

    // The standalone window advances its own position by every block.
    if (auto* window = asStandaloneWindow (head))
        window->setPosition (rec.tempo / 60.0 * (double) n / (double) sampleRate.load() + blockPosition);

    if (answered)
    {
        lastPositionInfo = rec;
        lastPlaying.store (rec.playing);
        lastRecording.store (rec.recording);
    }
}

void PluginCore::handleMidi (juce::MidiBuffer& midi, int n) noexcept
{
    const int g = juce::jmax (1, processor.getEventGranularity());
    for (const auto meta : midi)
    {
        if (meta.numBytes < 1)
            continue;
        // Hosts may stamp events outside the block.
        const int clamped = juce::jlimit (0, juce::jmax (0, n - 1), meta.samplePosition);
        const int pos = (clamped / g) * g;
        const int status = meta.data[0] & 0xF0;
        const int d1 = meta.numBytes > 1 ? (meta.data[1] & 0x7F) : 0;
        const int d2 = meta.numBytes > 2 ? (meta.data[2] & 0x7F) : 0;

        switch (status)
        {
            case 0x90:
                if (d2 > 0)
                {
                    processor.noteOn (eventSender, pos, d1, d2);
                    break;
                }
                [[fallthrough]];
            case 0x80:
                if (sustainDown)
                {
                    if (numSustainedNotes < kMaxSustainedNotes)
                        sustainedNotes[(size_t) numSustainedNotes++] = d1;
                }
                else
                    processor.noteOff (eventSender, pos, d1);
                break;
            case 0xE0:
                processor.controllerChanged (eventSender, pos, 1000,
                                             (float) (((d2 << 7) | d1) - 8192) * (1.0f / 8192.0f));
                break;
            case 0xA0:
                processor.polyPressure (eventSender, pos, 1002, d1, (float) d2 * (1.0f / 127.0f));
                break;
            case 0xB0:
            {
                if (d1 == 123)
                {
                    processor.allNotesOff (eventSender, pos);
                    break;
                }
                const float v = (float) d2 * (1.0f / 127.0f);
                if (d1 == 64)
                {
                    if (v >= 0.5f)
                        sustainDown = true;
                    else
                    {
                        sustainDown = false;
                        for (int i = 0; i < numSustainedNotes; ++i)
                            processor.noteOff (eventSender, pos, sustainedNotes[(size_t) i]);
                        numSustainedNotes = 0;
                    }
                }
                if (midiCCMap.handleController (midiLearn, pos, d1, d2))
                    midiLearnPending.store (true);
                processor.controllerChanged (eventSender, pos, d1, v);
                break;
            }
            case 0xD0:
                processor.controllerChanged (eventSender, pos, 1001, (float) d1 * (1.0f / 127.0f));
                break;
            default:
                break;
        }
    }
}

void PluginCore::deliverPendingChangeMessages()
{
    if (parameterDelivery.fetchAndClearChange())
        sendChangeMessage();
    if (midiStatePending.exchange (false))
        stateBroadcaster.sendChangeMessage();
    if (midiLearnPending.exchange (false))
        midiLearnBroadcaster.sendChangeMessage();
    // A refused rate told while an editor opened, or while one is open, or one withdrawn.
    showRateRefusal();
}

void PluginCore::changeListenerCallback (juce::ChangeBroadcaster*) { transportResetRequest.exchange (1); }

//==============================================================================
const juce::String PluginCore::getInputChannelName (int index) const
{
    return index >= 0 && index < inputChannels.size() ? inputChannels.getReference (index).name : juce::String();
}

const juce::String PluginCore::getOutputChannelName (int index) const
{
    return index >= 0 && index < outputChannels.size() ? outputChannels.getReference (index).name : juce::String();
}

bool PluginCore::isInputChannelStereoPair (int index) const
{
    return index >= 0 && index < inputChannels.size() && inputChannels.getReference (index).stereoPair;
}

bool PluginCore::isOutputChannelStereoPair (int index) const
{
    return index >= 0 && index < outputChannels.size() && outputChannels.getReference (index).stereoPair;
}

bool PluginCore::acceptsMidi() const { return true; }
bool PluginCore::producesMidi() const { return false; }
double PluginCore::getTailLengthSeconds() const
{
    // Hosts that believe there is no tail stop processing and cut the echoes.
    return processor.getTailSeconds();
}
bool PluginCore::hasEditor() const { return true; }

juce::AudioProcessorEditor* PluginCore::createEditor()
{
    // Here, on the thread that runs the editors, and not when the core is made: installing the
    // look-and-feel repaints every editor on the desktop, other instances' too. Once installed
    // it is the process's, and the preferences' font goes with the latest editor.
    auto& lookAndFeel = useKuvLookAndFeel();
    if (preferences.defaultTypefaceName.isNotEmpty())
        lookAndFeel.setDefaultSansSerifTypefaceName (preferences.defaultTypefaceName);
    if (preferences.defaultFontSize > 0.0f)
        lookAndFeel.setDefaultFontHeight (preferences.defaultFontSize);
    showStartupMessages();
    remindRateRefusal();
    // The message-manager lock first, then the store's, as everywhere: the editor's widgets wait
    // for the message thread while they are made, and a message thread that polls the program
    // waits for the store, so a thread holding the store's lock must never wait for it.
    const juce::MessageManagerLock mml;
    const juce::ScopedLock sl (presetStore.getLock());
    return new UIEditor (this);
}

int PluginCore::getNumPrograms() { return 1; }
int PluginCore::getCurrentProgram() { return 0; }
void PluginCore::setCurrentProgram (int) {}

const juce::String PluginCore::getProgramName (int) { return getProgramName().substring (0, 23); }

void PluginCore::changeProgramName (int, const juce::String& newName)
{
    if (setupComplete)
        presetStore.setProgramName (newName);
}

juce::String PluginCore::getParameterHostText (int index) const
{
    if (index < 0 || index >= parameterManager.getNumExposed())
        return {};
    auto text = parameterManager.getValueText (index);
    return text.length() > 15 ? text.substring (0, 16) : text;
}

//==============================================================================
void PluginCore::setParameterNotifyingHost (int index, float value)
{
    if (auto* p = getParameters()[index])
        p->setValueNotifyingHost (value);
    else
        setParameter (index, value);
}

void PluginCore::beginParameterChangeGesture (int index)
{
    if (auto* p = getParameters()[index])
        p->beginChangeGesture();
}

void PluginCore::endParameterChangeGesture (int index)
{
    if (auto* p = getParameters()[index])
        p->endChangeGesture();
}

void PluginCore::setParameter (int index, float value) { parameterManager.setNormalised (0, index, value); }

void PluginCore::setClosedParameterState (int index, const ClosedParameterInternal* state, int flags)
{
    if (state == nullptr || index < parameterManager.getNumExposed() || index >= parameterManager.getNumTotal())
        return;
    if (! parameterManager.isValueUnset (index) && parameterManager.closedStateEquals (index, *state))
        return;
    processor.closedParameterChanged (index, state);
    presetStore.setModified();
    if ((flags & 2) != 0)
        parameterManager.setClosedState (index, *state);
    parameterDelivery.raiseChange();
}

//==============================================================================
void PluginCore::stateChanged()
{
    sendChangeMessage();
    stateBroadcaster.sendChangeMessage();
}

//==============================================================================
bool PluginCore::fetchAndClearStateFlag (int which)
{
    if (which < 0 || which > 2)
        return false;
    return statusFlags[(size_t) which].exchange (0) != 0;
}

bool PluginCore::isMidiLearnActive() { return midiLearn.active.load(); }

void PluginCore::setMidiLearnTarget (int parameterIndex)
{
    midiLearn.target.store (parameterIndex);
    if (midiLearn.active.load() && midiCCMap.removeMapping (parameterIndex))
        midiLearnBroadcaster.sendChangeMessage();
}

int PluginCore::getMidiControllerFor (int parameterIndex) { return midiCCMap.getControllerFor (parameterIndex); }

juce::String PluginCore::getParameterDisplayText (int parameterIndex)
{
    juce::String out;
    return processor.abbreviateValueText (out, parameterIndex, getParameterHostText (parameterIndex));
}

float PluginCore::getDefaultValue (int parameterIndex)
{
    return parameterIndex >= 0 && parameterIndex < parameterManager.getNumExposed()
               ? parameterManager.getDefaultValue (parameterIndex)
               : 0.0f;
}

// The browsers come with the preset library's panels.
void PluginCore::acceptAndCloseBrowsers()
{
    closePresetBrowser (true, false);
    closePartsetBrowser (true);
}
void PluginCore::setStandaloneWindow (IStandalonePlayHead* window) { standaloneWindow.store (window); }

bool PluginCore::getWindowState (int& x, int& y, juce::XmlElement*& setup)
{
    x = preferences.windowX;
    y = preferences.windowY;
    setup = preferences.audioSetup != nullptr ? new juce::XmlElement (*preferences.audioSetup) : nullptr;
    return true;
}

bool PluginCore::setWindowState (int x, int y, const juce::XmlElement* setup)
{
    preferences.windowX = x;
    preferences.windowY = y;
    preferences.audioSetup.reset (setup != nullptr ? new juce::XmlElement (*setup) : nullptr);
    // The program is closing: on disk now, not at the file's next timer.
    return savePreferences() && preferences.flush();
}

float PluginCore::getCpuLoad() { return engine ? engine->getCpuLoad() : 0.0f; }
int32_t PluginCore::getNumActiveVoices() { return engine ? engine->getVoiceStats() : 0; }
juce::String PluginCore::getPreference (const juce::String& key) { return preferences.getPreference (key); }
void PluginCore::setPreference (const juce::String& key, const juce::var& value) { preferences.setPreference (key, value); }

//==============================================================================
int PluginCore::getNumSteps (int index) { return parameterManager.getNumSteps (index); }

juce::String& PluginCore::describeValue (juce::String& out, int index, int value)
{
    return processor.describeIntValue (out, index, value);
}

juce::String& PluginCore::describeFloatValue (juce::String& out, int index, float value)
{
    return processor.describeFloatValue (out, index, value);
}

juce::String& PluginCore::describeShortValue (juce::String& out, int index, int value)
{
    juce::String full;
    processor.describeIntValue (full, index, value);
    return processor.abbreviateValueText (out, index, full);
}

bool PluginCore::upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion)
{
    return upgradeWrapper.upgradeProgram (program, fromVersion, toVersion);
}

int PluginCore::getNumItems() { return processor.getNumItems(); }
bool PluginCore::getItem (int itemIndex, int& commandId, char text[32]) { return processor.getItem (itemIndex, commandId, text); }

//==============================================================================
juce::String PluginCore::getPresetPath() { return setupComplete ? presetStore.getPath() : juce::String(); }
juce::String PluginCore::getProgramName()
{
    return setupComplete ? presetStore.getProgramName() : juce::String ("untitled preset");
}
bool PluginCore::isModified() { return presetStore.isModified(); }
bool PluginCore::isComparing() { return presetStore.isComparing(); }

void PluginCore::recordChange (const ParameterChangeSet& changes, bool coalesce) { undoHistory.record (changes, coalesce); }
bool PluginCore::canUndo() { return undoHistory.canUndo(); }
bool PluginCore::canRedo() { return undoHistory.canRedo(); }

void PluginCore::undo()
{
    closeBrowsers (0, false);
    undoHistory.undo();
}

void PluginCore::redo()
{
    closeBrowsers (0, false);
    undoHistory.redo();
}

//==============================================================================
bool PluginCore::isRunning() { return lastPlaying.load() || internalClockRunning.load(); }
bool PluginCore::isFollowingHost() { return lastPlaying.load() && ! ignoreHostTransport.load(); }
bool PluginCore::isInternalClockRunning() { return internalClockRunning.load(); }

void PluginCore::setInternalClockRunning (bool running)
{
    internalClockRunning.store (running);
    transportResetRequest.exchange (1);
}

bool PluginCore::isHostRecording() { return lastRecording.load(); }
void PluginCore::setIgnoreHostTransport (bool ignore) { ignoreHostTransport.store (ignore); }
float PluginCore::getTempo() { return tempo.load(); }
void PluginCore::setTempo (float beatsPerMinute)
{
    tempo.store (beatsPerMinute);
    if (auto* window = dynamic_cast<IStandalonePlayHead*> (getPlayHead()))
        window->setTempo (beatsPerMinute);
}

Module* PluginCore::getModule (int chainId, int moduleId)
{
    if (! engine || chainId < 3 || chainId > 9 || moduleId < 0 || moduleId > 255)
        return nullptr;
    return engine->getModule (chainId, moduleId);
}

const void* PluginCore::queryModule (int chainId, int moduleId)
{
    if (getModule (chainId, moduleId) == nullptr)
        return nullptr;
    return engine->queryModule (chainId, moduleId);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginCore();
}
