// Links the plug-in's SharedCode library: JUCE and core/ come prebuilt.

#include <gtest/gtest.h>

#include <memory>

#include "core/PluginCore.h"

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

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
    EXPECT_FALSE (core.checkBusesLayoutSupported (makeLayout (stereo, mono)));
    EXPECT_FALSE (core.checkBusesLayoutSupported (makeLayout (quad, quad)));
}

TEST (JuceLink, MonoInputReachesBothOutputs)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginCore core;
    ASSERT_TRUE (core.setBusesLayout (makeLayout (juce::AudioChannelSet::mono(),
                                                  juce::AudioChannelSet::stereo())));
    core.prepareToPlay (44100.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, (float) i / 64.0f);
        buffer.setSample (1, i, 99.0f);
    }

    core.processBlock (buffer, midi);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), (float) i / 64.0f) << "sample " << i;
        EXPECT_EQ (buffer.getSample (1, i), (float) i / 64.0f) << "sample " << i;
    }
    core.releaseResources();
}
