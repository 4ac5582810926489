#pragma once
// The pure abstract interfaces through which the editor, the browsers, the standalone
// window and the core's own parts reach the core. Each starts with its virtual destructor;
// the operations follow in slot order. The core implements them as bases.

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <cstdint>

class ProcessBase;
class ParameterChangeSet;
class ClosedParameterInternal;
class Module;
class IStandalonePlayHead;

/** Receives every accepted change of an exposed parameter (given to the ParameterManager). */
class IExposedParameterChangedCoreNotifier
{
public:
    virtual ~IExposedParameterChangedCoreNotifier() = default;
    /** processValue is the value mapped through the process curve. Runs on the writer's thread. */
    virtual void exposedParameterChanged (int sampleOffset, int index, float processValue, float normalised) = 0;
};

/** Writes parameters the way the editor does. */
class IParameterChangeNotifier
{
public:
    virtual ~IParameterChangeNotifier() = default;
    virtual void setParameterNotifyingHost (int index, float value) = 0;
    virtual void beginParameterChangeGesture (int index) = 0;
    virtual void endParameterChangeGesture (int index) = 0;
    /** Sets the parameter (sample offset 0) without telling the host. */
    virtual void setParameter (int index, float value) = 0;
    /** flags: 2 stores the state in the parameter's holder and marks it set. */
    virtual void setClosedParameterState (int index, const ClosedParameterInternal* state, int flags) = 0;
};

class IGetParameterValue
{
public:
    virtual ~IGetParameterValue() = default;
    virtual int getNumParameters() = 0;
    virtual int getNumExposedParameters() = 0;
    virtual int getNumClosedParameters() = 0;
    virtual juce::String getParameterName (int index) = 0;
    /** The index entered under the key pair, -1 when absent. */
    virtual int findParameter (int key1, int key2) = 0;
    /** Normalised value; 0 at or past the exposed count. */
    virtual float getParameterValue (int index) = 0;
    /** A new copy of the closed parameter's state; the caller owns it. */
    virtual ClosedParameterInternal* getClosedParameterState (int index) = 0;
    /** The live state object when it allows unlocked access for the probe, else null. */
    virtual const ClosedParameterInternal* peekClosedParameterState (int index, int probe1, int probe2) = 0;
};

class IUICommandHandler
{
public:
    virtual ~IUICommandHandler() = default;
    virtual bool handleUICommand (int command, int argument) = 0;
};

class IStateChangeNotifier
{
public:
    virtual ~IStateChangeNotifier() = default;
    virtual void stateChanged() = 0;
};

/** Used by the editor and the standalone window. */
class IGetStateValue
{
public:
    virtual ~IGetStateValue() = default;
    /** Whether status flag 0, 1 or 2 was raised; the flag is cleared. */
    virtual bool fetchAndClearStateFlag (int which) = 0;
    virtual bool isMidiLearnActive() = 0;
    virtual void setMidiLearnTarget (int parameterIndex) = 0;
    /** The controller mapped to the parameter, or -1. */
    virtual int getMidiControllerFor (int parameterIndex) = 0;
    virtual juce::String getParameterDisplayText (int parameterIndex) = 0;
    virtual float getDefaultValue (int parameterIndex) = 0;
    virtual void acceptAndCloseBrowsers() = 0;
    /** Standalone program only; the plug-in builds ignore it. */
    virtual void setStandaloneWindow (IStandalonePlayHead* window) = 0;
    /** setup receives a new copy (or null) that the caller owns. */
    virtual bool getWindowState (int& x, int& y, juce::XmlElement*& setup) = 0;
    virtual bool setWindowState (int x, int y, const juce::XmlElement* setup) = 0;
    virtual float getCpuLoad() = 0;
    /** (voice slots << 16) | slots in use. */
    virtual int32_t getNumActiveVoices() = 0;
    virtual juce::String getPreference (const juce::String& key) = 0;
    virtual void setPreference (const juce::String& key, const juce::var& value) = 0;
    virtual juce::ChangeBroadcaster* getStateBroadcaster() = 0;
    virtual juce::ChangeBroadcaster* getMidiLearnBroadcaster() = 0;
};

