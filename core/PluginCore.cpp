#include "core/PluginCore.h"

PluginCore::PluginCore()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

PluginCore::~PluginCore() = default;

bool PluginCore::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == mono && out == mono)
        || (in == mono && out == stereo)
        || (in == stereo && out == stereo);
}

void PluginCore::prepareToPlay (double, int) {}

void PluginCore::releaseResources() {}

void PluginCore::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int numIn = getTotalNumInputChannels();
    const int numOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();

    // Mono in, stereo out: the input goes to both sides.
    if (numIn == 1)
        for (int ch = 1; ch < numOut; ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
    else
        for (int ch = numIn; ch < numOut; ++ch)
            buffer.clear (ch, 0, numSamples);
}

const juce::String PluginCore::getName() const { return "Tarvo2"; }
double PluginCore::getTailLengthSeconds() const { return 0.0; }
bool PluginCore::acceptsMidi() const { return true; }
bool PluginCore::producesMidi() const { return false; }

bool PluginCore::hasEditor() const { return false; }
juce::AudioProcessorEditor* PluginCore::createEditor() { return nullptr; }

int PluginCore::getNumPrograms() { return 1; }
int PluginCore::getCurrentProgram() { return 0; }
void PluginCore::setCurrentProgram (int) {}
const juce::String PluginCore::getProgramName (int) { return {}; }
void PluginCore::changeProgramName (int, const juce::String&) {}

void PluginCore::getStateInformation (juce::MemoryBlock&) {}
void PluginCore::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginCore();
}
