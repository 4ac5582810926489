// Hosts that run plug-ins on a pool of worker threads move an instance from thread to thread
// between blocks. Only the thread inside a block may queue engine events without a lock; a
// thread that ran an earlier block writes parameters the way every other thread does.

#include <gtest/gtest.h>

#include "core/FactoryData.h"
#include "core/PluginCore.h"
#include "processor/ParameterTable.h"
#include "temp_home.h"
#include "../support/preferences_fixture.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
class BlockThreads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = TempHome::makeFolder (juce::String ("blocks_") + test->name());
        usePreferencesBelow (dir);
        ASSERT_TRUE (writePreferencesFile (dir.getChildFile ("user/Tarvo2.xml"), dir.getChildFile ("lib"), {}));
    }

    void TearDown() override { SharedPreferencesFile::resetLocations(); }

    /** One host block as JUCE's wrapper runs it: under the callback lock. */
    static void runBlock (PluginCore& core, juce::AudioBuffer<float>& buffer, int index)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.4f * std::sin ((float) (index * buffer.getNumSamples() + i) * 0.05f));
        juce::MidiBuffer midi;
        const juce::ScopedLock sl (core.getCallbackLock());
        core.processBlock (buffer, midi);
    }

    juce::File dir;
};

TEST_F (BlockThreads, AThreadIsTheAudioThreadOnlyWhileItsBlockRuns)
{
    PluginCore core;
    ASSERT_TRUE (core.isSetUp());
    core.prepareToPlay (44100.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    auto& process = *core.getProcessBase();

    EXPECT_FALSE (process.isAudioThread()) << "before any block";
    runBlock (core, buffer, 0);
    EXPECT_FALSE (process.isAudioThread()) << "after its block this thread is a host thread like any other";

    bool onOtherThread = true;
    std::thread other ([&]
                       {
                           runBlock (core, buffer, 1);
                           onOtherThread = process.isAudioThread();
                       });
    other.join();
    EXPECT_FALSE (onOtherThread);
    EXPECT_FALSE (process.isAudioThread());
}

// Two host threads take turns running blocks; each writes parameters while the other's block
// runs. Run under ThreadSanitizer as well: a write that took the lock-free path into the engine's
// active queue races the block on the other thread.
TEST_F (BlockThreads, BlocksOnAlternatingThreadsWithWritesFromBoth)
{
    PluginCore core;
    ASSERT_TRUE (core.isSetUp());
    core.prepareToPlay (44100.0, 128);
    auto& process = *core.getProcessBase();

    constexpr int kBlocksEach = 150;
    std::mutex turnLock;
    std::condition_variable turnChanged;
    int turn = 0;
    std::atomic<int> stillMarked { 0 };
    std::atomic<bool> finite { true };

    const auto host = [&] (int me)
    {
        juce::AudioBuffer<float> buffer (2, 128);
        for (int b = 0; b < kBlocksEach; ++b)
        {
            {
                std::unique_lock<std::mutex> lock (turnLock);
                turnChanged.wait (lock, [&] { return turn == me; });
            }
            runBlock (core, buffer, 2 * b + me);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        finite = false;
            if (process.isAudioThread())
                ++stillMarked;
            {
                const std::lock_guard<std::mutex> lock (turnLock);
                turn = 1 - me;
            }
            turnChanged.notify_all();
            // The other thread's block runs now: write as a host's automation thread would.
            for (int k = 0; k < 6; ++k)
            {
                const int index = (b * 13 + k * 29 + me * 7) % ParameterIndex::OutputVolume;
                core.setParameter (index, (float) ((b + k) % 10) / 10.0f);
            }
            core.setParameter (ParameterIndex::OutputVolume, 0.5f + 0.01f * (float) (b % 10));
        }
    };
    std::thread first (host, 0), second (host, 1);
    first.join();
    second.join();

    EXPECT_EQ (stillMarked.load(), 0) << "blocks after which their thread still counted as the audio thread";
    EXPECT_TRUE (finite.load());
    EXPECT_FLOAT_EQ (core.getParameterValues().getParameterValue (ParameterIndex::OutputVolume),
                     0.5f + 0.01f * (float) ((kBlocksEach - 1) % 10));
}
} // namespace
