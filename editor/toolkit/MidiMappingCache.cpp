/*
 * Holds one controller number per parameter as a baseline and posts a redraw only where the core's
 * present number differs, so initialise has to run before refresh can find anything.
 */
#include "editor/toolkit/MidiMappingCache.h"

#include "core/CoreInterfaces.h"
#include "editor/toolkit/IEventQueueAccessor.h"
#include "editor/toolkit/UIEventQueue.h"

void MidiMappingCache::initialise (IEventQueueAccessor* e, IGetParameterValue* model, IGetStateValue* s)
{
    editor = e;
    state = s;
    const int count = model != nullptr ? model->getNumExposedParameters() : 0;
    // Without a model the list is empty, and getController then answers -1 for every index.
    controllers.assign ((size_t) count, -1);
    if (state != nullptr)
        for (int i = 0; i < count; ++i)
            controllers[(size_t) i] = state->getMidiControllerFor (i);
}

void MidiMappingCache::refresh()
{
    if (state == nullptr)
        return;

    auto* queue = editor != nullptr ? editor->getEventQueue() : nullptr;
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        const int c = state->getMidiControllerFor ((int) i);
        if (c == controllers[i])
            continue;
        // Stored even when there is no queue, so a later refresh does not post this change again.
        controllers[i] = c;
        if (queue != nullptr)
            queue->post (UIEvent::refreshParameter ((int32_t) i));
    }
}

int MidiMappingCache::getController (int parameterIndex) const
{
    return parameterIndex >= 0 && parameterIndex < (int) controllers.size() ? controllers[(size_t) parameterIndex] : -1;
}
