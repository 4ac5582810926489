// The plug-in's editor inside the test host, opened, driven and closed as a Linux VST host
// and a user do.

#include "editor_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

using namespace tarvo2::testhost;

namespace
{
VstIntPtr editorHostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

/** The plug-in open and processing a tone on an audio thread of the host's. */
class EditorInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (XConnection::available()) << "no X display";
        // Never dlclose: JUCE's message thread may outlive effClose.
        auto* library = dlopen (TARVO2_VST_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<AEffect* (*) (audioMasterCallback)> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr);
        effect = entry (editorHostCallback);
        ASSERT_NE (effect, nullptr);
        effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);
        effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        effect->dispatcher (effect, effSetBlockSize, 0, 512, nullptr, 0.0f);
        effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
        audio = std::thread ([this] { playTone(); });
    }

    void TearDown() override
    {
        playing = false;
        if (audio.joinable())
            audio.join();
        if (effect != nullptr)
        {
            effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
            effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
        }
    }

    void playTone()
    {
        std::array<float, 512> inL {}, inR {}, outL {}, outR {};
        float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        double phase = 0.0;
        while (playing)
        {
            for (size_t i = 0; i < inL.size(); ++i, phase += 2.0 * M_PI * 440.0 / 44100.0)
                inL[i] = inR[i] = (float) (0.3 * std::sin (phase));
            effect->processReplacing (effect, ins, outs, (VstInt32) inL.size());
            for (float s : outL)
                if (! std::isfinite (s))
                    nonFinite = true;
            ++blocks;
            std::this_thread::sleep_for (std::chrono::milliseconds (11));
        }
    }

    AEffect* effect = nullptr;
    std::thread audio;
    std::atomic<bool> playing { true };
    std::atomic<bool> nonFinite { false };
    std::atomic<int> blocks { 0 };
};
} // namespace

TEST_F (EditorInHost, OpensAt780By515AndReopensWhileAudioRuns)
{
    ASSERT_NE (effect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    effect->dispatcher (effect, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE (rect, nullptr);
    EXPECT_EQ (rect->right - rect->left, 780);
    EXPECT_EQ (rect->bottom - rect->top, 515);

    for (int round = 0; round < 5; ++round)
    {
        EditorWindow window (effect);
        ASSERT_TRUE (window.open()) << "round " << round;
        const auto shot = window.capture();
        ASSERT_EQ (shot.width, 780);
        ASSERT_EQ (shot.height, 515);
        if (round == 0)
            shot.savePng (::testing::TempDir() + "editor_open.png");
        // Something was painted: the picture is not one flat colour.
        int differing = 0;
        for (int y = 0; y < shot.height; y += 7)
            for (int x = 0; x < shot.width; x += 7)
                differing += shot.at (x, y) != shot.at (0, 0) ? 1 : 0;
        EXPECT_GT (differing, 100) << "round " << round;
        window.close();
    }
    const int before = blocks;
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_GT (blocks, before) << "audio stopped";
    EXPECT_FALSE (nonFinite);
}
