#pragma once
// The rules that show one of several widgets sharing a place (voice pages, LFO boxes, bottom
// panels, delay-time or sync-time knobs, rate or sync-rate knobs, linear or diatonic tune knobs)
// as the parameters that choose them change. Each rule names the parameter that re-evaluates
// it, the widget, a predicate over the editor's display state and the predicate result for
// which the widget shows. Rules act through the editor's UI event queue (SetVisible events), so
// the change is seen at the editor's next event pass. Message thread only.

#include "editor/product/UIDisplayState.h"

#include <functional>
#include <vector>

class EditorBase;

/** One entry of VisibilityRules: the widget shows while the predicate returns `expected`. */
struct VisibilityRule
{
    using Predicate = std::function<bool (const UIDisplayState&)>;

    int parameterIndex;
    int widgetId;
    bool expected;
    Predicate predicate;
};

class VisibilityRules
{
public:
    using Predicate = VisibilityRule::Predicate;

    /** Where SetVisible events go and what the predicates read; both outlive the rules. */
    void setTarget (EditorBase* editor, const UIDisplayState* state) noexcept;

    /** One rule per listed parameter, in list order; the list ends at the first -1 or after four. */
    void addRule (const int parameterIndices[4], int widgetId, Predicate predicate, bool expected);
    /** The same for a single parameter. */
    void addRule (int parameterIndex, int widgetId, Predicate predicate, bool expected);

    /** Posts SetVisible (predicate == expected) for every rule of the parameter, in list order. */
    void applyForParameter (int parameterIndex) const;
    /** The same for every rule. */
    void applyAll() const;

    void clear() { rules.clear(); }
    const std::vector<VisibilityRule>& getRules() const noexcept { return rules; }

private:
    void apply (const VisibilityRule& rule) const;

    EditorBase* editor = nullptr;
    const UIDisplayState* state = nullptr;
    std::vector<VisibilityRule> rules;
};
