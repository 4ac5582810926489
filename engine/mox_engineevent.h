#pragma once
// The timed message that carries every change into the engine.

#include <cstdint>

/** Event type codes. Codes below 40 belong to the engine; 10000 and up to product modules. */
struct EngineEventType
{
    enum : int32_t
    {
        Connect = 1,
        SetChainOn = 2,
        RebuildOrder = 3,
        SetVoicesPerNote = 4,
        VoiceOn = 5,
        SetEndsVoice = 8,
        Gate = 9,
        SetAttack = 10,
        SetDecay = 11,
        SetSustain = 12,
        SetRelease = 13,
        SetValue = 14,
        SetUnusedInt15 = 15,
        SetRiseTime = 16,
        SetFallTime = 17,
        SetFilterType = 18,
        SetSyncNumerator = 19,
        SetSyncDenominator = 20,
        SelectTuner = 21,
        SetLfoShape = 22,
        SetVoiceLimit = 23,
        SetUpperBound = 24,
        SetLowerBound = 25,
        SetCompareOp = 26,
        SetSmoothing = 27,
        SetRateMode = 28,
        SetSyncMode = 29,
        SetJump = 30,
        ClearOutputs = 31,
        SetOscMode = 32,
        SetSilenceDetect = 33,
        SetDumpMode = 34,
        SetRetrigger = 35,
        SetLegato = 36
    };
};

/** Chain selectors and ids. */
enum ChainId : int32_t
{
    kChainNone = 0,
    kChainVoiceKey = 1,   // voices of a key, within a voice index range
    kChainAllVoices = 2,  // every voice chain (as a source: the destination's own voice chain)
    kChainMain = 3,
    kChainOutput = 4,
    kChainFirstVoice = 5,
    kChainLastVoice = 9
};

constexpr int kNumVoiceChains = 5;

inline bool isVoiceChainId (int chainId) noexcept { return chainId >= kChainFirstVoice && chainId <= kChainLastVoice; }

/** Thirteen 32-bit fields, copied by value. */
struct EngineEvent
{
    int32_t time = 0;
    int32_t moduleId = 0;
    int32_t chainId = 0;
    int32_t type = 0;
    int32_t voiceKey = 0;
    int32_t voiceFrom = 0;
    int32_t voiceTo = 0;
    float floatValue = 0.0f;
    int32_t intValue = 0;
    int32_t sourceChainId = 0;
    int32_t sourceModuleId = 0;
    int32_t sourceOutput = 0;
    int32_t destInput = 0;
};

static_assert (sizeof (EngineEvent) == 52, "EngineEvent is thirteen 32-bit fields");
