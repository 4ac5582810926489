// A host that saves the plug-in's state from many threads (the workers of a pool, a thread per
// save): the chunks effGetChunk hands out are kept for the last few threads that asked
// (wrapper/Vst2ChunkBuffers.h), not for every thread that ever asked, so the process's heap does
// not grow with each save. A chunk stays as it was handed out while fewer threads than are kept
// ask after it.

#include "tools/hostkit/HostKit.h"
#include "wrapper/Vst2ChunkBuffers.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::hostkit;

namespace
{
/** The bytes the process's heap holds now, in its arenas and in blocks of their own (large ones). */
long heapInUse()
{
    const auto info = mallinfo2();
    return (long) (info.uordblks + info.hblkhd);
}

/** Whether the heap counter sees allocations (a sanitizer's allocator leaves it still). */
bool heapIsCounted()
{
    const long before = heapInUse();
    auto* block = static_cast<volatile char*> (std::malloc (1 << 20));
    block[0] = 1;
    const long during = heapInUse();
    std::free ((void*) block);
    return during - before >= (1 << 20);
}

/** effGetChunk on a thread of its own, which ends; the chunk's size. */
long chunkOnANewThread (AEffect* effect)
{
    long size = 0;
    std::thread ([&] { size = (long) getChunk (effect).size(); }).join();
    return size;
}

/** effGetChunk on each of n threads that are all alive until every one has asked (a thread that
    has ended may pass its id on to the next one made), then end; whether each got a chunk of
    that size. */
bool chunksOnThreadsAliveTogether (AEffect* effect, int n, long size)
{
    std::atomic<int> asked { 0 }, right { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back ([&] {
            right += (long) getChunk (effect).size() == size ? 1 : 0;
            ++asked;
            while (asked.load() < n)
                std::this_thread::yield();
        });
    for (auto& t : threads)
        t.join();
    return right.load() == n;
}
} // namespace

TEST (ChunkThreads, ChunksOfThreadsThatAskedLongAgoAreNotKept)
{
    if (! heapIsCounted())
        GTEST_SKIP() << "the heap's allocator is not glibc's: its use cannot be read";
    // Threads made from now on share the heap's arenas that exist instead of each making one, whose
    // start-up allocations would count as growth.
    mallopt (M_ARENA_MAX, 1);
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;

    // The buffers of as many threads as are kept, and once more, so that every later thread
    // takes the place of one.
    long size = 0;
    for (size_t i = 0; i < 2 * Vst2ChunkBuffers::kThreadsKept; ++i)
        size = chunkOnANewThread (effect);
    ASSERT_GT (size, 0) << "no chunk";

    constexpr int kThreads = 200;
    const long before = heapInUse();
    ASSERT_TRUE (chunksOnThreadsAliveTogether (effect, kThreads, size));
    const long grown = heapInUse() - before;
    closePlugin (effect);

    std::printf ("chunk threads: a chunk of %ld bytes for each of %d threads; the heap grew by %ld bytes\n", size,
                 kThreads, grown);
    // Every thread's chunk kept would be kThreads of them; the kept ones and the heap's other
    // traffic are far fewer.
    EXPECT_LT (grown, kThreads * size / 4) << "the chunks of threads that asked long ago are kept";
}

TEST (ChunkThreads, AChunkStaysAsHandedOutWhileFewerThreadsThanAreKeptAsk)
{
    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    ASSERT_NE (effect, nullptr) << error;

    void* data = nullptr;
    const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_TRUE (data != nullptr && size > 0) << "no chunk";
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const Chunk first (bytes, bytes + size);

    // Other threads ask, each with a program set before, so JUCE's own buffer changes each time.
    // They are all alive until the last has asked: a thread made after one has ended may get
    // its id, and would count as that same thread asking again.
    constexpr int kOthers = (int) Vst2ChunkBuffers::kThreadsKept - 1;
    std::atomic<int> asked { 0 };
    std::atomic<bool> done { false };
    std::vector<std::thread::id> ids (kOthers);
    std::vector<std::thread> others;
    for (int i = 0; i < kOthers; ++i)
    {
        dispatch (effect, effSetProgram, 0, (VstIntPtr) (i + 1));
        others.emplace_back ([&, i] {
            ids[(size_t) i] = std::this_thread::get_id();
            getChunk (effect);
            ++asked;
            while (! done.load())
                std::this_thread::yield();
        });
        while (asked.load() <= i)
            std::this_thread::yield();
    }
    done = true;
    for (auto& t : others)
        t.join();
    // A chunk freed meanwhile may still read as it was: blocks of its size, taken from the heap
    // and written over, take its place first.
    std::vector<std::unique_ptr<std::uint8_t[]>> overwrite;
    for (int i = 0; i < 32; ++i)
    {
        overwrite.emplace_back (new std::uint8_t[(size_t) size]);
        std::memset (overwrite.back().get(), 0xa5, (size_t) size);
    }
    const Chunk later (bytes, bytes + size);
    overwrite.clear();
    closePlugin (effect);
    EXPECT_EQ (std::set<std::thread::id> (ids.begin(), ids.end()).size(), ids.size()) << "two of the threads were one";
    EXPECT_EQ (later, first) << "this thread's chunk changed while " << kOthers << " other threads asked";
}
