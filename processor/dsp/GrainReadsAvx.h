#pragma once
// AVX forms of the pitch shifter's line reads and of its mix: eight samples go through one
// instruction, each with the operations of the baseline code in the same order, so the results
// are the same bit for bit. Call them only where mox::useAvx() is true. The interface is plain
// pointers and numbers in aggregates without code of their own: the callers are compiled
// without AVX.

namespace grainavx
{
/** The read positions of n samples from p on at a constant step: index[j] = (int) p, frac[j] =
    (float) (p - index[j]), then p += step, less len where it reaches len. Returns the position
    after the n samples. */
double positions (double p, double step, double len, int n, int* index, float* frac) noexcept;

/** The gains of a fade over a span. The curve at sample j is the raised-cosine table (size + 2
    entries) read with linear interpolation at (float) (c0 + j) x inv; kind 1 gives the curve,
    2 one, 3 one minus the curve, 4 scale x (one minus the curve). */
struct Fade
{
    const float* table;
    int size;
    int kind;
    int c0;
    float inv;
    float scale;
};

/** accL[j] += gain[j] x the Catmull-Rom read of L at index[j] and frac[j] (its neighbours inside
    the line), accR[j] likewise from R, for j < n, the gains from the fade. Returns the last gain
    (n at least 1). */
float addFadedReads (const float* L, const float* R, const int* index, const float* frac, const Fade& fade, float* accL,
                     float* accR, int n) noexcept;

/** The echo line's reads of a run of samples: sample j reads at writePos + j - samplesPerMs x
    delays[j], wrapped below zero. */
struct EchoReads
{
    const float* left;
    const float* right;
    const float* delays;
    float* outL;
    float* outR;
    float writePos;
    float samplesPerMs;
    int lineLength;
    // the old samples from writePos up to here read as zero
    int staleTop;
};

/** Reads eight samples at a time into outL/outR while all eight reads lie inside the line, clear
    of its ends, of the samples the run writes before them and of old samples; returns how many
    were read (a multiple of eight). */
int readEcho (const EchoReads& r, int n) noexcept;

/** A run's mix in the modes without filters, from its grain sums a, echo reads d, guards g and
    feedback fb: l = d + g; the echo mode (echoPlusGrains) gives y = l, echo = l fb + a, the other
    y = a + l, echo = y fb. */
struct EchoMix
{
    float* yL;
    float* yR;
    float* echoL;
    float* echoR;
    const float* aL;
    const float* aR;
    const float* dL;
    const float* dR;
    const float* fb;
    const float* g;
};

/** Mixes eight samples at a time; returns how many were mixed (n rounded down to eight). */
int mixEcho (bool echoPlusGrains, const EchoMix& m, int n) noexcept;
} // namespace grainavx
