// The pitch shifter heard through the complete effect, one voice wet only: downward shifts as
// clean as upward ones in every shift mode, measured on steady sines whose cycles do not fit the
// grain (a least-squares sinusoid against everything else, its pitch and the ripple of its
// envelope) and on a sawtooth with vibrato (how far its pitch strays from the input's).

#include <gtest/gtest.h>

#include "shifter_measure.h"

namespace
{
using namespace shifter;

constexpr float kRate = 44100.0f;

struct Case
{
    int mode;
    double hz;
};

void PrintTo (const Case& c, std::ostream* os) { *os << "mode " << c.mode << ", sine " << c.hz << " Hz"; }

std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return "Mode" + std::to_string (info.param.mode) + "Sine" + std::to_string ((int) info.param.hz);
}
} // namespace

class ShifterQuality : public ::testing::TestWithParam<Case>
{
};

TEST_P (ShifterQuality, SinesShiftedDownAndUpAreCleanTonesAtTheirPitch)
{
    const Case c = GetParam();
    const auto input = sineInput (c.hz, kRate, (int) (1.6 * kRate));
    std::vector<Shift> shifts;
    for (int s = -12; s <= 12; ++s)
        if (s != 0 && (s < 0 || s % 4 == 0 || s == 7))
            shifts.push_back ({ s, 0.0f });
    shifts.push_back ({ 0, -15.0f });
    shifts.push_back ({ 0, 15.0f });
    for (Shift s : shifts)
    {
        const Result r = measure (kRate, c.mode, s, input, c.hz, false);
        ASSERT_TRUE (r.ok);
        const std::string at = "shift " + std::to_string (s.total()) + " cents";
        EXPECT_GE (r.toneDb, 30.0) << at;
        EXPECT_NEAR (r.errorCents, 0.0, 2.0) << at;
        EXPECT_LT (r.rippleDb, 1.0) << at;
    }
}

INSTANTIATE_TEST_SUITE_P (ModesAndSines, ShifterQuality,
                          ::testing::Values (Case { 0, 415.3 }, Case { 1, 415.3 }, Case { 2, 415.3 }, Case { 0, 220.0 },
                                             Case { 1, 220.0 }, Case { 2, 220.0 }),
                          caseName);

TEST (ShifterQuality, SawtoothWithVibratoAnOctaveDownFollowsTheInputsPitch)
{
    // +-30 cents of vibrato; up an octave the pitch strays 8 to 17 cents RMS
    const auto input = sawInput (220.0, kRate, (int) (1.6 * kRate));
    for (int mode = 0; mode < 3; ++mode)
        for (int s : { -12, -7 })
        {
            const Result r = measure (kRate, mode, { s, 0.0f }, input, 220.0, true);
            EXPECT_LT (r.wobbleCents, 12.0) << "mode " << mode << ", " << s << " semitones";
            EXPECT_NEAR (r.errorCents, 0.0, 3.0) << "mode " << mode << ", " << s << " semitones";
        }
}

TEST (ShifterQuality, GrainsStartCloseBehindTheInputOnFallingShifts)
{
    // The alignment takes the earliest good match: about a period of the input beyond the
    // minimum (5 ms, or the reader's reach in the Diatonic mode).
    const auto input = sineInput (415.3, kRate, (int) (1.6 * kRate));
    for (int mode = 0; mode < 3; ++mode)
    {
        const Result r = measure (kRate, mode, { -12, 0.0f }, input, 415.3, false);
        EXPECT_LT (r.latencyMeanMs, mode == 2 ? 6.0 : 7.0) << "mode " << mode;
        EXPECT_LT (r.latencyMaxMs, 10.0) << "mode " << mode;
    }
}

TEST (ShifterTiming, TransposedEchoesArriveAtTheSetTime)
{
    // A voice synced to a sixteenth at 120 beats per minute (125 ms), transposed: its grains
    // start on average where the set time puts them, whichever way the alignment takes each one.
    const auto input = sineInput (220.0, kRate, (int) (1.6 * kRate));
    struct Case
    {
        int mode, semitones;
    };
    for (const Case c : { Case { 0, -12 }, Case { 0, -7 }, Case { 0, -1 }, Case { 0, 1 }, Case { 0, 7 }, Case { 0, 12 },
                          Case { 1, -12 }, Case { 1, -7 }, Case { 1, -1 }, Case { 1, 1 }, Case { 1, 7 }, Case { 1, 12 } })
    {
        const Result r = measure (kRate, c.mode, { c.semitones, 0.0f }, input, 220.0, false, 0.0625);
        const std::string at = "mode " + std::to_string (c.mode) + ", " + std::to_string (c.semitones) + " semitones";
        EXPECT_NEAR (r.latencyMeanMs, 125.0, 1.0) << at;
        EXPECT_NEAR (r.offsetMeanMs, 0.0, 1.0) << at;
        EXPECT_GE (r.toneDb, 30.0) << at;
    }
}

TEST (ShifterTiming, DiatonicGrainsStartAtTheLeastDistance)
{
    // The Diatonic mode transposes with the least latency: no distance for a shift down, what
    // the faster read needs for a shift up. Over the semitones -12 to +12 its grains start on
    // average within 1 ms of that; single shifts (small ones of a low tone have the least room to
    // move a start in time) within 2.5 ms.
    const auto input = sineInput (220.0, kRate, (int) (1.6 * kRate));
    for (const int up : { 0, 1 })
    {
        double sum = 0.0;
        int count = 0;
        for (int s = 1; s <= 12; ++s)
        {
            const int semitones = up ? s : -s;
            const Result r = measure (kRate, 2, { semitones, 0.0f }, input, 220.0, false);
            ASSERT_TRUE (r.ok);
            EXPECT_LT (std::fabs (r.offsetMeanMs), 2.5) << semitones << " semitones";
            EXPECT_GE (r.toneDb, 30.0) << semitones << " semitones";
            sum += r.offsetMeanMs;
            ++count;
        }
        EXPECT_NEAR (sum / count, 0.0, 1.0) << (up ? "up" : "down");
    }
}
