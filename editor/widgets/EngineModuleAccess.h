#pragma once
// How display widgets reach a module of the engine graph that the core runs. The pointer is
// asked for again on every read instead of being kept: the core only hands out modules of the
// graph it runs now, and a slot without a module gives null, which the widgets show as silence.

#include "core/CoreInterfaces.h"
#include "editor/toolkit/WidgetContext.h"

namespace EngineModuleAccess
{
/** The module's shared record (Module::query), or null when the core gives no module access or
    the slot is empty. Message thread; a table lookup, no allocation. */
inline const void* query (const WidgetContext& context, int chainId, int moduleId)
{
    // The core implements both interfaces; a fake core in a test may implement only one.
    if (auto* modules = dynamic_cast<IGetModule*> (context.stateValues))
        return modules->queryModule (chainId, moduleId);
    return nullptr;
}
} // namespace EngineModuleAccess
