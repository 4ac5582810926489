// The host's state chunks (written from and read into the preset store) and the way every load
// keeps the audio thread out of the engine and hands its work over.

#include "core/PluginCore.h"

#include "core/HostChunkCopy.h"
#include "core/PresetXml.h"

#include <cstring>
#include <memory>
#include <mutex>

void PluginCore::writeChunk (juce::MemoryBlock& destData)
{
    destData.reset();
    if (! setupComplete)
        return; // nothing to save: the host keeps no state of a core that never set up

    const auto text = presetStore.writeProgramXml (true);
    const auto n = (uint32_t) text.getNumBytesAsUTF8();

    destData.setSize ((size_t) n + 10, true);
    auto* bytes = static_cast<uint8_t*> (destData.getData());
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = (uint8_t) (kChunkMagic >> (8 * i));
        bytes[4 + i] = (uint8_t) (n >> (8 * i));
    }
    std::memcpy (bytes + 8, text.toRawUTF8(), n); // the last two bytes stay zero
    HostChunkCopy::offer (destData.getData(), destData.getSize());
}

void PluginCore::getStateInformation (juce::MemoryBlock& destData) { writeChunk (destData); }
void PluginCore::getCurrentProgramStateInformation (juce::MemoryBlock& destData) { writeChunk (destData); }

void PluginCore::setCurrentProgramStateInformation (const void* data, int sizeInBytes)
{
    setStateInformation (data, sizeInBytes);
}

void PluginCore::setStateInformation (const void* data, int sizeInBytes)
{
    if (! setupComplete)
        return; // no store to load into

    suspend (true);
    notifyStateReloaded();
    loadStateChunk (data, sizeInBytes);
    suspend (false);
}

bool PluginCore::loadStateChunk (const void* data, int size)
{
    suspend (true);

    std::unique_ptr<juce::XmlElement> root;
    if (data != nullptr && size > 8 && juce::ByteOrder::littleEndianInt (data) == kChunkMagic)
        root.reset (processor.createXmlFromState (data, size));

    // A chunk that cannot be read and one of another kind are refused one way: nothing is
    // loaded, the program stays as it was, and the user is told.
    const bool refused = root == nullptr || (root->getTagName() != "Program" && root->getTagName() != "Bank");
    bool result = false;
    const juce::String host (AliasToken::host);
    if (! refused)
    {
        const auto text = PresetXml::toOneLine (*root);
        const juce::ScopedLock sl (presetStore.getLock());
        if (root->getTagName() == "Program")
        {
            presetStore.setHostBankXml ({});
            result = presetStore.applyProgramXml (text, host, true, true, true);
        }
        else if (root->getTagName() == "Bank")
        {
            presetStore.setHostBankXml (text);
            const int current = PresetXml::parseInteger (PresetXml::getAttribute (*root, "CurrentProgram"));
            result = true;
            if (auto* child = current >= 0 ? root->getChildElement (current) : nullptr)
                result = presetStore.applyProgramXml (PresetXml::toOneLine (*child), host, true, true, true);
        }
    }

    // Program-change links that came with the chunk are read through the library's checks.
    if (result && presetStore.hasLinkedSlots())
        presetLoader.ensureStarted();

    if (! result && ! refused)
        presetStore.initialiseProgram (preferences.author); // the store may have taken part of it

    sendRebuildEvent();
    suspend (false);
    tellHostOfChanges();
    closeBrowsers (0, false);

    if (! result)
    {
        const juce::ScopedLock sl (presetStore.getLock());
        if (pendingMessage.isEmpty())
            pendingMessage = kLoadFailedMessage;
        reportMessage (pendingMessage, editorOpen());
    }

    return result;
}

void PluginCore::suspend (bool shouldSuspend)
{
    // Loads keep the audio thread out of the engine while the program changes, as a suspension
    // would, but not through JUCE's suspension: while that is set the wrapper writes silence, so
    // every load was a dropout for as long as it took (1 to 2 ms, far longer when the loading
    // thread is held up). processBlock returns at once instead, passing what the dry path gives
    // (the input at the dry and output levels of the last rendered block). Raised under the
    // callback lock: a block under way ends before the load begins.
    // Loads nest (a state chunk's load runs inside the state load) and may run on several threads
    // at once; the audio thread comes back when the last one ends.
    if (! shouldSuspend && loads.load() > 0) // never while the audio thread may be in the engine
        settleEngine();
    const juce::ScopedLock sl (getCallbackLock());
    if (shouldSuspend)
        loads.fetch_add (1);
    else if (loads.load() > 0)
        loads.fetch_sub (1);
}

void PluginCore::tellHostOfChanges()
{
    const std::lock_guard<std::mutex> lock (hostDisplayLock);
    updateHostDisplay();
}

void PluginCore::settleEngine()
{
    // The engine takes in the load here, on the loading thread, while the audio thread is kept
    // out: the reset, every changed parameter and the new order of its units. Left to the first
    // block after the load, that work (a few hundred microseconds) would all fall in one block,
    // more than a 64-sample block at 192 kHz lasts.
    if (! engine)
        return;
    const std::lock_guard<std::mutex> sl (settleLock);
    const juce::ScopedNoDenormals noDenormals; // as the audio thread computes
    engine->settle();
}

void PluginCore::sendRebuildEvent()
{
    if (! engine)
        return;
    EventQueue& queue = EventQueue::claimFromPool (engine->eventPool());
    EngineEvent rebuild {};
    rebuild.type = EngineEventType::RebuildOrder;
    queue.add (rebuild);
    queue.flushAndRelease (*engine.get());
}
