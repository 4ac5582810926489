/*
 * Keeps a list of controller and parameter pairs in which a parameter has at most one tie while a
 * controller may have many. On the audio path, handleController may first add a tie through
 * setMapping, then passes the value to the tied parameters through ParameterManager. readFrom and
 * writeTo exchange the list with a property set, keyed by parameter name. mapLock guards the list
 * and is re-entrant, so methods holding it can call each other. setTargets has to come first, as
 * without a ParameterManager nothing is applied or stored.
 */
#include "core/MidiCCMap.h"
#include "core/ParameterManager.h"

// Erasing and clearing keep a vector's capacity, so this one reservation lasts for the map's life.
MidiCCMap::MidiCCMap() { mappings.reserve (kReserved); }

void MidiCCMap::setTargets (ParameterManager* p, IMidiMappingCallback* c) noexcept
{
    parameters = p;
    callback = c;
}

// Takes no lock itself: the caller holds mapLock, and the index is good only until the list
// changes or the lock is released.
int MidiCCMap::findTie (int parameterIndex) const noexcept
{
    for (size_t i = 0; i < mappings.size(); ++i)
        if (mappings[i].parameterIndex == parameterIndex)
            return (int) i;
    return -1;
}

bool MidiCCMap::setMapping (int controller, int parameterIndex)
{
    const juce::ScopedLock sl (mapLock);
    if (getControllerFor (parameterIndex) == controller)
        return false;
    // Removing first keeps one tie per parameter. Moving parameter 5 from controller 7 to 74 calls
    // mappingRemoved (5), then mappingAdded (0, 74, 5), and the new tie goes to the end of the
    // list.
    removeMapping (parameterIndex);
    mappings.push_back ({ controller, parameterIndex });
    // Called with mapLock held, so the callback must not wait for a thread that needs the map.
    if (callback != nullptr)
        callback->mappingAdded (0, controller, parameterIndex);
    return true;
}

bool MidiCCMap::removeMapping (int parameterIndex)
{
    const juce::ScopedLock sl (mapLock);
    const int i = findTie (parameterIndex);
    if (i < 0)
        return false;
    mappings.erase (mappings.begin() + i);
    if (callback != nullptr)
        callback->mappingRemoved (parameterIndex);
    return true;
}

int MidiCCMap::getControllerFor (int parameterIndex) const
{
    const juce::ScopedLock sl (mapLock);
    const int i = findTie (parameterIndex);
    return i >= 0 ? mappings[(size_t) i].controller : -1;
}

void MidiCCMap::applyController (int sampleOffset, int controller, float value)
{
    const juce::ScopedLock sl (mapLock);
    if (parameters == nullptr)
        return;
    // Nothing reached from setNormalised may add or remove ties: that would invalidate this loop,
    // and the re-entrant lock does not stop the same thread.
    for (const auto& m : mappings)
        if (m.controller == controller)
            parameters->setNormalised (sampleOffset, m.parameterIndex, value);
}

int MidiCCMap::getNumMappings() const
{
    const juce::ScopedLock sl (mapLock);
    return (int) mappings.size();
}

bool MidiCCMap::getMapping (int i, int& controller, int& parameterIndex) const
{
    const juce::ScopedLock sl (mapLock);
    if (i < 0 || i >= (int) mappings.size())
        return false;
    controller = mappings[(size_t) i].controller;
    parameterIndex = mappings[(size_t) i].parameterIndex;
    return true;
}

void MidiCCMap::clear()
{
    const juce::ScopedLock sl (mapLock);
    mappings.clear();
}

std::vector<MidiCCMapping> MidiCCMap::getMappings() const
{
    const juce::ScopedLock sl (mapLock);
    return mappings;
}

bool MidiCCMap::handleController (const MidiLearnState& learn, int sampleOffset, int controller, int dataValue)
{
    // Clamped before scaling, so 64 gives about 0.504 and 200 gives 1.0.
    const float value = (float) juce::jlimit (0, 127, dataValue) / 127.0f;
    bool learnt = false;
    const int target = learn.target.load (std::memory_order_relaxed);
    if (learn.active.load (std::memory_order_relaxed) && target != -1)
        learnt = setMapping (controller, target);
    // Runs after learning, so the message that makes a tie also moves its parameter.
    applyController (sampleOffset, controller, value);
    return learnt;
}

int MidiCCMap::parseController (const juce::String& text)
{
    const auto t = text.trim();
    // Three digits at most cannot overflow an int. "128" passes here and is refused by the range
    // check below; "007" is read as 7.
    if (t.isEmpty() || t.length() > 3 || ! t.containsOnly ("0123456789"))
        return -1;
    const int v = t.getIntValue();
    return v <= 127 ? v : -1;
}

juce::StringArray MidiCCMap::getStoredKeys() const
{
    juce::StringArray keys;
    if (parameters != nullptr)
        for (int i = 0; i < parameters->getNumExposed(); ++i)
            keys.add (parameters->getName (i) + "_CC");
    return keys;
}

void MidiCCMap::readFrom (const juce::PropertySet& properties)
{
    std::vector<MidiCCMapping> ties;
    if (parameters != nullptr)
    {
        ties.reserve ((size_t) parameters->getNumExposed());
        for (int i = 0; i < parameters->getNumExposed(); ++i)
        {
            const auto key = parameters->getName (i) + "_CC";
            if (! properties.containsKey (key))
                continue;
            const int controller = parseController (properties.getValue (key));
            if (controller >= 0)
                ties.push_back ({ controller, i });
        }
    }

    // Held across the clearing and refilling, so other threads see the old list or the complete
    // new one. The callback hears of each new tie but not of the cleared ones.
    const juce::ScopedLock sl (mapLock);
    mappings.clear();
    for (const auto& t : ties)
        setMapping (t.controller, t.parameterIndex);
}

void MidiCCMap::writeTo (juce::PropertySet& properties) const
{
    if (parameters == nullptr)
        return;
    const auto ties = getMappings();
    for (int i = 0; i < parameters->getNumExposed(); ++i)
    {
        int controller = -1;
        for (const auto& t : ties)
            if (t.parameterIndex == i)
            {
                controller = t.controller;
                break;
            }
        // Writing "None" replaces a controller stored earlier for a parameter that is now untied;
        // parseController turns it into -1 on reading.
        properties.setValue (parameters->getName (i) + "_CC",
                             controller >= 0 ? juce::String (controller) : juce::String ("None"));
    }
}
