// Where a new grain starts: its envelope and its distance behind the write position, aligned
// with the grain it takes over from by a search spread over the samples before it starts.

#include "processor/dsp/ShiftModule.h"

#include "processor/dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// The cubic read needs samples up to two past its index, and the newest written sample is one
// behind the write position: a grain must start at least this many samples back.
constexpr float kReaderReach = 3.0f;
constexpr float kMinFadeMs = 1.0f;
constexpr float kMinGrainMs = 2.0f * kMinFadeMs;
// How far the search may move a successor's start in time, at most (within the grain range).
constexpr float kMaxSpliceMoveMs = 12.0f;
} // namespace

float ShiftModule::peekRandom() noexcept
{
    if (! haveNextU)
    {
        nextU = nextRandom();
        haveNextU = true;
    }
    return nextU;
}

float ShiftModule::takeRandom() noexcept
{
    if (haveNextU)
    {
        haveNextU = false;
        return nextU;
    }
    return nextRandom();
}

ShiftModule::GrainSpec ShiftModule::grainSpec (float u, int fadeIn) const noexcept
{
    GrainSpec sp;
    float d = shiftMode == 2 ? 0.0f : delayMs;
    if (! std::isfinite (d))
        d = 0.0f;
    if (pitchCents - std::fabs (pitchModDepth) >= 0.0f)
        d = std::fmax (d, 5.0f);
    else
        d = std::fmax (d, 0.0f);

    float grainMs = grainSize + u * grainRange;
    if (! (grainMs >= kMinGrainMs))
        grainMs = kMinGrainMs;
    float shape = grainShape;
    if (! (shape > 0.0f)) shape = 0.0f;
    if (shape > 50.0f) shape = 50.0f;
    float fadeMs = grainMs * shape * 0.01f;
    if (fadeMs < kMinFadeMs)
        fadeMs = kMinFadeMs;

    const float samplesPerMs = sampleRate * 0.001f;
    sp.fadeOut = std::max (1, (int) std::ceil (samplesPerMs * fadeMs));
    sp.fadeIn = fadeIn > 0 ? fadeIn : sp.fadeOut;
    sp.total = std::max ((int) (samplesPerMs * grainMs), sp.fadeIn + sp.fadeOut);
    const float L = (float) sp.total / samplesPerMs;

    // A faster read gains (r - 1) x L ms on the write position during the grain: start at least
    // that far behind, plus 1 ms.
    sp.depth = pitchModOn ? pitchModDepth : 0.0f;
    sp.rate = dsp::clampRate (pitchCents);
    const float depth = std::fabs (sp.depth);
    float fastest = sp.rate;
    if (depth > 4.0e-5f)
    {
        const float rLo = dsp::clampRate (pitchCents - depth);
        const float rHi = dsp::clampRate (pitchCents + depth);
        d = std::fmax (d, std::fmax ((rHi - 1.0f) * L + 1.0f, rLo * L));
        fastest = rHi;
    }
    else if (sp.rate >= 1.0f)
        d = std::fmax (d, (sp.rate - 1.0f) * L + 1.0f);

    sp.back = samplesPerMs * d;
    if (! (sp.back >= kReaderReach))
        sp.back = kReaderReach;
    // The least distance: all of the above but the delay (which the alignment may take the
    // start to either side of).
    sp.floor = std::fmax (kReaderReach, samplesPerMs * (pitchCents - depth >= 0.0f ? 5.0f : 0.0f));
    if (fastest >= 1.0f)
        sp.floor = std::fmax (sp.floor, samplesPerMs * ((fastest - 1.0f) * L + 1.0f));
    if (depth > 4.0e-5f)
        sp.floor = std::fmax (sp.floor, samplesPerMs * dsp::clampRate (pitchCents - depth) * L);
    sp.floor = std::fmin (sp.floor, sp.back);
    sp.transposing = std::fabs (sp.rate - 1.0f) > 1.0e-4f || depth > 4.0e-5f;
    return sp;
}

GrainAlignment::Line ShiftModule::alignmentLine() const noexcept
{
    GrainAlignment::Line line;
    line.left = dryLeft;
    line.right = dryRight;
    line.length = lineLength;
    line.stale = stale;
    return line;
}

GrainAlignment::Plan ShiftModule::alignmentPlan (const GrainReader& ref, const GrainSpec& spec, int toSplice, int earlier,
                                                 int later) const noexcept
{
    GrainAlignment::Plan p;
    p.newest = (int) writePos;
    p.refPos = ref.getPos();
    p.refRate = ref.getRate();
    p.toSplice = toSplice;
    p.target = spec.back;
    p.floor = spec.floor;
    p.rate = spec.rate;
    p.earlier = earlier;
    p.later = later;
    return p;
}

