/*
 * Works out, for each of the twelve pitch classes, how far to transpose it to reach a chosen
 * interval within a key and scale. A key or scale change rebuilds the scale's notes first and then
 * the interval table, which is derived from them; an interval change needs only the table. Lookups
 * just read the finished table.
 */
#include "processor/dsp/DiatonicScale.h"

namespace dsp
{
// Each row's steps add up to 12, so buildDegrees() ends on the key again at index 7.
const ScaleRow ScaleTable[kNumScales] = {
    { "Major",          { 2, 2, 1, 2, 2, 2, 1 } },
    { "Dorian",         { 2, 1, 2, 2, 2, 1, 2 } },
    { "Phrygian",       { 1, 2, 2, 2, 1, 2, 2 } },
    { "Lydian",         { 2, 2, 2, 1, 2, 2, 1 } },
    { "Mixolydian",     { 2, 2, 1, 2, 2, 1, 2 } },
    { "Aeolian",        { 2, 1, 2, 2, 1, 2, 2 } },
    { "Locrian",        { 1, 2, 2, 1, 2, 2, 2 } },
    { "Harmonic Minor", { 2, 1, 2, 2, 1, 3, 1 } },
    { "Melodic Minor",  { 2, 1, 2, 2, 1, 2, 2 } },
    { "Enigmatic",      { 1, 3, 2, 2, 2, 1, 1 } },
};

const char* const NoteNameTable[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

const float SemitoneRatioTable[13] = {
    1.0f,        1.0594631f, 1.122462f,  1.1892071f, 1.2599211f, 1.3348398f, 1.4142135f,
    1.4983071f,  1.587401f,  1.6817929f, 1.7817974f, 1.8877486f, 2.0f,
};

namespace
{
int mod12 (int x) noexcept
{
    // The remainder keeps the sign of x: -1 gives -1 here, then 11.
    const int r = x % 12;
    return r < 0 ? r + 12 : r;
}

float ratioOf (int semitones) noexcept
{
    // Keeps the table index within 0 to 12; only the ratio is limited, not the semitones stored
    // beside it.
    if (semitones > 12) semitones = 12;
    if (semitones < -12) semitones = -12;
    return semitones >= 0 ? SemitoneRatioTable[semitones] : 1.0f / SemitoneRatioTable[-semitones];
}
} // namespace

DiatonicScale::DiatonicScale() noexcept
{
    buildDegrees();
    buildIntervals();
}

void DiatonicScale::setKey (int k) noexcept
{
    key = mod12 (k);
    buildDegrees();
    buildIntervals();
}

void DiatonicScale::setScale (int s) noexcept
{
    scale = s < 0 ? 0 : (s >= kNumScales ? kNumScales - 1 : s);
    buildDegrees();
    buildIntervals();
}

void DiatonicScale::setInterval (int d, int down) noexcept
{
    degrees = d < 0 ? 0 : (d > 7 ? 7 : d);
    downward = down != 0 ? 1 : 0;
    buildIntervals();
}

DiatonicInterval DiatonicScale::getInterval (int pitchClass) const noexcept
{
    return intervals[mod12 (pitchClass)];
}

const char* DiatonicScale::getNoteName (int n) noexcept
{
    return NoteNameTable[mod12 (n)];
}

DiatonicInterval DiatonicScale::makeInterval (int note, int semitones) noexcept
{
    return { NoteNameTable[mod12 (note + semitones)], semitones, ratioOf (semitones) };
}

DiatonicInterval DiatonicScale::makeIntervalAt (int nameIndex, int semitones) noexcept
{
    return { NoteNameTable[mod12 (nameIndex)], semitones, ratioOf (semitones) };
}

void DiatonicScale::buildDegrees() noexcept
{
    degreeNotes[0] = key;
    for (int i = 0; i < 7; ++i)
        degreeNotes[i + 1] = (degreeNotes[i] + ScaleTable[scale].steps[i]) % 12;
}

DiatonicInterval DiatonicScale::computeInterval (int j) const noexcept
{
    int d = downward ? j - degrees : j + degrees;
    d = ((d % 7) + 7) % 7;
    const int target = degreeNotes[d];
    // A third up from B in C major: degree 6 + 2 wraps to 1, D, and 2 - 11 = -9 becomes 3
    // semitones.
    int s = mod12 (target - degreeNotes[j]);

    if (downward && degrees != 0)
        s -= 12;
    // Seven degrees wrap back to the starting note, so an upward octave would otherwise come out
    // as 0, a unison.
    if (degrees == 7)
        s = downward ? -12 : 12;

    return makeIntervalAt (target, s);
}

void DiatonicScale::buildIntervals() noexcept
{
    for (auto& e : intervals)
        e = DiatonicInterval();

    for (int p = 0; p < 12; ++p)
        for (int j = 0; j < 7; ++j)
            if (degreeNotes[j] == p)
                intervals[p] = computeInterval (j);

    bool inScale[25] {}; // semitones -12 .. 12
    for (const auto& e : intervals)
        if (e.semitones != DiatonicInterval::kUnset)
            inScale[e.semitones + 12] = true;

    // The range check guards the index: for an upward octave the candidate m below can be 13.
    auto isInS = [&] (int v) { return v >= -12 && v <= 12 && inScale[v + 12]; };

    for (int p = 0; p < 12; ++p)
    {
        if (intervals[p].semitones != DiatonicInterval::kUnset)
            continue;

        // Entries filled earlier in this loop count as neighbours too. The search ends because the
        // scale's own notes are already set.
        int dDown = 1, h = mod12 (p - 1);
        while (intervals[h].semitones == DiatonicInterval::kUnset)
        {
            ++dDown;
            h = mod12 (h - 1);
        }

        int dUp = 1, l = mod12 (p + 1);
        while (intervals[l].semitones == DiatonicInterval::kUnset)
        {
            ++dUp;
            l = mod12 (l + 1);
        }

        // n lands on the same note as the lower neighbour's entry, m on the upper one's. For
        // thirds up in C major the scale uses 3 and 4: C# takes n = 4 - 1 = 3, while D# finds n =
        // 3 - 1 = 2 unused and takes m = 3 + 1 = 4.
        const int n = intervals[h].semitones - dDown;
        const int m = intervals[l].semitones + dUp;
        int chosen;
        if (isInS (n))
            chosen = n;
        else if (isInS (m))
            chosen = m;
        else
            chosen = downward ? m : n;

        if (chosen > 12) chosen = 12;
        if (chosen < -12) chosen = -12;
        intervals[p] = makeInterval (p, chosen);
    }
}
} // namespace dsp
