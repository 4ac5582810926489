// Diatonic interval mapper: per-pitch-class transpositions in every key and scale.

#include "processor/dsp/DiatonicScale.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

using dsp::DiatonicScale;

namespace
{
// Checks DiatonicScale against hand-written tables and against rules that must hold in all scales.
// A test sets key, scale and interval in varying order, then reads semitones, ratio and note name
// for a pitch class with getInterval(), or the scale's own notes with getDegreeNote(). Each table
// row is relative to its key, so one row serves all twelve keys.
struct MappingCase
{
    const char* label;
    int scale;
    int degrees;
    int downward;
    int keyOffset; // the pattern below is relative to this key
    std::array<int, 12> semitones; // for pitch classes key+0 .. key+11
};

// Notes outside the scale still get an entry. In the major unison rows C# gives -1, down to C,
// while the downward form gives +1, up to D.
const MappingCase kMappingCases[] = {
    { "major third up", 0, 2, 0, 0, { 4, 3, 3, 4, 3, 4, 3, 4, 3, 3, 4, 3 } },
    { "major unison", 0, 0, 0, 0, { 0, -1, 0, -1, 0, 0, -1, 0, -1, 0, -1, 0 } },
    { "major unison down", 0, 0, 1, 0, { 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0 } },
    { "major octave down", 0, 7, 1, 0, { -12, -11, -12, -11, -12, -12, -11, -12, -11, -12, -11, -12 } },
    { "major octave up", 0, 7, 0, 0, { 12, 11, 12, 11, 12, 12, 11, 12, 11, 12, 11, 12 } },
    // A harmonic minor one step up, listed from A: A A# B C C# D D# E F F# G G#
    { "harmonic minor second up", 7, 1, 0, 9, { 2, 1, 1, 2, 1, 2, 1, 1, 3, 2, 1, 1 } },
};

std::string nameOf (int pc) { return DiatonicScale::getNoteName (pc); }
} // namespace

TEST (DiatonicScale, ExamplesHoldInEveryKey)
{
    // As shift takes all 12 values, keyOffset just decides which key comes first. The harmonic
    // minor row starts at 9 (A), and shift 5 gives (9 + 5) % 12 = 2 (D).
    for (const auto& c : kMappingCases)
        for (int shift = 0; shift < 12; ++shift)
        {
            DiatonicScale s;
            const int key = (c.keyOffset + shift) % 12;
            s.setScale (c.scale);
            s.setKey (key);
            s.setInterval (c.degrees, c.downward);
            for (int r = 0; r < 12; ++r)
            {
                const int pc = (key + r) % 12;
                const auto iv = s.getInterval (pc);
                EXPECT_EQ (iv.semitones, c.semitones[(size_t) r]) << c.label << " key " << key << " pc " << pc;
                // The sum can leave 0 to 11: pitch class 0 an octave down gives -12, and 11 an
                // octave up gives 23. getNoteName() has to wrap both.
                EXPECT_EQ (nameOf (pc + iv.semitones), std::string (iv.noteName)) << c.label;
                const float expectRatio = std::pow (2.0f, (float) iv.semitones / 12.0f);
                EXPECT_NEAR (iv.ratio, expectRatio, 1.0e-5f * expectRatio) << c.label;
            }
        }
}

TEST (DiatonicScale, HarmonicMinorNamesTargets)
{
    DiatonicScale s;
    s.setKey (9);
    s.setScale (7);
    s.setInterval (1, 0);
    EXPECT_EQ (std::string (s.getInterval (8).noteName), "A");   // G# +1
    // F and G# are neighbours in this scale, three semitones apart, so F, F# and G all land on G#:
    // 5 + 3 = 6 + 2 = 7 + 1 = 8.
    EXPECT_EQ (std::string (s.getInterval (5).noteName), "G#");  // F +3
    EXPECT_EQ (s.getInterval (5).semitones, 3);
    EXPECT_EQ (std::string (s.getInterval (6).noteName), "G#");  // F# +2
    EXPECT_EQ (std::string (s.getInterval (7).noteName), "G#");  // G +1
    EXPECT_EQ (std::string (s.getKeyName()), "A");
    EXPECT_EQ (std::string (s.getScaleName()), "Harmonic Minor");
}