void ShiftModule::spliceRoom (const GrainReader& g, int& earlier, int& later) const noexcept
{
    // The leading grain's length stays within the grain size and range.
    const float samplesPerMs = sampleRate * 0.001f;
    const int cap = (int) (samplesPerMs * kMaxSpliceMoveMs);
    const float lo = samplesPerMs * std::fmax (grainSize, kMinGrainMs);
    const float hi = lo + samplesPerMs * std::fmax (grainRange, 0.0f) - 1.0f;
    const int total = g.getTotalSamples();
    const float e = std::fmin ((float) total - lo, (float) (total - g.getFadeOutSamples() - g.getFadeInSamples()));
    earlier = std::clamp ((int) e, 0, cap);
    later = std::clamp ((int) (hi - (float) total), 0, cap);
    // A faster read comes nearer the write position the longer it lasts: no later than its end
    // stays 1 ms behind it, as a grain of that length would have started.
    const float fastest = g.getFastestRate();
    if (fastest > 1.0f && lineLength > 0)
    {
        const double back = dsp::distanceBehind ((int) writePos, g.getPos(), lineLength);
        const double atEnd = back - (double) (fastest - 1.0f) * g.samplesLeft() - std::fmax (kReaderReach, samplesPerMs);
        later = std::clamp ((int) std::floor (atEnd / (double) (fastest - 1.0f)), 0, later);
    }
}

int ShiftModule::lastMovableStep (int at) noexcept
{
    // The leading grain's fade-out begins on the sample that reaches it, and from then on it
    // cannot move: a step due at the start itself (the choice, when the start may come no sooner)
    // is taken a sample before, while the choice can still move the start later.
    return std::max (1, at);
}

int ShiftModule::alignmentDueIn() const noexcept
{
    if (leader == nullptr || lineLength <= 0)
        return -1;
    const int toFade = leader->samplesToFadeOut();
    if (toFade < 0)
        return -1;
    if (alignFor != leader || alignForStart != leader->getStartCount())
    {
        int earlier, later;
        spliceRoom (*leader, earlier, later);
        return std::max (0, toFade - alignment.leadFor (earlier));
    }
    const int at = alignment.nextStepAt();
    return at < 0 ? -1 : std::max (0, toFade - lastMovableStep (at));
}

void ShiftModule::stepAlignment() noexcept
{
    if (leader == nullptr || lineLength <= 0)
        return;
    const int toFade = leader->samplesToFadeOut();
    if (toFade < 0)
        return;
    if (alignFor != leader || alignForStart != leader->getStartCount())
    {
        // The search for this leader's successor begins in time to end before its earliest start.
        int earlier, later;
        spliceRoom (*leader, earlier, later);
        if (toFade > alignment.leadFor (earlier))
            return;
        alignFor = leader;
        alignForStart = leader->getStartCount();
        alignment.cancel();
        const GrainSpec spec = grainSpec (peekRandom(), leader->getFadeOutSamples());
        if (! spec.transposing)
            return;
        earlier = std::min (earlier, std::max (0, toFade - alignment.stepsSpan()));
        alignment.begin (alignmentLine(), alignmentPlan (*leader, spec, toFade, earlier, later));
    }
    while (alignment.isRunning() && lastMovableStep (alignment.nextStepAt()) >= toFade)
    {
        alignment.step();
        if (alignment.hasResult() && alignment.getShift() != 0)
            leader->moveFadeOut (alignment.getShift());
    }
}

void ShiftModule::startGrain (GrainReader& g, const GrainReader* ref, int fadeIn) noexcept
{
    const GrainSpec sp = grainSpec (takeRandom(), fadeIn);
    double back = sp.back;
    if (ref != nullptr && ! ref->isIdle() && lineLength > 0 && sp.transposing)
    {
        const bool searched = alignFor == ref && alignForStart == ref->getStartCount() && alignment.wasBegun();
        if (! searched)
        {
            // no search under way (a start after a shift-mode change, a leader too short to take
            // one in steps, or a transposition that began after the search was due): all of it
            // now, the start where it is due
            alignment.begin (alignmentLine(), alignmentPlan (*ref, sp, 0, 0, 0));
        }
        alignment.finish();
        if (alignment.hasResult())
        {
            const double refBack = dsp::distanceBehind ((int) writePos, ref->getPos(), lineLength);
            const double lag = alignment.refine (alignmentLine(), (int) writePos, ref->getPos(), alignment.getLag());
            const double aligned = refBack + lag;
            if (aligned >= (double) sp.floor && aligned < (double) lineLength - 4.0)
                back = aligned;
        }
    }
    alignment.cancel();
    alignFor = nullptr;
    alignForStart = -1;

    const double startPos = (double) (int) writePos - back;
    g.mode = shiftMode;
    g.start (pitchCents, sp.depth, startPos, (float) back, sp.total, sp.fadeIn, sp.fadeOut);
    leader = &g;
}