/** Value texts of enumerated and described parameters. */
class IParameterValueDescriber
{
public:
    virtual ~IParameterValueDescriber() = default;
    virtual int getNumSteps (int index) = 0;
    virtual juce::String& describeValue (juce::String& out, int index, int value) = 0;
    virtual juce::String& describeFloatValue (juce::String& out, int index, float value) = 0;
    virtual juce::String& describeShortValue (juce::String& out, int index, int value) = 0;
};

class IProgramUpgrader
{
public:
    virtual ~IProgramUpgrader() = default;
    /** Rewrites an older program's "Parameters" in place; false when it has none. */
    virtual bool upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion) = 0;
};

class IOptionsMenuExtender
{
public:
    virtual ~IOptionsMenuExtender() = default;
    virtual int getNumItems() = 0;
    /** The caller zeroes text and commandId first; commandId 0 is a separator. */
    virtual bool getItem (int itemIndex, int& commandId, char text[32]) = 0;
};

class IPresetFileHandler
{
public:
    virtual ~IPresetFileHandler() = default;
    virtual bool loadPreset (const juce::String& aliasedPath, bool takeProgramChangeList) = 0;
    virtual bool loadPartset (int partsetKind, const juce::String& aliasedPath) = 0;
    virtual juce::String readPresetXml (const juce::String& aliasedPath) = 0;
    virtual bool savePreset (const juce::String& aliasedPath, juce::String& programXml, const juce::String& name,
                             const juce::String& author, const juce::String& tags, const juce::String& notes) = 0;
    virtual juce::String getCurrentProgramXml() = 0;
    virtual bool initialiseProgram() = 0;
    virtual bool setDefaultPreset (const juce::String& aliasedPath) = 0;
    virtual void closeBrowsers (int which, bool accepted) = 0;
};

class IProcessBaseAccess
{
public:
    virtual ~IProcessBaseAccess() = default;
    virtual ProcessBase* getProcessBase() = 0;
};

class IQueryPreset
{
public:
    virtual ~IQueryPreset() = default;
    virtual juce::String getPresetPath() = 0;
    virtual juce::String getProgramName() = 0;
    virtual bool isModified() = 0;
    /** True while the A/B compare shows the stored program. */
    virtual bool isComparing() { return false; }
};

class IUndoHandler
{
public:
    virtual ~IUndoHandler() = default;
    virtual void recordChange (const ParameterChangeSet& changes, bool coalesce) = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
};

class ITransport
{
public:
    virtual ~ITransport() = default;
    virtual bool isRunning() = 0;
    virtual bool isFollowingHost() = 0;
    virtual bool isInternalClockRunning() = 0;
    virtual void setInternalClockRunning (bool running) = 0;
    virtual bool isHostRecording() = 0;
    virtual void setIgnoreHostTransport (bool ignore) = 0;
    virtual float getTempo() = 0;
    virtual void setTempo (float beatsPerMinute) = 0;
};

class IGetModule
{
public:
    virtual ~IGetModule() = default;
    /** Chain ids 3 to 9, module ids 0 to 255; null otherwise or when the slot is empty. */
    virtual Module* getModule (int chainId, int moduleId) = 0;
    virtual const void* queryModule (int chainId, int moduleId) = 0;
};

/** Told by the controller map when ties are made or removed. */
class IMidiMappingCallback
{
public:
    virtual ~IMidiMappingCallback() = default;
    /** source is 0 for every tie the controller map makes. */
    virtual void mappingAdded (int source, int controller, int parameterIndex) = 0;
    virtual void mappingRemoved (int parameterIndex) = 0;
};

class IParameterLinker
{
public:
    virtual ~IParameterLinker() = default;
    virtual void linkGroup (int group) = 0;
    virtual void unlinkGroup (int group) = 0;
};

/** The current program's modified flag (kept by the preset store). Any thread. */
class IProgramModifiedFlag
{
public:
    virtual ~IProgramModifiedFlag() = default;
    virtual bool isProgramModified() const = 0;
    virtual void setProgramModified (bool modified) = 0;
};
