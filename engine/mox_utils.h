#pragma once
// Small numeric and memory helpers shared by the engine and its units.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mox
{
constexpr int kBlockSize = 256;       // largest sub-block, size of every output buffer
constexpr int kMaxModulesPerChain = 256;
constexpr float kDenormalGuard = 1.0e-8f;

/** The highest sample rate the engine is made for, in Hz. Its units size their delay lines by the
    rate (the effect's about 330 MB per MHz): a higher rate is refused, not allocated for. */
constexpr double kMaxSampleRate = 384000.0;

/** The lowest sample rate the engine is made for, in Hz: the lowest of the standard device rates.
    Below it the units lose what they are sized by: the control period (0.4 ms) is under one
    sample below 2500 Hz, a 10 ms grain and the grains' 12 ms alignment search shrink to a handful
    of samples near 1 kHz, and the pitch tracker hears notes only up to half the rate. Under 1 Hz
    the delay lines get no sample at all, and a subnormal rate makes the sample period infinite,
    which fills every output with NaN. */
constexpr double kMinSampleRate = 8000.0;

/** A rate the engine runs at: from kMinSampleRate to kMaxSampleRate (not NaN). */
inline bool isSupportedSampleRate (double rate) noexcept { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

/** Allocates bytes on a 16-byte boundary; nullptr on failure. Not for the audio thread. */
void* alignedAlloc (std::size_t bytes) noexcept;
/** Allocates count floats on a 16-byte boundary; nullptr when their size does not fit the address
    space or the allocation fails. The count is taken in 64 bits, so a size never wraps. */
float* alignedAllocFloats (std::uint64_t count) noexcept;
/** Frees memory from alignedAlloc; nullptr is ignored. */
void alignedFree (void* p) noexcept;

inline void blockCopy (void* dst, const void* src, std::size_t bytes) noexcept { std::memcpy (dst, src, bytes); }

/** Largest magnitude of a sample that enters the engine from outside: +60 dB over full scale,
    far above any real signal and far below where the units' sums and products overflow. */
constexpr float kInputLimit = 1000.0f;

/** Copies count samples from outside, making them safe to keep: NaN and infinities become 0,
    magnitudes above kInputLimit are clamped to it; every other sample is copied unchanged. */
void copyFiniteInput (float* dst, const float* src, int count) noexcept;

inline void blockFill (float* dst, float value, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        dst[i] = value;
}

/** Sample rates count as equal within 4e-5. */
inline bool rateEqual (float a, float b) noexcept { return std::fabs (a - b) <= 4.0e-5f; }
/** A value counts as zero when its magnitude is at most 1e-6. */
inline bool approxZero (float x) noexcept { return std::fabs (x) <= 1.0e-6f; }

/** Keeps a value that feeds back into itself away from denormals. */
inline float undenormal (float x) noexcept { return x + kDenormalGuard; }

/** Clamps into [0, 1]; NaN gives 0. */
inline float clamp01 (float x) noexcept
{
    if (! (x > 0.0f)) return 0.0f;
    if (x >= 1.0f) return 1.0f;
    return x;
}
} // namespace mox