// Scale 8 has to keep the natural sixth and seventh; raising them, as the ascending melodic minor
// does, would fail here.
TEST (DiatonicScale, MelodicMinorEqualsAeolian)
{
    for (int key = 0; key < 12; ++key)
        for (int d = 0; d <= 7; ++d)
            for (int down = 0; down <= 1; ++down)
            {
                DiatonicScale a, m;
                a.setKey (key); a.setScale (5); a.setInterval (d, down);
                m.setKey (key); m.setScale (8); m.setInterval (d, down);
                for (int pc = 0; pc < 12; ++pc)
                    EXPECT_EQ (a.getInterval (pc).semitones, m.getInterval (pc).semitones);
            }
}

TEST (DiatonicScale, EveryTableStaysInRangeAndLandsInScaleForScaleNotes)
{
    for (int sc = 0; sc < dsp::kNumScales; ++sc)
        for (int key = 0; key < 12; ++key)
            for (int d = 0; d <= 7; ++d)
                for (int down = 0; down <= 1; ++down)
                {
                    DiatonicScale s;
                    s.setKey (key); s.setScale (sc); s.setInterval (d, down);
                    bool inScale[12] {};
                    // Seven degrees cover the scale, as degree 7 is the root again. The notes
                    // index a 12-entry array, so they must lie in 0 to 11.
                    for (int j = 0; j < 7; ++j)
                        inScale[s.getDegreeNote (j)] = true;
                    for (int pc = 0; pc < 12; ++pc)
                    {
                        const int st = s.getInterval (pc).semitones;
                        ASSERT_GE (st, -12);
                        ASSERT_LE (st, 12);
                        // Zero degrees are left out because a unison may move an outside note
                        // against its direction, as the -1 and +1 in the table above show.
                        if (down && d > 0) EXPECT_LT (st, 0);
                        if (! down && d > 0) EXPECT_GT (st, 0);
                        // The % operator keeps the sign of a negative sum, hence the second wrap:
                        // pitch class 2 moved by -5 gives -3, then 9.
                        if (inScale[pc])
                            EXPECT_TRUE (inScale[((pc + st) % 12 + 12) % 12]) << sc << " " << key << " " << pc;
                    }
                }
}

TEST (DiatonicScale, DegreesWrapAndSettersRebuildWhatTheyShould)
{
    DiatonicScale s;
    s.setKey (11);
    const int bMajor[8] = { 11, 1, 3, 4, 6, 8, 10, 11 };
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (s.getDegreeNote (j), bMajor[j]);

    s.setInterval (3, 0);
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ (s.getDegreeNote (j), bMajor[j]);

    // The three degrees set earlier must survive the change of scale, while the degree notes are
    // rebuilt.
    s.setScale (5);
    EXPECT_EQ (s.getDegreeNote (2), 2); // B aeolian: B C# D
    EXPECT_EQ (s.getInterval (11).semitones, 5); // a fourth up from B: E
}

TEST (DiatonicScale, FreshScaleIsUnisonAndMakeIntervalWraps)
{
    DiatonicScale s;
    EXPECT_EQ (s.getInterval (0).semitones, 0);
    EXPECT_EQ (s.getInterval (13).semitones, -1); // C#, taken mod 12
    // One semitone below pitch class 0 wraps to B, but the ratio stays below 1 because it follows
    // the signed distance.
    const auto iv = DiatonicScale::makeInterval (0, -1);
    EXPECT_EQ (std::string (iv.noteName), "B");
    EXPECT_NEAR (iv.ratio, 1.0f / 1.0594631f, 1e-6f);
    EXPECT_EQ (std::string (DiatonicScale::makeIntervalAt (4, 12).noteName), "E");
    EXPECT_FLOAT_EQ (DiatonicScale::makeIntervalAt (4, 12).ratio, 2.0f);
}
