/*
 * Holds one pooled buffer per output from init() to release(). The destructor returns them through
 * engine, so the engine must outlive the table.
 */
#include "engine/flow/mox_outputmanager.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

OutputManager::~OutputManager() { release(); }

bool OutputManager::init (int id, int n, AudioStream* e)
{
    // Comes before engine changes, so old buffers return to the pool they came from.
    release();
    moduleId = id;
    engine = e;
    entries.assign ((size_t) n, ModuleOutput {});
    count = n;
    for (int i = 0; i < n; ++i)
    {
        auto* record = engine->acquireBuffer (moduleId, i);
        // Records taken so far stay in the table for release() to return.
        if (record == nullptr)
            return false;
        entries[(size_t) i].record = record;
        entries[(size_t) i].buffer = record->data;
        entries[(size_t) i].markZero();
    }
    return true;
}

void OutputManager::release() noexcept
{
    if (engine != nullptr)
        for (auto& o : entries)
            if (o.record != nullptr)
                engine->releaseBuffer (o.record);
    // Module's destructor releases first; the emptied table gives this class's destructor nothing
    // to return twice.
    entries.clear();
    count = 0;
}

void OutputManager::clearAll() noexcept
{
    for (auto& o : entries)
    {
        if (o.buffer != nullptr)
            mox::blockFill (o.buffer, 0.0f, mox::kBlockSize);
        o.lastValue = 0.0f;
    }
}

void OutputManager::skipAll() noexcept
{
    for (auto& o : entries)
        if (o.cursor != nullptr)
            o.skip();
}
