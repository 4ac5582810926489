#pragma once
// Per-pitch-class transposition of a diatonic interval in a key and scale.

namespace dsp
{
struct ScaleRow
{
    const char* name;
    int steps[7];
};

constexpr int kNumScales = 10;
extern const ScaleRow ScaleTable[kNumScales];
extern const char* const NoteNameTable[12];
extern const float SemitoneRatioTable[13];

/** The mapping of one pitch class. */
struct DiatonicInterval
{
    static constexpr int kUnset = 48879;

    const char* noteName = "N/A";
    int semitones = kUnset;
    float ratio = 0.0f;
};

class DiatonicScale
{
public:
    DiatonicScale() noexcept;

    /** Key 0 (C) to 11 (B); other values are wrapped into that range. */
    void setKey (int key) noexcept;
    /** ScaleTable row 0 to 9; other values are limited to it. */
    void setScale (int scale) noexcept;
    /** degrees 0 (unison) to 7 (octave), downward 1 or 0. */
    void setInterval (int degrees, int downward) noexcept;

    /** The entry of pitchClass mod 12 (negative values wrap too). */
    DiatonicInterval getInterval (int pitchClass) const noexcept;

    const char* getKeyName() const noexcept { return NoteNameTable[key]; }
    const char* getScaleName() const noexcept { return ScaleTable[scale].name; }
    static const char* getNoteName (int n) noexcept;

    int getKey() const noexcept { return key; }
    int getScale() const noexcept { return scale; }
    int getDegrees() const noexcept { return degrees; }
    int isDownward() const noexcept { return downward; }
    int getDegreeNote (int degree) const noexcept { return degreeNotes[degree & 7]; }

    /** The name of (note + semitones) mod 12; semitones -12 to +12. */
    static DiatonicInterval makeInterval (int note, int semitones) noexcept;
    static DiatonicInterval makeIntervalAt (int nameIndex, int semitones) noexcept;

private:
    void buildDegrees() noexcept;
    void buildIntervals() noexcept;
    DiatonicInterval computeInterval (int degree) const noexcept;

    int key = 0;
    int scale = 0;
    int downward = 0;
    int degrees = 0;
    int degreeNotes[8] {};
    DiatonicInterval intervals[12];
};
} // namespace dsp
