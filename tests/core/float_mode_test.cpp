// The arithmetic of every build, the 32-bit x86 one included: single precision rounded at every
// step in SSE registers, never the x87's extended precision, and denormals flushed to zero
// inside the audio callback (the flags that juce::ScopedNoDenormals sets act on SSE only).

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cfloat>

TEST (FloatMode, IntermediatesAreRoundedToSinglePrecision)
{
    EXPECT_EQ (FLT_EVAL_METHOD, 0);
    volatile float big = 16777216.0f, one = 1.0f;
    const float lost = big + one - big; // 2^24 + 1 is not a float: 0 here, 1 with x87 intermediates
    EXPECT_EQ (lost, 0.0f);
}

TEST (FloatMode, DenormalsAreFlushedInsideTheAudioCallback)
{
    volatile float tiny = 1.0e-30f, scale = 1.0e-10f;
    const float outside = tiny * scale;
    EXPECT_GT (outside, 0.0f);
    EXPECT_LT (outside, FLT_MIN);

    juce::ScopedNoDenormals noDenormals; // as PluginCore::processBlock does
    const float inside = tiny * scale;
    EXPECT_EQ (inside, 0.0f);
    volatile float denormal = outside;
    EXPECT_EQ (denormal * 1.0f, 0.0f); // denormal inputs count as zero too
}
