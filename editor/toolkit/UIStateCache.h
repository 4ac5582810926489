#pragma once
// The editor's view of the model. Change messages of the core carry no content: on each one the
// cache compares the program name and every parameter with what it saw last and tells the
// widgets bound to what really changed, then the editor. A value counts as changed when it moved
// by 1e-6 or more since the value last passed on; smaller steps add up until they get there.
// Message thread only.

#include "core/CoreInterfaces.h"

#include <memory>
#include <vector>

class IEditorParameterListener;
class ParameterWidgetBindings;
class WidgetManager;

class UIStateCache final : public IGetParameterValue
{
public:
    /** The widget id of the program-name display. */
    static constexpr int kProgramNameWidget = 100003;
    /** The smallest change passed on. */
    static constexpr float kThreshold = 1.0e-6f;

    UIStateCache();
    ~UIStateCache() override;

    /** Reads the model once: name, counts, every value and closed state. The counts stay fixed. */
    void initialise (IEditorParameterListener* editor, ParameterWidgetBindings* bindings, WidgetManager* widgets,
                     IGetParameterValue* model, IQueryPreset* presets);

    /** Passes on what changed since the last call: the name to its widget, then each moved value
        and changed state to its widgets and then to the editor, in ascending index order. */
    void refresh();

    /** Hands the cached name to the program-name widget again. */
    void showProgramName();

    juce::String getProgramName() const { return programName; }

    //==============================================================================
    // The model as the editor last saw it.
    int getNumParameters() override;
    int getNumExposedParameters() override;
    int getNumClosedParameters() override;
    juce::String getParameterName (int index) override;
    int findParameter (int key1, int key2) override;
    /** The cached value; 0 outside the exposed parameters. */
    float getParameterValue (int index) override;
    /** A new copy of the cached state (null outside the closed parameters); the caller owns it. */
    ClosedParameterInternal* getClosedParameterState (int index) override;
    /** The cached state object itself. */
    const ClosedParameterInternal* peekClosedParameterState (int index, int probe1, int probe2) override;

private:
    ClosedParameterInternal* cachedState (int index) const;

    IEditorParameterListener* editor = nullptr;
    ParameterWidgetBindings* bindings = nullptr;
    WidgetManager* widgets = nullptr;
    IGetParameterValue* model = nullptr;
    IQueryPreset* presets = nullptr;

    juce::String programName;
    int exposedCount = 0, closedCount = 0, firstClosedIndex = 0;
    std::vector<float> values;
    std::vector<std::unique_ptr<ClosedParameterInternal>> states;

    JUCE_DECLARE_NON_COPYABLE (UIStateCache)
};
