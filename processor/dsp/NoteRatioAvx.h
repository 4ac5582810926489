#pragma once
// The AVX form of NoteRatio's hold: eight tracked-note samples per instruction. Call only when
// mox::useAvx() is true; plain pointers, so callers need no AVX.

namespace dsp
{
/** Writes held over the leading whole groups of eight samples of x[0 .. n) that leave it as it is
    (each sample not above zero, NaN included, or equal to last, the note held now); returns how
    many samples it wrote, a multiple of eight. */
int noteHoldAvx (const float* x, float* dst, int n, float last, float held) noexcept;
} // namespace dsp
