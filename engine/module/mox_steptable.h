#pragma once
/*  Band-limited step (BLEP) and ramp (BLAMP) residual tables for the band-limited oscillator.

    Both tables sample their curve at 64 points per sample over 72 samples; flat index k = 64 r + j
    stands for k / 64 samples after the discontinuity. The ideal step or corner sits at index 256,
    4 samples late, matching the oscillator's 4-sample delay of its naive waveform.

    The step is the running sum of a minimum-phase version of a Blackman-windowed sinc (cutoff
    0.46 cycles per sample, 70 samples long), placed so that its residual integrates to zero: the
    ramp table then returns to zero at its end. Both tables are built once, when the first
    oscillator is created (on the graph-building thread), and never written afterwards.
*/

#include <array>

namespace mox
{
constexpr int kStepRows = 72;
constexpr int kStepSubSteps = 64;
constexpr int kStepLength = kStepRows * kStepSubSteps; // 4608
constexpr int kStepIndex = 256;                         // the ideal step, 4 samples late

struct BlepEntry
{
    float value; // band-limited step minus the ideal step at index 256
    float slope; // B(k + 1) - B(k), the slope of the band-limited step itself
};

/** The band-limited step's residual and slope, 4608 entries. */
using BlepTable = std::array<BlepEntry, kStepLength>;
/** The band-limited corner's residual, 4609 entries. */
using BlampTable = std::array<float, kStepLength + 1>;

struct StepTables
{
    BlepTable blepTable;
    BlampTable blampTable;
    /** The band-limited step B(k) itself, kept for checks. */
    std::array<double, kStepLength> step;
};

/** The shared tables; built on first use, which the oscillator's constructor makes sure of. */
const StepTables& stepTables() noexcept;

/** Adds scale x the interpolated step residual to ring[0] .. ring[71]. Audio thread.
    offset: phase since the jump; increment: phase per sample. */
void addBlep (float* ring, float offset, float increment, float scale) noexcept;

/** Adds scale x increment x the interpolated ramp residual to ring[0] .. ring[71]. Audio thread. */
void addBlamp (float* ring, float offset, float increment, float scale) noexcept;
} // namespace mox
