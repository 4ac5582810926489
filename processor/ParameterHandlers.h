#pragma once
// The tables the parameter handlers read. The handlers themselves are members of
// PluginProcess (ParameterHandlers.cpp): each turns one process value into engine events.

/** One row of the tracking speed: history lengths of the pitch guess and of every
    note-ratio module, and the latency in analysis blocks. */
struct TrackSpeedRow
{
    int detectorHistory;
    int noteHistory;
    int latencyBlocks;
};

constexpr int kNumTrackSpeedRows = 32;
extern const TrackSpeedRow TrackSpeedTable[kNumTrackSpeedRows];

/** Samples of one analysis block at 44.1 kHz, per millisecond (4096 / 44.1). */
constexpr float kTrackingBlockValue = 92.87982f;

/** A modulation depth at or below this magnitude leaves its path unlinked. */
constexpr float kModDepthThreshold = 4.0e-5f;
