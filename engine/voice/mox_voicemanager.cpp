/*
 * Keeps a fixed table of voice slots, where slot i stands for chain i + kChainFirstVoice, and
 * picks the slot a new voice takes. Allocation sets a slot's state to 1, releaseSlot() to 2 and
 * freeSlot() back to 0. Starts and releases are stamped from two rising counters, so the smallest
 * serial is the oldest. initSlots() has to run first: slotCount begins at 0, and until then
 * lookups and allocations fail.
 */
#include "engine/voice/mox_voicemanager.h"
#include "engine/mox_engineevent.h"

#include <algorithm>

bool VoiceManager::initSlots() noexcept
{
    for (auto& s : slots)
        s = VoiceSlot {};
    slotCount = kMaxSlots;
    voiceLimit = kMaxSlots;
    return true;
}

VoiceSlot* VoiceManager::slotFor (int chainId) noexcept
{
    const int i = chainId - kChainFirstVoice;
    return i >= 0 && i < slotCount ? &slots[(size_t) i] : nullptr;
}

int VoiceManager::usableSlots() const noexcept { return std::clamp (voiceLimit, 0, slotCount); }

bool VoiceManager::isInUse (int chainId) const noexcept
{
    const auto* s = const_cast<VoiceManager*> (this)->slotFor (chainId);
    return s != nullptr && (s->state == 1 || s->state == 2);
}

int VoiceManager::releaseSlot (int chainId) noexcept
{
    auto* s = slotFor (chainId);
    if (s == nullptr)
        return -1;
    s->state = 2;
    s->releaseSerial = releaseCounter++;
    return s->releaseSerial;
}

void VoiceManager::freeSlot (int chainId) noexcept
{
    if (auto* s = slotFor (chainId))
        *s = VoiceSlot {};
}

// Makes idle slots with a subIndex of n or more forget their key, so neither key reuse nor
// findVoices() matches them. Active voices keep theirs, and a released slot stays released.
void VoiceManager::setVoicesPerNote (int n) noexcept
{
    for (int i = 0; i < slotCount; ++i)
    {
        auto& s = slots[(size_t) i];
        if (s.subIndex >= n && (s.state == 0 || s.state == 2))
            s.value = s.key = s.subIndex = -1;
    }
}

int VoiceManager::stats() const noexcept
{
    int used = 0;
    for (int i = 0; i < slotCount; ++i)
        if (slots[(size_t) i].state != 0)
            ++used;
    // Five slots with two in use give (5 << 16) | 2 = 327682.
    return (slotCount << 16) | used;
}

//==============================================================================
int VoiceManager_PolyphonicID::allocateOne (int value, int key, int subIndex) noexcept
{
    if (slotCount <= 0)
        return -1;

    const int limit = usableSlots();
    int chosen = -1;

    // State is not tested here, so a repeated key takes back its own slot even while that voice is
    // still active.
    for (int i = 0; i < limit && chosen < 0; ++i)
        if (slots[(size_t) i].key == key && slots[(size_t) i].subIndex == subIndex)
            chosen = i;

    for (int i = 0; i < limit && chosen < 0; ++i)
        if (slots[(size_t) i].state == 0)
            chosen = i;

    // With no free slot, the voice released longest ago is taken; only when none is released does
    // the next pass take the oldest active one.
    if (chosen < 0)
        for (int i = 0; i < limit; ++i)
            if (slots[(size_t) i].state == 2 && (chosen < 0 || slots[(size_t) i].releaseSerial < slots[(size_t) chosen].releaseSerial))
                chosen = i;

    if (chosen < 0)
        for (int i = 0; i < limit; ++i)
            if (chosen < 0 || slots[(size_t) i].startSerial < slots[(size_t) chosen].startSerial)
                chosen = i;

    if (chosen < 0)
        chosen = 0;

    auto& s = slots[(size_t) chosen];
    s.startSerial = startCounter++;
    s.releaseSerial = 0;
    s.subIndex = subIndex;
    s.value = value;
    s.key = key;
    s.state = 1;
    s.reserved = 0;
    return chosen + kChainFirstVoice;
}

// Passes i as subIndex so that the voices of one event do not match each other in the key reuse
// pass. result needs room for count pairs, five at most.
int VoiceManager_PolyphonicID::allocate (int value, int key, int count, VoiceAllocation* result) noexcept
{
    count = std::clamp (count, 0, kMaxSlots);
    int made = 0;
    for (int i = 0; i < count; ++i)
    {
        const int chain = allocateOne (value, key, i);
        if (chain < 0)
            break;
        result[made++] = { chain, i };
    }
    return made;
}

int VoiceManager_PolyphonicID::findVoices (int key, int* chainIds) const noexcept
{
    int n = 0;
    for (int i = 0; i < slotCount && n < kMaxSlots; ++i)
        if (slots[(size_t) i].key == key)
            chainIds[n++] = i + kChainFirstVoice;
    return n;
}
