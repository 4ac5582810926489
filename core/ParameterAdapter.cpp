/*
 * Gives a host one object per exposed parameter, each forwarding to the shared ParameterManager
 * under a fixed index. The objects hold no value of their own, so host and model cannot disagree.
 * The manager is held by reference and must outlive them.
 */
#include "core/ParameterAdapter.h"

#include <cmath>

ModelParameter::ModelParameter (ParameterManager& m, int i) : model (m), index (i) {}

float ModelParameter::getValue() const { return model.getNormalised (index); }

void ModelParameter::setValue (float newValue) { model.setNormalised (0, index, newValue); }

float ModelParameter::getDefaultValue() const { return model.getDefaultValue (index); }

juce::String ModelParameter::getName (int maximumStringLength) const
{
    return model.getName (index).substring (0, juce::jmax (0, maximumStringLength));
}

int ModelParameter::getNumSteps() const
{
    // A count of zero or less is replaced by JUCE's default.
    const int steps = model.getNumSteps (index);
    return steps > 0 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool ModelParameter::isDiscrete() const { return model.getDisplayCurve (index) == kCurveEnum; }

bool ModelParameter::isMetaParameter() const { return model.isMeta (index); }

juce::String ModelParameter::getText (float normalisedValue, int maximumStringLength) const
{
    auto text = model.getValueTextFor (index, normalisedValue);
    // This cut comes before the host's own limit, so the smaller wins: 20 characters become 16 for
    // a limit of 100 and 8 for a limit of 8.
    if (text.length() > kHostTextLength - 1)
        text = text.substring (0, kHostTextLength);
    return text.substring (0, juce::jmax (0, maximumStringLength));
}

float ModelParameter::getValueForText (const juce::String& text) const
{
    const auto wanted = text.trim();
    const int curve = model.getDisplayCurve (index);

    if (curve == kCurveEnum || curve == kCurveDescribedInt)
    {
        // The item (or whole number) whose text matches.
        const float max = model.getDisplayMax (index);
        const float min = model.getDisplayMin (index);
        // The highest step, not the number of steps, hence the inclusive loop. A described range
        // of -12 to 12 gives 24, and step 18 is tried as 0.75.
        const int count = curve == kCurveEnum ? enumItem (1.0f, max) : (int) std::abs (max - min);
        // Every step tried formats a text, so larger ranges skip the search.
        if (count <= 4096)
            for (int k = 0; k <= count; ++k)
            {
                const float n = count > 0 ? (float) k / (float) count : 0.0f;
                if (model.getValueTextFor (index, n).trim().equalsIgnoreCase (wanted))
                    return n;
            }
        if (curve == kCurveEnum)
        {
            // Unmatched enumeration text is taken as an item number: "3" with a count of 4 gives
            // 0.75, and text without a number gives item 0. A described integer goes on to the
            // number parsing below.
            const int item = wanted.getIntValue();
            return count > 0 ? juce::jlimit (0.0f, 1.0f, (float) item / (float) count) : 0.0f;
        }
    }

    // A number in display units; getDoubleValue reads '.' whatever the locale.
    const auto units = model.getUnits (index);
    // With units "dB", "-6 dB" is reduced to "-6".
    auto number = wanted;
    if (units.isNotEmpty() && number.endsWithIgnoreCase (units))
        number = number.dropLastCharacters (units.length()).trim();
    const double x = number.getDoubleValue();
    return model.displayToNormalised (index, (float) x);
}

void addModelParameters (juce::AudioProcessor& processor, ParameterManager& model)
{
    // The processor takes ownership of each object.
    for (int i = 0; i < model.getNumExposed(); ++i)
        processor.addParameter (new ModelParameter (model, i));
}
