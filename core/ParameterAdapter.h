#pragma once
// JUCE parameter objects over the parameter model: hosts read and write the model's
// exposed parameters through them, and their texts are the model's value texts.

#include "core/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

class ModelParameter : public juce::HostedAudioProcessorParameter
{
public:
    /** Host value texts longer than this are cut to kHostTextLength characters. */
    static constexpr int kHostTextLength = 16;

    ModelParameter (ParameterManager& model, int index);

    int getModelIndex() const noexcept { return index; }

    /** Any thread: reads the model. */
    float getValue() const override;
    /** Any thread: writes through ParameterManager::setNormalised with sample offset 0. */
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    /** Units are part of the value text. */
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isMetaParameter() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    /** Reads an item text of an enumeration, or a number in display units; '.' as the decimal point. */
    float getValueForText (const juce::String& text) const override;
    juce::String getParameterID() const override { return juce::String (index); }

private:
    ParameterManager& model;
    const int index;

    JUCE_DECLARE_NON_COPYABLE (ModelParameter)
};

/** Adds one ModelParameter per exposed parameter to the processor, in index order. */
void addModelParameters (juce::AudioProcessor& processor, ParameterManager& model);
