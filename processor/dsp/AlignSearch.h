#pragma once
// The sums of the pitch shifter's grain alignment search: how well a reference window matches
// the line at many lags. Each lag's sums add its products one tap after the other, from the
// first tap on, in whichever form runs: the AVX form (AlignSearchAvx.cpp, where the processor
// has it) puts more lags through one instruction and gives the same results bit for bit.

namespace align
{
/** The coarse pass's sums for the lags c = 0 .. lags - 1: xy[c] = the sum over j < taps of
    ref[j] x decimated[row[j] + c], from zero; yy[c] = 1e-12 plus the sum of the squares of the
    same samples. The plain form fills squares (count floats, as many as decimated holds) with
    the squares of decimated first. */
void coarseSums (const float* ref, const float* decimated, int count, const int* row, int taps, int lags, float* squares,
                 float* xy, float* yy) noexcept;

/** squares[i] = decimated[i] x decimated[i] for i < count. */
void squaresOf (const float* decimated, int count, float* squares) noexcept;

/** coarseSums for the lags c = 0 .. lags - 1 with squares already filled (the plain form reads
    them; the AVX form squares the samples itself): the same sums, so a search can take its lags
    a share at a time, from decimated + c0, squares + c0, xy + c0 and yy + c0 on. */
void coarseSumsSquared (const float* ref, const float* decimated, const int* row, int taps, int lags, const float* squares,
                        float* xy, float* yy) noexcept;

/** scores[i] = xy[i] / sqrt (yy[i]) for i < count: the coarse pass's scores (scores may be xy). */
void quotients (const float* xy, const float* yy, int count, float* scores) noexcept;

/** The AVX forms, for mox::useAvx() only: each returns how many lags it did, from the first on
    (all of them; none where AVX is not compiled in, and then mox::useAvx() is false). */
int coarseSumsAvx (const float* ref, const float* decimated, const int* row, int taps, int lags, float* xy, float* yy) noexcept;
int quotientsAvx (const float* xy, const float* yy, int count, float* scores) noexcept;

/** The AVX form of the fine pass, which the plain form does a lag at a time: scores[i] for
    i < count, the match of ref with the window at + i, at + i + step, ... (taps samples): the
    sum of the products over the square root of 1e-12 plus the sum of the window's squares,
    both summed from the first tap on. Returns count (0 where AVX is not compiled in). */
int scoresAvx (const float* at, const float* ref, int taps, int step, int count, float* scores) noexcept;
} // namespace align
