#pragma once
// Ties of MIDI control-change controllers to parameters, made by MIDI learn. A controller
// drives every parameter tied to it, sample-accurately, through the parameter model,
// without telling the host and without undo steps.

#include "core/CoreInterfaces.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

class ParameterManager;

struct MidiCCMapping
{
    int controller = 0;
    int parameterIndex = 0;
};

/** Learn mode and target: written on the message thread, read on the audio thread. */
struct MidiLearnState
{
    std::atomic<bool> active { false };
    std::atomic<int> target { -1 };
};

class MidiCCMap
{
public:
    static constexpr int kReserved = 256;

    MidiCCMap();

    void setTargets (ParameterManager* parameters, IMidiMappingCallback* callback) noexcept;

    /** Ties the controller to the parameter (replacing its old tie); false when it already had it.
        Audio or message thread; allocates only past 256 ties. */
    bool setMapping (int controller, int parameterIndex);
    /** Removes the parameter's tie; false when it had none. */
    bool removeMapping (int parameterIndex);
    /** The controller of the parameter's tie, or -1. */
    int getControllerFor (int parameterIndex) const;
    /** Sets every parameter tied to the controller to the value at the sample offset. */
    void applyController (int sampleOffset, int controller, float normalisedValue);
    int getNumMappings() const;
    bool getMapping (int i, int& controller, int& parameterIndex) const;
    /** Removes every tie without telling the callback. */
    void clear();
    /** A copy of the ties, in the order they were made. Message thread. */
    std::vector<MidiCCMapping> getMappings() const;

    void lock() const { mapLock.enter(); }
    void unlock() const { mapLock.exit(); }

    /** Audio thread, for one control change: completes learning when learn mode has a target,
        then drives the controller's ties. True when a new tie was made (the core then tells
        the editor). */
    bool handleController (const MidiLearnState& learn, int sampleOffset, int controller, int dataValue);

    /** The controller in a stored text: a whole number 0 to 127, else -1 ("None", "7.5", "12x"). */
    static int parseController (const juce::String& text);

    /** The keys the ties are stored under: each exposed parameter's name + "_CC". */
    juce::StringArray getStoredKeys() const;
    /** Replaces the ties by the ones stored under each exposed parameter's name + "_CC".
        The values are read before the map's lock is taken. Message thread. */
    void readFrom (const juce::PropertySet& properties);
    /** Writes name + "_CC" for every exposed parameter: the controller, or "None". The ties are
        copied under the lock and written after it is released. Message thread. */
    void writeTo (juce::PropertySet& properties) const;

private:
    int findTie (int parameterIndex) const noexcept;

    juce::CriticalSection mapLock;
    ParameterManager* parameters = nullptr;
    IMidiMappingCallback* callback = nullptr;
    std::vector<MidiCCMapping> mappings;
};
