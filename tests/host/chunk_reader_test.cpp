// A host that saves the plug-in's state on one thread (an autosave) while other threads load
// state chunks and automate: the chunk effGetChunk hands out must stay as it was handed out,
// readable, until the thread that asked for it asks again (or the instance closes), whatever the
// other threads load meanwhile. The reader here copies each chunk at once, waits until the
// loaders have loaded twice more, copies it again, and checks both copies: the magic bytes, the
// length, the program's text whole, and the two the same. A chunk that fails any of these is
// torn: saved in a project, it would be refused at the next load.
//
// It runs for a few seconds; TARVO2_CHUNK_READER_SECONDS runs it longer (30 for a long run). Under
// AddressSanitizer a read of a freed chunk stops the program with the sanitizer's report.

#include "tests/support/time_scale.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

namespace
{
using namespace tarvo2::hostkit;
using Clock = std::chrono::steady_clock;

/** The chunk of a factory program, by name; empty when the bank has none of that name. */
Chunk factoryProgramChunk (const std::string& name)
{
    const auto program = bankProgram (readFile (factoryBankPath (TARVO2_SOURCE_DIR)), name);
    return program.empty() ? Chunk() : chunkOf (program);
}

/** Whether a chunk is whole: the magic, its text's length, the text one program element, and
    the two zero bytes after it. */
bool isWholeProgramChunk (const Chunk& chunk)
{
    if (chunk.size() < 10 || readLE32 (chunk.data()) != kChunkMagic || readLE32 (chunk.data() + 4) != chunk.size() - 10)
        return false;
    if (chunk[chunk.size() - 1] != 0 || chunk[chunk.size() - 2] != 0)
        return false;
    const std::string text (chunk.begin() + 8, chunk.end() - 2);
    const std::string open = "<Program ", close = "</Program>";
    return text.compare (0, open.size(), open) == 0 && text.size() > close.size()
        && text.compare (text.size() - close.size(), close.size(), close) == 0
        && text.find ('\0') == std::string::npos;
}

int secondsToRun (bool emulated)
{
    if (const char* s = std::getenv ("TARVO2_CHUNK_READER_SECONDS"))
        if (std::atoi (s) > 0)
            return std::atoi (s);
    return emulated ? 20 : 4;
}
} // namespace

TEST (ChunkReader, AChunkHandedOutStaysWholeWhileOtherThreadsLoad)
{
    const bool emulated = tarvo2::test::underEmulator();
    // How long the reader waits for the loaders to load twice more: far longer than two loads.
    const auto loadsWait = tarvo2::test::scaled (std::chrono::milliseconds (2000 * tarvo2::test::emulatorFactor()));

    std::string error;
    AEffect* effect = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 48000.0f, 64, error);
    ASSERT_NE (effect, nullptr) << error;
    const std::vector<Chunk> chunks { factoryProgramChunk ("Diatonic Choir"), factoryProgramChunk ("Dub Delay") };
    ASSERT_FALSE (chunks[0].empty() || chunks[1].empty()) << "the factory programs are missing";
    ASSERT_TRUE (isWholeProgramChunk (chunks[0]) && isWholeProgramChunk (chunks[1]));

    std::atomic<bool> running { true };
    std::atomic<long> loads { 0 };
    std::vector<std::thread> threads;
    for (int loader = 0; loader < 2; ++loader)
        threads.emplace_back ([&, loader] {
            for (int k = loader; running.load(); ++k)
            {
                setChunk (effect, chunks[(size_t) k % 2]);
                ++loads;
            }
        });
    threads.emplace_back ([&] {
        for (long k = 0; running.load(); ++k)
            effect->setParameter (effect, (int) (k % effect->numParams), (float) (k % 101) / 100.0f);
    });

    long reads = 0, torn = 0, changed = 0, overlapped = 0;
    const auto end = Clock::now() + std::chrono::seconds (secondsToRun (emulated));
    while (Clock::now() < end)
    {
        void* data = nullptr;
        const auto size = effect->dispatcher (effect, effGetChunk, 0, 0, &data, 0.0f);
        if (data == nullptr || size <= 0)
        {
            ADD_FAILURE() << "no chunk";
            break;
        }
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        const Chunk first (bytes, bytes + size);

        const long loadsBefore = loads.load();
        for (const auto start = Clock::now(); loads.load() < loadsBefore + 2 && Clock::now() - start < loadsWait;)
            std::this_thread::yield();
        const Chunk later (bytes, bytes + size);

        ++reads;
        if (loads.load() >= loadsBefore + 2)
            ++overlapped; // loads ran while the host held this chunk
        if (! isWholeProgramChunk (first) || ! isWholeProgramChunk (later))
            ++torn;
        else if (later != first)
            ++changed;
    }
    running = false;
    for (auto& t : threads)
        t.join();
    closePlugin (effect);

    std::printf ("chunk reader: %ld chunks read, %ld torn, %ld changed, %ld loads\n", reads, torn, changed, loads.load());
    EXPECT_GT (reads, 0);
    EXPECT_GT (loads.load(), 2);
    EXPECT_GT (overlapped, 0) << "no chunk was held while other threads loaded: the test proved nothing";
    EXPECT_EQ (torn, 0) << "of " << reads << " chunks read";
    EXPECT_EQ (changed, 0) << "of " << reads << " chunks read";
}
