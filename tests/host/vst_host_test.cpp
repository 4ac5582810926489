// A minimal VST 2.4 host: loads the built plug-in with dlopen and drives it
// through the dispatcher and processReplacing.

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

namespace
{
using PluginMain = AEffect* (*) (audioMasterCallback);

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    if (opcode == audioMasterVersion)
        return 2400;
    return 0;
}

VstIntPtr dispatch (AEffect* effect, int opcode, int index = 0, VstIntPtr value = 0,
                    void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

class VstHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Never dlclose: JUCE's message thread may outlive effClose.
        library = dlopen (TARVO2_VST_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();

        auto entry = reinterpret_cast<PluginMain> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr) << "VSTPluginMain not exported";

        effect = entry (hostCallback);
        ASSERT_NE (effect, nullptr);
    }

    void* library = nullptr;
    AEffect* effect = nullptr;
};
} // namespace

TEST_F (VstHost, ReportsIdentityAndStereoPins)
{
    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, (VstInt32) CCONST ('V', 'k', 'r', 'a'));
    EXPECT_EQ (effect->version, 0x00020203);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    EXPECT_NE (effect->processReplacing, nullptr);

    dispatch (effect, effOpen);
    dispatch (effect, effClose);
}

TEST_F (VstHost, PassesSineThroughUnchanged)
{
    constexpr int blockSize = 512;
    constexpr double sampleRate = 44100.0;
    constexpr double twoPi = 6.283185307179586;

    dispatch (effect, effOpen);
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (effect, effSetBlockSize, 0, blockSize);
    dispatch (effect, effMainsChanged, 0, 1);

    std::vector<float> inL (blockSize), inR (blockSize), outL (blockSize, 7.0f), outR (blockSize, 7.0f);
    for (int i = 0; i < blockSize; ++i)
    {
        inL[(size_t) i] = (float) (0.5 * std::sin (twoPi * 440.0 * i / sampleRate));
        inR[(size_t) i] = (float) (0.25 * std::sin (twoPi * 660.0 * i / sampleRate));
    }

    float* inputs[] = { inL.data(), inR.data() };
    float* outputs[] = { outL.data(), outR.data() };
    effect->processReplacing (effect, inputs, outputs, blockSize);

    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_EQ (outL[(size_t) i], inL[(size_t) i]) << "left, sample " << i;
        ASSERT_EQ (outR[(size_t) i], inR[(size_t) i]) << "right, sample " << i;
    }

    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
}
