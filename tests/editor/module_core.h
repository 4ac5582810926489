#pragma once
// A fake core that also hands out engine module records, as the real core does through
// IGetModule: level records for the output chain's meters and the pitch guess's estimate.
// A slot can be emptied to stand for a graph without that module.

#include "engine/module/mox_ug_meter.h"
#include "tests/editor/recording_core.h"

#include <atomic>
#include <map>
#include <utility>

class ModuleCore : public RecordingCore, public IGetModule
{
public:
    LevelRecord meters[4]; // module ids 9 to 12 of chain 4
    std::atomic<float> estimate { 0.0f }; // module 19 of chain 3, as the pitch guess holds it
    bool pitchGuessPresent = true;
    float cpuLoad = 0.0f;
    int32_t voiceStats = 0;

    LevelRecord& meter (int moduleId) { return meters[moduleId - 9]; }

    Module* getModule (int, int) override { return nullptr; }
    const void* queryModule (int chainId, int moduleId) override
    {
        if (chainId == 4 && moduleId >= 9 && moduleId <= 12)
            return &meters[moduleId - 9];
        if (chainId == 3 && moduleId == 19 && pitchGuessPresent)
            return &estimate;
        return nullptr;
    }
    float getCpuLoad() override { return cpuLoad; }
    int32_t getNumActiveVoices() override { return voiceStats; }
};
