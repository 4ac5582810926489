#pragma once
// The state chunks effGetChunk has handed out for one plug-in instance, one buffer for each of
// the host threads that asked last.
//
// JUCE's wrapper answers effGetChunk with its one buffer of the instance, which the next
// effGetChunk or effSetChunk on any thread frees, and its timer two seconds later. A host that
// saves on one thread while another loads would copy freed memory, so each thread that asks gets
// a buffer of its own, which stays as it was handed out until that same thread asks again or
// kThreadsKept other threads have asked since. Only that many buffers are kept: a host that
// saves from a new thread each time (a pool's worker, a thread per save) reuses the buffer of the
// thread that asked longest ago instead of adding one per thread for the life of the instance.

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

class Vst2ChunkBuffers
{
public:
    /** How many threads' chunks are kept. Hosts save from one or two threads (the user's save
        beside an autosave timer), a session manager or scanner from a few more; eight leaves
        room for them all while a chunk of a few megabytes costs at most eight times that. */
    static constexpr std::size_t kThreadsKept = 8;

    /** Makes the chunk the one handed out to this thread, in place of the chunk this thread had,
        or else of the one handed out longest ago, and returns its bytes. The chunk it replaces
        goes back in `chunk`, to be freed by the caller. */
    std::uint8_t* keep (std::thread::id thread, std::vector<std::uint8_t>& chunk)
    {
        Kept* slot = nullptr;
        for (auto& k : kept)
            if (k.asked != 0 && k.thread == thread)
                slot = &k;
        if (slot == nullptr)
        {
            slot = &kept[0];
            for (auto& k : kept)
                if (k.asked < slot->asked)
                    slot = &k;
        }
        slot->thread = thread;
        slot->asked = ++asks;
        slot->bytes.swap (chunk);
        return slot->bytes.data();
    }

    /** How many threads have a chunk kept. */
    std::size_t threadsKept() const noexcept
    {
        std::size_t n = 0;
        for (const auto& k : kept)
            n += k.asked != 0 ? 1 : 0;
        return n;
    }

private:
    struct Kept
    {
        std::thread::id thread;
        std::vector<std::uint8_t> bytes;
        std::uint64_t asked = 0; // when it was handed out, counted in asks; 0 while unused
    };
    std::array<Kept, kThreadsKept> kept;
    std::uint64_t asks = 0;
};
