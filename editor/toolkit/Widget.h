#pragma once
// Base of every control of the editor: a component that knows its widget id, the parameters it
// shows, the editor's services and the core's interfaces, and that records what one user
// gesture changed so that the gesture becomes one undo step. Widgets are created, placed and
// found through the editor's WidgetManager; they live as child components of their parent
// widget and are deleted with it. Message thread only.

#include "core/ParameterChangeSet.h"
#include "editor/toolkit/WidgetContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class ClosedParameterInternal;

class Widget : public juce::Component
{
public:
    /** A widget id that is never registered: the widget is placed and shown but can't be found. */
    static constexpr int kAnonymousId = -1;

    /** The bitmap fonts widgets draw with unless told otherwise. */
    static constexpr int kDefaultRegularFont = 10011;
    static constexpr int kDefaultCaptionFont = 10012;

    Widget();
    /** Deletes every child component (last first): a widget owns its children. */
    ~Widget() override;

    //==============================================================================
    /** A bound parameter changed in the model. Value widgets ignore all but their primary one. */
    virtual void parameterValueChanged (int parameterIndex, float normalisedValue);
    /** A bound closed parameter changed in the model. */
    virtual void parameterStateChanged (int parameterIndex, const ClosedParameterInternal& state);
    /** Called once as the last step of creation: read the model, register parameters for undo. */
    virtual void initialiseFromModel();
    /** Called by the editor's timer (widgets that want it) and by Refresh events; repaints. */
    virtual void poll();
    /** Hooks at the start and the end of an edit gesture on the parameter. */
    virtual void gestureStarted (int parameterIndex);
    virtual void gestureEnded (int parameterIndex);

    //==============================================================================
    int getWidgetId() const noexcept { return widgetId; }
    void setWidgetId (int id) noexcept { widgetId = id; }

    /** The first bound parameter; 0 when the widget was created without parameters. */
    int getPrimaryParameter() const noexcept { return primaryParameter; }
    void setPrimaryParameter (int index) noexcept { primaryParameter = index; }
    /** The 2nd to 16th bound parameters, in creation order. */
    const std::vector<int>& getFurtherParameters() const noexcept { return furtherParameters; }
    void addParameter (int index) { furtherParameters.push_back (index); }

    const WidgetContext& getContext() const noexcept { return context; }
    void setContext (const WidgetContext& c) noexcept { context = c; }

    /** When true, the manager ignores the requested size and applies the fixed one. */
    bool hasFixedSize() const noexcept { return fixedSize; }
    int getFixedWidth() const noexcept { return fixedWidth; }
    int getFixedHeight() const noexcept { return fixedHeight; }

    /** When true at creation, the editor's timer polls the widget. */
    bool wantsPoll() const noexcept { return pollWanted; }

    void setFontImages (int regularFontImage, int captionFontImage) noexcept;
    int getRegularFont() const noexcept { return regularFont; }
    int getCaptionFont() const noexcept { return captionFont; }

    /** What the current gesture changed. */
    ParameterChangeSet& getChangeSet() noexcept { return changes; }
    const ParameterChangeSet& getChangeSet() const noexcept { return changes; }

protected:
    void setFixedSize (int width, int height) noexcept;
    void setWantsPoll (bool shouldPoll) noexcept { pollWanted = shouldPoll; }

    //==============================================================================
    // The edit gesture of value controls, through the core's interfaces.

    /** Registers the parameter in the change set, which takes this widget's id as its source. */
    void registerForUndo (int parameterIndex);

    /** Mouse down: records currentValue of the primary parameter as the gesture's start, names
        the parameter as the MIDI-learn target and opens the host gesture. */
    void beginEditGesture (float currentValue);

    /** Sets the primary parameter to its default at once (ctrl- or alt-click); returns it. */
    float resetToDefault();

    /** A new value during the gesture: to the core (telling the host) and into the change set. */
    void setEditValue (float value);

    /** Mouse up: closes the host gesture and hands the change set to the undo history, which
        makes a step of it only when a value moved by 1e-6 or more. coalesce merges quick repeats
        of this widget (wheel steps) into one step. */
    void endEditGesture (float finalValue, bool coalesce = false);

private:
    friend class WidgetManager;

    int widgetId = 0;
    int primaryParameter = 0;
    std::vector<int> furtherParameters;
    WidgetContext context;
    bool fixedSize = false;
    int fixedWidth = 0, fixedHeight = 0;
    bool pollWanted = false;
    int regularFont = kDefaultRegularFont, captionFont = kDefaultCaptionFont;
    ParameterChangeSet changes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Widget)
};
