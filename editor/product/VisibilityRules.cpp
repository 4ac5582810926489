/*
 * Holds a flat list of rules and turns each into one visibility event for the editor, without
 * touching a widget directly. Rules can be added before setTarget has supplied both pointers, but
 * applying them does nothing until then.
 */
#include "editor/product/VisibilityRules.h"

#include "editor/EditorBase.h"

void VisibilityRules::setTarget (EditorBase* e, const UIDisplayState* s) noexcept
{
    editor = e;
    state = s;
}

void VisibilityRules::addRule (const int parameterIndices[4], int widgetId, Predicate predicate, bool expected)
{
    // The bound is tested first, so four real indices with no -1 never cause a read past the
    // array.
    for (int i = 0; i < 4 && parameterIndices[i] != -1; ++i)
        rules.push_back ({ parameterIndices[i], widgetId, expected, predicate });
}

void VisibilityRules::addRule (int parameterIndex, int widgetId, Predicate predicate, bool expected)
{
    const int indices[4] = { parameterIndex, -1, -1, -1 };
    addRule (indices, widgetId, std::move (predicate), expected);
}

void VisibilityRules::apply (const VisibilityRule& rule) const
{
    if (editor != nullptr && state != nullptr && rule.predicate != nullptr)
        editor->postSetVisible (rule.widgetId, rule.predicate (*state) == rule.expected);
}

void VisibilityRules::applyForParameter (int parameterIndex) const
{
    for (const auto& rule : rules)
        if (rule.parameterIndex == parameterIndex)
            apply (rule);
}

void VisibilityRules::applyAll() const
{
    for (const auto& rule : rules)
        apply (rule);
}
