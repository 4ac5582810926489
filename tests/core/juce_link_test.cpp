// Links the plug-in's SharedCode library: JUCE and core/ come prebuilt.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/PluginCore.h"

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// One input bus and one output bus, the shape that the layout tests below ask about.
Layout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (JuceLink, StringFormattingWorks)
{
    EXPECT_EQ (juce::String (2.5, 2), "2.50");
    EXPECT_EQ (juce::String::formatted ("%d-%s", 42, "x"), "42-x");
}

TEST (JuceLink, CreatePluginFilterMakesTarvo2)
{
    // Declared before the processor so that it is destroyed after it: JUCE must still be running
    // when the processor is deleted.
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    ASSERT_NE (processor, nullptr);
    EXPECT_EQ (processor->getName(), "Tarvo2");
    EXPECT_NE (dynamic_cast<PluginCore*> (processor.get()), nullptr);
}

TEST (JuceLink, AcceptsMonoAndStereoLayoutsOnly)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginCore core;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto quad = juce::AudioChannelSet::discreteChannels (4);

    EXPECT_TRUE (core.checkBusesLayoutSupported (makeLayout (mono, mono)));
    EXPECT_TRUE (core.checkBusesLayoutSupported (makeLayout (mono, stereo)));
    EXPECT_TRUE (core.checkBusesLayoutSupported (makeLayout (stereo, stereo)));
    // Stereo and mono are both accepted elsewhere, so the rule concerns the pair: the output may
    // not have fewer channels than the input.
    EXPECT_FALSE (core.checkBusesLayoutSupported (makeLayout (stereo, mono)));
    EXPECT_FALSE (core.checkBusesLayoutSupported (makeLayout (quad, quad)));
}

TEST (JuceLink, MonoInputReachesBothOutputs)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginCore core;
    // The layout has to be in place before prepareToPlay().
    ASSERT_TRUE (core.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(),
                                                  juce::AudioChannelSet::stereo())));
    core.prepareToPlay (44100.0, 64);

    // Two channels for a mono input, because JUCE processes in place: the buffer needs room for
    // the larger side, and channel 1 is output only.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    double energy[2] = {};
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 64; ++i)
        {
            // The phase runs on across blocks, so block 1 starts at sample 64 and there is no
            // click at the seams. A step of 0.06 radians at 44100 Hz is a sine of about 421 Hz.
            buffer.setSample (0, i, 0.5f * std::sin ((float) (block * 64 + i) * 0.06f));
            buffer.setSample (1, i, 99.0f); // not an input: must be overwritten
        }
        core.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
            {
                const float v = buffer.getSample (ch, i);
                // The limit of 16 also catches a channel left unwritten, which would still hold
                // 99.
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 16.0f) << block << ":" << ch << ":" << i;
                energy[ch] += (double) v * v;
            }
    }
    // Summed over 200 blocks of 64, or 12800 samples, so a delayed or quiet start does not fail
    // the test, but a silent channel does.
    EXPECT_GT (energy[0], 1e-3);
    EXPECT_GT (energy[1], 1e-3);
    core.releaseResources();
}
