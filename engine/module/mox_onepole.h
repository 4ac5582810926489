#pragma once
/*  OnePoleGroups: the recurrence y = (x - y) c + y + guard over runs of samples, with 0 < c <= 1,
    computed eight samples at a time as y = b y + u with b = 1 - c and u = c x + guard:

        y[n+k] = y[n] + (v[k] - a[k] y[n]),  v[k] = sum of b^(k-1-j) u[n+j] over j < k,
        a[k] = 1 - b^k, taken from c (c (1 + b + ... + b^(k-1))) so that it stays exact when b^k
        is close to 1 and a constant input is followed without offset.

    The state carried from one group to the next depends on the group's start through a single
    multiply, subtraction and add, so a run costs a fraction of the per-sample recurrence, whose
    values it follows within rounding. A group left unfinished at the end of a run is finished by
    the next run, so the values do not depend on how the samples are split into runs; restart()
    begins a new group (after a change of coefficient, or a gap in the stream).
*/

class OnePoleGroups
{
public:
    static constexpr int kGroup = 8;

    /** Takes the coefficient and the constant added per step. False when c is outside (0, 1] or
        too small to move y: the caller then runs the plain recurrence. */
    bool set (float c, float guard) noexcept;

    /** The next run begins a new group. */
    void restart() noexcept { phase = 0; }

    /** n steps toward the inputs x (read with stride 1) from y, the last output; writes the
        outputs to dst and returns the last one. A constant input that y already holds is a fill
        of the same values. */
    float run (const float* x, float* dst, int n, float y) noexcept;

private:
    /** run() without its shortcut for an input that the state already holds. */
    float advance (const float* x, float* dst, int n, float y) noexcept;

    float coefficient = 0.0f;
    float guard = 0.0f;
    float constants[8] {};    // b, b^2, b^4, a[8], a[1] to a[4]
    float groupStart = 0.0f;  // y before the group in progress
    float pending[kGroup] {}; // u of the samples of that group already written
    int phase = 0;            // how many samples of that group are written
};
