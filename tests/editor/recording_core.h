/*
 * Stands in for the core behind a WidgetContext: fill() points the context at this one object, and
 * widget calls then land in the overrides below. Parameter writes, gestures, commands, learn
 * targets, default lookups and undo records append a line to calls, while the other queries answer
 * silently from public fields or fixed values. A test therefore sets the fields first, drives a
 * widget, then compares calls, values and history. Parameter writes and reads share values, so a
 * widget reads back what it has just set.
 */
#pragma once
// A fake core for toolkit tests: answers the seven interfaces the widgets are handed, records
// every call in order as text, and keeps a real undo history so tests read the steps a gesture
// made.

#include "core/CoreInterfaces.h"
#include "core/ParameterManager.h"
#include "core/UndoHistory.h"
#include "editor/toolkit/WidgetContext.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingCore : public IParameterChangeNotifier,
                      public IGetParameterValue,
                      public IUICommandHandler,
                      public IGetStateValue,
                      public IParameterValueDescriber,
                      public IUndoHandler,
                      public IQueryPreset
{
public:
    // Also the border between the two index ranges: 0 to 31 are exposed and live in values, 32
    // onwards are entries of closed.
    static constexpr int kNumParameters = 32;

    // The range checks below compare with kNumParameters, not with values.size(), so values must
    // keep at least 32 entries.
    RecordingCore() { values.assign (kNumParameters, 0.0f); }

    std::vector<std::string> calls;
    std::vector<float> values;
    // Keyed by parameter index; an index without an entry has the default 0.
    std::map<int, float> defaults;
    // Parameter index to controller number; an index without an entry is reported as -1.
    std::map<int, int> controllers;
    /** Closed parameters, at the indices after the exposed ones. */
    std::vector<std::unique_ptr<ClosedParameterInternal>> closed;
    UndoHistory history;
    // Counts calls of recordChange, coalesced ones included, so it can exceed the number of steps
    // in history.
    int recordedChangeSets = 0;

    void log (const juce::String& s) { calls.push_back (s.toStdString()); }

    // IParameterChangeNotifier
    void setParameterNotifyingHost (int index, float value) override
    {
        // Logged before the range check, so a write to a bad index still shows in calls though
        // nothing is stored. Six decimals are written: index 4 with 0.25 gives "set 4 0.250000".
        log ("set " + juce::String (index) + " " + juce::String (value, 6));
        if (index >= 0 && index < kNumParameters)
            values[(size_t) index] = value;
    }
    void beginParameterChangeGesture (int index) override { log ("begin " + juce::String (index)); }
    void endParameterChangeGesture (int index) override { log ("end " + juce::String (index)); }
    // Takes the same path as the notifying setter, so calls shows "set" for both and cannot tell
    // them apart.
    void setParameter (int index, float value) override { setParameterNotifyingHost (index, value); }
    void setClosedParameterState (int, const ClosedParameterInternal*, int) override {}

    // IGetParameterValue
    int getNumParameters() override { return kNumParameters + getNumClosedParameters(); }
    int getNumExposedParameters() override { return kNumParameters; }
    int getNumClosedParameters() override { return (int) closed.size(); }
    juce::String getParameterName (int index) override { return "P" + juce::String (index); }
    int findParameter (int, int) override { return -1; }
    float getParameterValue (int index) override
    {
        // Closed indices, 32 and up, read as 0 here; their state comes from
        // getClosedParameterState.
        return index >= 0 && index < kNumParameters ? values[(size_t) index] : 0.0f;
    }
    ClosedParameterInternal* getClosedParameterState (int index) override
    {
        // Index 32 becomes 0, the first closed entry; index 31 becomes -1 and yields null. The
        // caller gets a clone, so changing it leaves the entry in closed as it was.
        const int i = index - kNumParameters;
        return i >= 0 && i < (int) closed.size() ? closed[(size_t) i]->clone() : nullptr;
    }
    const ClosedParameterInternal* peekClosedParameterState (int, int, int) override { return nullptr; }

    // IUICommandHandler
    bool handleUICommand (int command, int argument) override
    {
        log ("command " + juce::String (command) + " " + juce::String (argument));
        return true;
    }

    // IGetStateValue
    bool fetchAndClearStateFlag (int) override { return false; }
    bool isMidiLearnActive() override { return false; }
    // Only logged: isMidiLearnActive goes on answering false afterwards.
    void setMidiLearnTarget (int index) override { log ("learn target " + juce::String (index)); }
    int getMidiControllerFor (int index) override
    {
        const auto it = controllers.find (index);
        return it != controllers.end() ? it->second : -1;
    }
    juce::String getParameterDisplayText (int index) override { return juce::String (getParameterValue (index)); }
    float getDefaultValue (int index) override
    {
        // Unlike the other value queries this one leaves a line, so an expected call list must
        // include it wherever a widget looks up a default.
        log ("default " + juce::String (index));
        const auto it = defaults.find (index);
        return it != defaults.end() ? it->second : 0.0f;
    }
    void acceptAndCloseBrowsers() override {}
    void setStandaloneWindow (IStandalonePlayHead*) override {}
    bool getWindowState (int&, int&, juce::XmlElement*&) override { return false; }
    bool setWindowState (int, int, const juce::XmlElement*) override { return false; }
    float getCpuLoad() override { return 0.0f; }
    int32_t getNumActiveVoices() override { return 0; }
    juce::String getPreference (const juce::String&) override { return {}; }
    void setPreference (const juce::String&, const juce::var&) override {}
    juce::ChangeBroadcaster* getStateBroadcaster() override { return nullptr; }
    juce::ChangeBroadcaster* getMidiLearnBroadcaster() override { return nullptr; }

    // IParameterValueDescriber
    int getNumSteps (int) override { return 0; }
    // The text goes into the caller's string and the same string is returned, so the reference
    // lives as long as the caller's own.
    juce::String& describeValue (juce::String& out, int, int value) override { return out = juce::String (value); }
    juce::String& describeFloatValue (juce::String& out, int, float value) override { return out = juce::String (value); }
    juce::String& describeShortValue (juce::String& out, int, int value) override { return out = juce::String (value); }

    // IUndoHandler: a real history, so a test sees which steps a gesture makes.
    void recordChange (const ParameterChangeSet& changes, bool coalesce) override
    {
        log ("record " + juce::String (changes.sourceId) + (coalesce ? " coalesce" : ""));
        ++recordedChangeSets;
        history.record (changes, coalesce);
    }
    bool canUndo() override { return history.canUndo(); }
    bool canRedo() override { return history.canRedo(); }
    void undo() override { history.undo(); }
    void redo() override { history.redo(); }

    // IQueryPreset
    juce::String getPresetPath() override { return {}; }
    juce::String getProgramName() override { return programName; }
    bool isModified() override { return false; }
    bool isComparing() override { return comparing; }

    /** Hands every interface of this core to a widget context, as the editor hands the real core's. */
    void fill (WidgetContext& context)
    {
        // The context gets plain pointers to this object, so the core must outlive every use of
        // them. Overrides in a derived core are still reached, and fields of the context not named
        // here keep their values.
        context.changeNotifier = this;
        context.parameterValues = this;
        context.commandHandler = this;
        context.stateValues = this;
        context.valueDescriber = this;
        context.undoHandler = this;
        context.presetQuery = this;
    }

    juce::String programName { "untitled preset" };
    bool comparing = false;
};
