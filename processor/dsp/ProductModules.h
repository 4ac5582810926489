#pragma once
// Type ids and event codes of the product's engine modules.

#include <cstdint>

class AudioStream;

struct ProductModuleType
{
    enum : int
    {
        ShiftModule = 53456,
        BalanceModule = 53457,
        StereoSatFilter = 53458,
        PitchGuess = 53459,
        NoteRatio = 53460,
        SyncTimeQuantizer = 53461
    };
};

/** The product's engine event codes (the engine's own codes stay below 40). */
struct ProductEventType
{
    enum : int32_t
    {
        SetShiftMode = 10002,
        SetKey = 10003,
        SetScale = 10004,
        SetInterval = 10005,
        SetHistoryLength = 10006,
        SetGrainSize = 10010,
        SetGrainRange = 10011,
        SetGrainShape = 10012,
        SetSnapLength = 10013,
        SetMonoOutput = 10014,
        SetPitchModOn = 10015,
        SetPitchModDepth = 10016
    };
};

/** Registers the six product module types with the engine. */
void registerProductModules (AudioStream& engine);
