#pragma once
// Kernel tests run at every vector level this processor has: the baseline always, AVX where
// supported. ScopedAvx switches the AVX forms off or on for a test and back on at its end.

#include "engine/mox_simd.h"

#include <vector>

namespace testing_support
{
struct ScopedAvx
{
    explicit ScopedAvx (bool on) { mox::allowAvx (on); }
    ~ScopedAvx() { mox::allowAvx (true); }
    ScopedAvx (const ScopedAvx&) = delete;
    ScopedAvx& operator= (const ScopedAvx&) = delete;
};

/** The AVX settings a test runs with: off, then on where the processor supports it. */
inline std::vector<bool> simdSettings()
{
    std::vector<bool> settings { false };
    if (mox::avxSupported())
        settings.push_back (true);
    return settings;
}
} // namespace testing_support
