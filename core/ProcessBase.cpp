/*
 * Supplies neutral defaults for the optional processor operations, and the helpers that convert
 * stored enumeration values to a new item count. initialise must come before the upgrades by
 * parameter index, which get the attribute's name through parameterValues. An upgrade finds the
 * attribute ignoring case, turns its 0..1 value into an item and writes the new value into the
 * same program element.
 */
#include "core/ProcessBase.h"

#include "core/PresetXml.h"

#include <charconv>
#include <cmath>

bool ProcessBase::buildGraph (float) { return true; }
bool ProcessBase::declareParameters (ParameterManager&) { return true; }
bool ProcessBase::describeChannels (ChannelList&, ChannelList&) { return true; }
bool ProcessBase::declarePartsets (PartsetRegistry&) { return true; }
bool ProcessBase::canSaveProgram (const juce::File&, juce::XmlElement&) { return true; }
void ProcessBase::beginBlock (EventSender&, float, int) {}
void ProcessBase::preProcessBlock (EventSender&, juce::AudioSampleBuffer&, juce::MidiBuffer&) {}
void ProcessBase::reset() {}

juce::String& ProcessBase::describeIntValue (juce::String& out, int, int)
{
    // Cleared because the caller's string may still hold an earlier text.
    out = {};
    return out;
}

juce::String& ProcessBase::describeFloatValue (juce::String& out, int, float)
{
    out = {};
    return out;
}

juce::String& ProcessBase::abbreviateValueText (juce::String& out, int, const juce::String& text)
{
    out = text;
    return out;
}

void ProcessBase::loadPreferences (PreferencesFile*) {}
void ProcessBase::savePreferences (PreferencesFile*) {}

bool ProcessBase::initialise (AudioStreamHandle* e, EventSender* sender, const juce::String* root,
                              IParameterChangeNotifier* notifier, ParameterManager* params,
                              IGetParameterValue* values, IParameterValueDescriber* describer,
                              IQueryPreset* query, UndoHistory* history)
{
    // The pointers are stored unchecked and not owned, so the objects must outlive their use here.
    engine = e;
    coreSender = sender;
    libraryRoot = root;
    changeNotifier = notifier;
    parameters = params;
    parameterValues = values;
    valueDescriber = describer;
    presetQuery = query;
    undoHistory = history;
    return true;
}

//==============================================================================
juce::String ProcessBase::findAttributeIgnoringCase (const juce::XmlElement& element, const juce::String& name)
{
    // Returns the element's own spelling, because JUCE matches attribute names exactly: setting
    // "gain" where "Gain" exists would add a second attribute.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).equalsIgnoreCase (name))
            return element.getAttributeName (i);
    return {};
}

juce::String ProcessBase::formatG9 (double value)
{
    char buffer[64];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 9);
    if (r.ec != std::errc())
        return "0";
    return juce::String (buffer, (size_t) (r.ptr - buffer));
}

namespace
{
/** A stored normalised value; unreadable, NaN or out-of-range values are clamped to 0..1. */
float readUnitValue (const juce::XmlElement& element, const juce::String& attribute)
{
    const double v = PresetXml::parseNumber (element.getStringAttribute (attribute));
    // Negated so that NaN, which fails every ordered comparison, also ends as 0.
    if (! (v >= 0.0))
        return 0.0f;
    return v > 1.0 ? 1.0f : (float) v;
}

int itemOfUnitValue (float v, int count)
{
    if (count < 1)
        return 0;
    // Cuts 0..1 into count equal bands. With 4 items, 0.5 gives item 2, while 1.0 gives 4 and is
    // limited to 3.
    const int item = (int) ((float) count * v);
    return juce::jlimit (0, count - 1, item);
}
} // namespace

bool ProcessBase::writeEnumUpgrade (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount,
                                    int (*map) (int))
{
    if (parameterValues == nullptr)
        return false;
    const auto attribute = findAttributeIgnoringCase (program, parameterValues->getParameterName (parameterIndex));
    if (attribute.isEmpty())
        return false;

    // Items are stored as index / (count - 1). Going from 4 items to 5, item 2 is stored as
    // 0.666666687; times 4 that is 2.67, so item 2 again, written back as 2 / 4 = 0.5. Nothing
    // marks the value as converted, so a second run may shift it: from 8 items to 10, item 3
    // becomes 3 / 9, which 8 bands read as item 2.
    const int oldIndex = itemOfUnitValue (readUnitValue (program, attribute), oldCount);
    int newIndex = map != nullptr ? map (oldIndex) : oldIndex;
    float written = 0.0f;
    // With a single item or none there is no step to divide by, so 0 is written.
    if (newCount > 1)
    {
        // Limits whatever the map returned, so the written value stays within 0..1.
        newIndex = juce::jlimit (0, newCount - 1, newIndex);
        written = (float) newIndex / (float) (newCount - 1);
    }
    program.setAttribute (attribute, formatG9 ((double) written));
    return true;
}

bool ProcessBase::upgradeEnumValue (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount)
{
    return writeEnumUpgrade (program, parameterIndex, oldCount, newCount, nullptr);
}

bool ProcessBase::upgradeEnumValueMapped (juce::XmlElement& program, int parameterIndex, int oldCount, int newCount,
                                          int (*map) (int))
{
    return writeEnumUpgrade (program, parameterIndex, oldCount, newCount, map);
}

bool ProcessBase::upgradeEightItemAttribute (juce::XmlElement& program, const juce::String& oldName,
                                             const juce::String& newName)
{
    const auto attribute = findAttributeIgnoringCase (program, oldName);
    if (attribute.isEmpty())
        return false;
    const int index = itemOfUnitValue (readUnitValue (program, attribute), 8);
    // An attribute already present under the new name is overwritten in its own spelling; the one
    // under a different old name stays in the element.
    auto target = findAttributeIgnoringCase (program, newName);
    if (target.isEmpty())
        target = newName;
    // The factor is the step of ten items, 1 / 9. Item 3 of eight, stored as 0.428571429, gives
    // 3.43 and so index 3; about 0.3333 is written, which ten bands read as item 3.
    program.setAttribute (target, formatG9 ((double) ((float) index * 0.11111111f)));
    return true;
}
