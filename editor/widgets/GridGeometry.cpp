/*
 * Converts between parameter values, item indices and pixel positions with pure functions that
 * keep no state.
 */
#include "editor/widgets/GridGeometry.h"

#include "processor/ValueTexts.h"

#include <algorithm>
#include <cmath>

namespace GridGeometry
{
int itemIndex (int numSteps, float normalisedValue) noexcept
{
    if (numSteps < 1 || ! std::isfinite (normalisedValue))
        return 0;
    // With 4 steps, 0.6 gives 2, while 1.0 gives 4 and needs the clamp to 3.
    const int i = (int) ((float) numSteps * normalisedValue);
    return std::clamp (i, 0, numSteps - 1);
}

int snapStepsPerBar (int timeSnapItem) noexcept { return snapUnitsPerBar (timeSnapItem); }

float snappedSyncPosition (float syncTime, int stepsPerBar) noexcept
{
    // With 4 steps per bar, 0.3 becomes floor(2.4 + 0.5) / 8 = 0.25.
    const double halfSteps = 2.0 * (double) std::max (1, stepsPerBar);
    return (float) (std::floor ((double) syncTime * halfSteps + 0.5) / halfSteps);
}

int tapLeft (float x, int fieldWidth) noexcept { return (int) (x * (float) (fieldWidth - kTapSize)); }

int tapTop (float y, int fieldHeight) noexcept
{
    const float span = (float) (fieldHeight - kTapSize);
    return (int) (span - y * span);
}

// Infinity also becomes 0, not 1, because the finite test precedes the clamp.
float clampUnit (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }
} // namespace GridGeometry
