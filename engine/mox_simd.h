#pragma once
// Which vector instructions the kernels use. The baseline (SSE2 on x86) always works; a kernel
// with an AVX form, compiled in a file of its own whose name ends in "Avx.cpp" or "_avx.cpp",
// runs it when the processor and the operating system support AVX. Both forms give the same
// results bit for bit: they differ only in how many lanes go through one instruction.

namespace mox
{
/** True when the AVX forms of the kernels run: supported here and not switched off. Cheap
    enough for the audio thread (one relaxed atomic load after the first call). */
bool useAvx() noexcept;

/** Switches the AVX forms off (false) or back on where supported (true). Benches and tests use
    it to compare the forms; the plug-in never calls it. */
void allowAvx (bool allowed) noexcept;

/** Whether this processor and its operating system support AVX at all (false when the
    environment sets TARVO2_NO_AVX=1, so that a host runs the plug-in with the baseline forms). */
bool avxSupported() noexcept;
} // namespace mox
