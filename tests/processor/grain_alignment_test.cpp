// The search for where a transposing grain's successor starts: its steps come one at a time at
// fixed samples before the start, none with more than a share of the lags; taken in steps or all
// at once it finds the same lag; the successor's start falls on a repeat of what the leading
// grain reads, next to the distance wanted, and never nearer than the least distance.

#include "processor/dsp/GrainAlignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr double kPeriod = 100.37; // samples

struct Case
{
    float rate;    // read speed of both grains
    double target; // distance wanted, samples
    double floor;  // least distance
    int earlier, later;
};

struct Found
{
    bool ok = false;
    double lag = 0.0, distance = 0.0, refAtStart = 0.0;
    int shift = 0;
};

Found search (const Case& c, const std::vector<float>& left, bool inSteps, std::vector<int>* due = nullptr)
{
    auto a = std::make_unique<GrainAlignment>();
    a->setSampleRate (kRate);
    GrainAlignment::Line line;
    line.left = left.data();
    line.right = left.data();
    line.length = (int) left.size();
    GrainAlignment::Plan p;
    p.newest = 30000;
    p.refPos = 30000.0 - 2500.25;
    p.refRate = c.rate;
    p.earlier = c.earlier;
    p.later = c.later;
    p.toSplice = a->leadFor (c.earlier);
    p.target = c.target;
    p.floor = c.floor;
    p.rate = c.rate;
    a->begin (line, p);
    if (inSteps)
        for (int at = p.toSplice; a->isRunning(); --at)
            while (a->isRunning() && a->nextStepAt() >= at)
            {
                if (due != nullptr)
                    due->push_back (a->nextStepAt());
                a->step();
            }
    else
        a->finish();
    Found f;
    f.ok = a->hasResult();
    f.lag = a->getLag();
    f.shift = a->getShift();
    // the leading grain's distance at the moved start, and the successor's
    f.refAtStart = 2500.25 + (double) (p.toSplice + f.shift) * (1.0 - c.rate);
    f.distance = f.refAtStart + f.lag;
    return f;
}
} // namespace

TEST (GrainAlignment, StepsComeAtFixedSamplesAndFindWhatTheWholeSearchFinds)
{
    std::vector<float> line (88200);
    for (size_t i = 0; i < line.size(); ++i)
        line[i] = 0.25f * (float) std::sin (2.0 * M_PI * (double) i / kPeriod);
    for (const Case c : { Case { 0.5f, 200.0, 3.0, 0, 0 }, Case { 0.5f, 3.0, 3.0, 300, 400 }, Case { 0.75f, 3.0, 3.0, 0, 0 },
                          Case { 1.5f, 1500.0, 1456.0, 200, 40 }, Case { 2.0f, 2200.0, 2200.0, 400, 20 },
                          Case { 1.26f, 5500.0, 220.0, 0, 0 } })
    {
        std::vector<int> due;
        const Found stepped = search (c, line, true, &due);
        const Found whole = search (c, line, false);
        ASSERT_TRUE (stepped.ok) << c.rate << " " << c.target;
        EXPECT_EQ (stepped.lag, whole.lag);
        EXPECT_EQ (stepped.shift, whole.shift);
        // one step every third of a millisecond, the last at the earliest start
        ASSERT_GE (due.size(), 3u);
        for (size_t i = 1; i < due.size(); ++i)
            EXPECT_EQ (due[i - 1] - due[i], (int) (kRate / 3000.0f));
        EXPECT_EQ (due.back(), c.earlier);
        // a repeat of what the leading grain reads
        const double cycles = stepped.lag / kPeriod;
        EXPECT_NEAR (cycles, std::round (cycles), 0.01) << c.rate << " " << c.target;
        // never nearer than the least distance; next to the distance wanted: within half a
        // period where there is room on both sides, else just above it (a move in time is
        // continuous, less a sample)
        EXPECT_GE (stepped.distance, c.floor - 1e-6);
        EXPECT_LE (stepped.shift, c.later);
        EXPECT_GE (stepped.shift, -c.earlier);
        const double room = c.target - c.floor;
        if (room >= kPeriod / 2)
            EXPECT_LE (std::fabs (stepped.distance - c.target), kPeriod / 2 + 1.0) << c.rate << " " << c.target;
        else if (c.earlier + c.later > 0)
            EXPECT_LE (stepped.distance - c.target, room + 1.0) << c.rate << " " << c.target;
    }
}
