#pragma once
// The arithmetic of the XY grid, apart from its component: which parameter each axis of a voice
// shows, where a handle sits for a pair of values, and the values a point gives back.

#include "processor/ParameterTable.h"

namespace GridGeometry
{
constexpr int kNumVoices = ::kNumVoices;
constexpr int kTapSize = 20;

/** Item index of an enumerated or on/off value with n values: min(n - 1, int(n x v)). */
int itemIndex (int numSteps, float normalisedValue) noexcept;

/** Snap units per bar of a TimeSnap item: 1/s for its length s (Off counts 2048), exact even
    where 1/s is not an exact float (1/48, 1/24, 1/12). */
int snapStepsPerBar (int timeSnapItem) noexcept;

/** The handle's horizontal value for a SyncTime value S snapped to half a snap unit:
    floor(S x 2n + 0.5) / 2n with n the snap's exact steps per bar. */
float snappedSyncPosition (float syncTime, int stepsPerBar) noexcept;

/** The top-left corner of a handle for axis values x and y (0..1) in a field of the size. */
int tapLeft (float x, int fieldWidth) noexcept;
int tapTop (float y, int fieldHeight) noexcept;

/** Clamps to 0..1; a value that is not a number becomes 0. */
float clampUnit (float v) noexcept;
} // namespace GridGeometry
