// What loads the built plug-in as a host does, for the host tests, the host benches, the render
// tool and the Windows test host: the library and its entry point, the plain host callback,
// the dispatcher with text, the state chunk, the factory bank and a home of the host's own.

#pragma once

#include "Chunk.h"
#include "Dispatch.h"
#include "FactoryBank.h"
#include "PluginLibrary.h"
#include "TemporaryHome.h"
