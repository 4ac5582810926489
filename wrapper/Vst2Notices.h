#pragma once
// The notices one instance has for its host, waiting to be delivered on one of the host's own
// threads (the thread rule: Vst2ThreadRule.h).
//
// JUCE's wrapper tells the host of a parameter the plug-in changed (audioMasterAutomate, and the
// gesture around it, audioMasterBeginEdit and audioMasterEndEdit) from whichever thread made the
// change, the audio thread among them, and of a changed display or latency (audioMasterUpdateDisplay,
// audioMasterIOChanged) from its message thread. Here they wait instead: the parameter notices
// in a fixed queue that any thread adds to without a lock or an allocation, the two others as
// flags (JUCE sends each at most once per change anyway). A host thread delivers them once it is
// out of JUCE's code: one thread at a time, so the host hears them in the order they were made.

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class Vst2Notices
{
public:
    Vst2Notices() noexcept;

    /** Whether the host call is a notice that waits here. */
    static bool isNotice (VstInt32 opcode) noexcept;

    /** Keeps the notice for delivery; any thread, never waits, never allocates. A parameter
        notice that finds the queue full is dropped (a host that delivers nothing for thousands
        of changes has stopped listening). */
    void add (VstInt32 opcode, VstInt32 index, float value) noexcept;

    /** Drops every notice not yet delivered (a thread delivering meanwhile drops the rest when
        its deliverOne says the instance takes no more). */
    void clear() noexcept;

    struct Notice
    {
        VstInt32 opcode = 0, index = 0;
        float value = 0.0f;
    };

    /** Delivers the notices waiting, in their order, with deliverOne (Notice) -> bool, which
        returns false once the instance no longer takes them (it is closing): the rest are then
        dropped. withDisplay: the display and latency notices too, which only the host's threads
        other than the audio thread deliver. Returns at once when another thread is delivering
        (it delivers these too) or nothing waits. */
    template <typename DeliverOne>
    void deliver (bool withDisplay, DeliverOne&& deliverOne)
    {
        if (! waiting (withDisplay) || delivering.exchange (true, std::memory_order_acquire))
            return;
        Notice n;
        bool open = true;
        while (open && pop (n))
            open = deliverOne (n);
        if (open && withDisplay)
        {
            if (ioChanged.exchange (false))
                open = deliverOne (Notice { audioMasterIOChanged, 0, 0.0f });
            if (open && displayChanged.exchange (false))
                open = deliverOne (Notice { audioMasterUpdateDisplay, 0, 0.0f });
        }
        if (! open)
        {
            displayChanged = false;
            ioChanged = false;
            dropAll();
        }
        delivering.store (false, std::memory_order_release);
    }

private:
    bool waiting (bool withDisplay) const noexcept;
    bool pop (Notice& n) noexcept;
    void dropAll() noexcept;

    // A bounded queue for many writers and one reader at a time (each cell's sequence number
    // says whether it holds a notice yet).
    static constexpr std::size_t kCells = 1024;
    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        Notice notice;
    };
    std::array<Cell, kCells> cells;
    std::atomic<std::size_t> writePosition { 0 }, readPosition { 0 };

    std::atomic<bool> displayChanged { false }, ioChanged { false };
    std::atomic<bool> delivering { false };
};
