/*
 * Joins a PresetStore to a real parameter model, undo history and library, so tests can load and
 * edit programs without a running plugin. PresetTestCore implements the notifier interfaces and
 * hands itself to the store. Values written by the store or by a test go into the model, which
 * reports each change back, and there the modified flag is decided. The upgrader and the extras
 * are inert doubles that leave programs as they are.
 */
#pragma once
// A small stand-in for the core around a PresetStore: the product's 167 parameters in a
// ParameterManager, writes through the model, the modified flag set like the core sets it.

#include "core/ParameterManager.h"
#include "core/PresetStore.h"
#include "core/UndoHistory.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcess.h"
#include "processor/PresetMeta.h"

#include <vector>

// Leaves the program unchanged and records the requested versions in call order. Success needs a
// non-null program with a Parameters child, so a program without one counts as a failed upgrade.
struct RecordingUpgrader final : public IProgramUpgrader
{
    bool upgradeProgram (juce::XmlElement* program, int fromVersion, int toVersion) override
    {
        calls.push_back ({ fromVersion, toVersion });
        return program != nullptr && program->getChildByName ("Parameters") != nullptr;
    }
    std::vector<std::pair<int, int>> calls;
};

struct NoExtras final : public IPresetMeta
{
    void writeProgramExtras (juce::XmlElement&) override {}
    void readProgramExtras (juce::XmlElement&) override {}
    void resetProgramExtras() override {}
};

class PresetTestCore final : public IParameterChangeNotifier,
                             public IStateChangeNotifier,
                             public IGetParameterValue,
                             public IExposedParameterChangedCoreNotifier
{
public:
    // The parameters are declared before the store is attached to them. An empty bank means no
    // factory programs.
    explicit PresetTestCore (const juce::String& factoryBank = {})
    {
        PluginProcess::declareParameterRecords (parameters);
        parameters.setChangeNotifier (this);
        undo.setTargets (this, &store, &parameters);
        upgradeWrapper.setUpgrader (&upgrader);
        store.attach (factoryBank, &library, &parameters, this, this, &upgradeWrapper, this, &extras,
                      &pendingMessage, &undo);
        // Sets the version that loaded programs are measured against: one marked 3 is refused as
        // newer.
        store.setProgramVersion (2);
    }

    //== IParameterChangeNotifier
    void setParameterNotifyingHost (int index, float value) override { parameters.setNormalised (0, index, value); }
    void beginParameterChangeGesture (int) override {}
    void endParameterChangeGesture (int) override {}
    void setParameter (int index, float value) override { parameters.setNormalised (0, index, value); }
    // Ignored, so closed parameter states sent through this notifier don't reach the model.
    void setClosedParameterState (int, const ClosedParameterInternal*, int) override {}

    //== IStateChangeNotifier
    void stateChanged() override { ++stateChanges; }

    //== IGetParameterValue
    int getNumParameters() override { return parameters.getNumTotal(); }
    int getNumExposedParameters() override { return parameters.getNumExposed(); }
    int getNumClosedParameters() override { return parameters.getNumClosed(); }
    juce::String getParameterName (int index) override { return parameters.getName (index); }
    int findParameter (int k1, int k2) override { return parameters.findParameter (k1, k2); }
    float getParameterValue (int index) override { return parameters.getNormalised (index); }
    ClosedParameterInternal* getClosedParameterState (int index) override { return parameters.getClosedState (index); }
    const ClosedParameterInternal* peekClosedParameterState (int i, int a, int b) override
    {
        return parameters.peekClosedState (i, a, b);
    }

    //== IExposedParameterChangedCoreNotifier: the core's modified rule
    void exposedParameterChanged (int, int index, float, float normalised) override
    {
        // Differences under 1.0e-6 count as rounding. With 0.2 stored, an edit to 0.9 sets the
        // flag. Moving back to 0.2 doesn't clear it here, because this callback only ever sets it.
        if (std::abs (normalised - parameters.getStoredValue (index)) >= 1.0e-6f)
            store.setModified();
    }

    /** An edit as the editor makes it. */
    void edit (int index, float value) { parameters.setNormalised (0, index, value); }

    ParameterManager parameters;
    UndoHistory undo;
    RecordingUpgrader upgrader;
    ProgramUpgradeWrapper upgradeWrapper;
    NoExtras extras;
    PresetLibrary library;
    // The store receives its address in attach, so tests read the store's messages from here.
    juce::String pendingMessage;
    int stateChanges = 0;
    // Declared last and therefore destroyed first, while the objects whose addresses it was given
    // still exist.
    PresetStore store;
};
