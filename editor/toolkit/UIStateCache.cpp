/*
 * Mirrors the model's program name, exposed values and closed states, and reports differences.
 * initialise must come first: it stores the interfaces and sizes the lists that refresh later
 * walks. For each difference refresh updates its own copy before telling the bound widgets and
 * then the editor, so a listener that reads back through the cache gets the new value. The
 * interfaces are plain pointers that the cache doesn't own, and each may be null.
 */
#include "editor/toolkit/UIStateCache.h"

#include "core/ParameterManager.h"
#include "editor/toolkit/IEditorParameterListener.h"
#include "editor/toolkit/IProgramNameDisplay.h"
#include "editor/toolkit/ParameterWidgetBindings.h"
#include "editor/toolkit/Widget.h"
#include "editor/toolkit/WidgetManager.h"

#include <cmath>

UIStateCache::UIStateCache() = default;
UIStateCache::~UIStateCache() = default;

void UIStateCache::initialise (IEditorParameterListener* e, ParameterWidgetBindings* b, WidgetManager* w,
                               IGetParameterValue* m, IQueryPreset* p)
{
    editor = e;
    bindings = b;
    widgets = w;
    model = m;
    presets = p;

    if (presets != nullptr)
        programName = presets->getProgramName();
    showProgramName();

    exposedCount = model != nullptr ? model->getNumExposedParameters() : 0;
    closedCount = model != nullptr ? model->getNumClosedParameters() : 0;
    // Closed parameters are numbered right after the exposed ones: with 100 exposed, index 100 is
    // the first closed one and sits in states[0].
    firstClosedIndex = exposedCount;

    // Reading the starting values notifies nobody; only the program name is shown during
    // initialise.
    values.assign ((size_t) exposedCount, 0.0f);
    for (int i = 0; i < exposedCount; ++i)
        values[(size_t) i] = model->getParameterValue (i);

    states.clear();
    // Each state returned by the model belongs to the cache from here on. A null one keeps its
    // slot, so that positions still match indices.
    for (int i = 0; i < closedCount; ++i)
        states.emplace_back (model->getClosedParameterState (firstClosedIndex + i));
}

void UIStateCache::showProgramName()
{
    if (widgets != nullptr)
        if (auto* display = dynamic_cast<IProgramNameDisplay*> (widgets->findWidget (kProgramNameWidget)))
            display->setName (programName);
}

void UIStateCache::refresh()
{
    if (model == nullptr)
        return;

    if (presets != nullptr)
    {
        const auto name = presets->getProgramName();
        if (name != programName)
        {
            programName = name;
            showProgramName();
        }
    }

    for (int i = 0; i < exposedCount; ++i)
    {
        const float v = model->getParameterValue (i);
        // The cached value stays as it was on a skip. Starting at 0 and rising by 4e-7 per call, a
        // value is skipped at 4e-7 and 8e-7 and passed on at 1.2e-6.
        if (std::abs (v - values[(size_t) i]) < kThreshold)
            continue;

        values[(size_t) i] = v;
        if (bindings != nullptr)
            bindings->notifyValueChanged (i, v);
        if (editor != nullptr)
            editor->parameterChanged (i, v);
    }

    for (int i = 0; i < closedCount; ++i)
    {
        const int index = firstClosedIndex + i;
        // The model hands out a new object each time; the unique_ptr deletes it unless it is moved
        // into the cache below.
        std::unique_ptr<ClosedParameterInternal> now (model->getClosedParameterState (index));
        if (now == nullptr)
            continue;

        auto& cached = states[(size_t) i];
        if (cached != nullptr && cached->equals (*now))
            continue;

        // Assigning in place keeps the cached object's address, so a pointer obtained from
        // peekClosedParameterState stays valid across a refresh.
        if (cached != nullptr)
            cached->assign (*now);
        else
            cached = std::move (now);

        // now may have been moved from, so only cached is used from here on.
        if (bindings != nullptr)
            bindings->notifyStateChanged (index, *cached);
        if (editor != nullptr)
            editor->parameterStateChanged (index, *cached);
    }
}

// The counts and names below are asked of the model directly, while values and states come from
// the cache and are bounded by the counts taken in initialise.
int UIStateCache::getNumParameters() { return model != nullptr ? model->getNumParameters() : 0; }
int UIStateCache::getNumExposedParameters() { return model != nullptr ? model->getNumExposedParameters() : 0; }
int UIStateCache::getNumClosedParameters() { return model != nullptr ? model->getNumClosedParameters() : 0; }

juce::String UIStateCache::getParameterName (int index)
{
    return model != nullptr ? model->getParameterName (index) : juce::String();
}

int UIStateCache::findParameter (int key1, int key2) { return model != nullptr ? model->findParameter (key1, key2) : -1; }

float UIStateCache::getParameterValue (int index)
{
    return index >= 0 && index < exposedCount ? values[(size_t) index] : 0.0f;
}

ClosedParameterInternal* UIStateCache::cachedState (int index) const
{
    // Indices of exposed parameters turn negative here and yield null, as do those past the last
    // closed one.
    const int i = index - firstClosedIndex;
    return i >= 0 && i < closedCount ? states[(size_t) i].get() : nullptr;
}

ClosedParameterInternal* UIStateCache::getClosedParameterState (int index)
{
    auto* s = cachedState (index);
    return s != nullptr ? s->clone() : nullptr;
}

const ClosedParameterInternal* UIStateCache::peekClosedParameterState (int index, int, int)
{
    // The cache keeps ownership. The contents change with a later refresh, and the next initialise
    // deletes the object.
    return cachedState (index);
}
