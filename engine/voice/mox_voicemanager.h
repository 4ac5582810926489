#pragma once
// Voice slots and the allocators that hand voice chains to keyed VoiceOn events.

#include <array>
#include <cstddef>

struct VoiceSlot
{
    int startSerial = -1;
    int releaseSerial = -1;
    int value = -1;
    int key = -1;
    int subIndex = -1;
    int state = 0; // 0 free, 1 active, 2 released
    int reserved = 0;
};

/** A voice chosen by allocation: the chain it drives and which of the event's voices it is. */
struct VoiceAllocation
{
    int chainId;
    int subIndex;
};

class VoiceManager
{
public:
    static constexpr int kMaxSlots = 5;

    virtual ~VoiceManager() = default;
    /** Allocates up to count voices for (value, key); returns how many pairs were written. */
    virtual int allocate (int value, int key, int count, VoiceAllocation* result) noexcept = 0;
    /** Writes the chain ids of the voices playing key (at most five); returns the count. */
    virtual int findVoices (int key, int* chainIds) const noexcept = 0;

    /** Five free slots, limit 5. */
    bool initSlots() noexcept;
    bool isInUse (int chainId) const noexcept;
    int releaseSlot (int chainId) noexcept;
    void freeSlot (int chainId) noexcept;
    void setLimit (int limit) noexcept { voiceLimit = limit; }
    int getLimit() const noexcept { return voiceLimit; }
    int getSlotCount() const noexcept { return slotCount; }
    void setVoicesPerNote (int n) noexcept;
    /** (slot count << 16) | slots not free. */
    int stats() const noexcept;

    const VoiceSlot* getSlot (int index) const noexcept
    {
        return index >= 0 && index < slotCount ? &slots[(size_t) index] : nullptr;
    }

protected:
    VoiceManager() = default;
    /** The slot of a voice chain, or nullptr outside the voice chains. */
    VoiceSlot* slotFor (int chainId) noexcept;
    /** The voice limit clamped to the slots that exist. */
    int usableSlots() const noexcept;

    int slotCount = 0;
    int voiceLimit = 0;
    std::array<VoiceSlot, kMaxSlots> slots {};
    int startCounter = 1;
    int releaseCounter = 1;
};

/** Allocates nothing: the processor switches voice chains itself. */
class VoiceManager_Unmanaged final : public VoiceManager
{
public:
    int allocate (int, int, int, VoiceAllocation*) noexcept override { return 0; }
    int findVoices (int, int*) const noexcept override { return 0; }
};

/** Polyphonic allocation by key, reusing the voice of the same key first. */
class VoiceManager_PolyphonicID final : public VoiceManager
{
public:
    int allocate (int value, int key, int count, VoiceAllocation* result) noexcept override;
    int findVoices (int key, int* chainIds) const noexcept override;
    /** The slot chosen for one voice; returns its chain id. */
    int allocateOne (int value, int key, int subIndex) noexcept;
};
