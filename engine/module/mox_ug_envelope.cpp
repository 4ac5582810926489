/*
 * Turns gate events into level curves: one unit generates an ADSR level, the other two scale an
 * input by a linear gain. Events change the stage or state. The next prepare tells the engine
 * about a release or an ending when end-of-voice is set, works out lengths and rates from the
 * current sample rate and marks how the output will be written. Then process follows that marking
 * and may move on to later stages in mid-run. A level that reaches zero inside process is
 * therefore reported by the following prepare, which compares the state with the one it
 * remembered.
 */
#include "engine/module/mox_ug_envelope.h"
#include "engine/module/mox_kernels.h"

#include "engine/mox_chain.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The engine's rate, or 44100 while it has none. */
float rateOf (const AudioStream* engine) noexcept
{
    const float rate = engine != nullptr ? engine->getSampleRate() : 0.0f;
    return rate > 0.0f ? rate : 44100.0f;
}

/** A time in ms as a whole number of samples; negative, NaN and absurd times are limited. */
int lengthOf (float rate, float ms) noexcept
{
    const float samples = rate * ms * 0.001f;
    if (! (samples > 0.0f))
        return 0;
    // The cap keeps the float inside the range of int, where the cast is defined. Fractions are
    // dropped: 25 ms at 44100 Hz is 1102.5 samples and gives 1102.
    return samples < 1.0e9f ? (int) samples : 1000000000;
}

/** Rate per sample of a linear fade over ms. */
float fadeRate (float rate, float ms) noexcept
{
    // 15 ms at 44100 Hz is 661.5 samples, so the gain moves by about 0.00151 per sample. A time
    // that is not positive gives 1, a full fade in a single sample.
    return ms > 0.0f ? 1.0f / (ms * 0.001f * rate) : 1.0f;
}

void markReleased (AudioStream* engine, int chainId) noexcept
{
    if (engine != nullptr && isVoiceChainId (chainId))
        engine->releaseVoice (chainId);
}

void reportFinished (AudioStream* engine, int chainId) noexcept
{
    if (engine != nullptr && isVoiceChainId (chainId))
        engine->voiceFinished (chainId);
}
} // namespace

//==============================================================================
void EnvelopeRamp::update() noexcept
{
    if (time > 0.0f)
    {
        // k / 1000 is the number of time constants in the segment, as time is in ms. From a
        // distance of 0.05 upwards k is 5000, which if held throughout leaves about e^-5, or 0.7
        // %, of the way. Nearer the target it rises towards 25000: d = 0.025 gives 0.5 * 20000 +
        // 5000 = 15000.
        const float d = std::fabs (current - target);
        const float k = (d == 0.0f || d >= 0.05f) ? 5000.0f : (1.0f - 20.0f * d) * 20000.0f + 5000.0f;
        const float c = k / time / sampleRate;
        // A coefficient of 1 lands on the target in one sample; anything larger would overshoot
        // it.
        coefficient = c > 1.0f ? 1.0f : c;
    }
    else
        coefficient = 1.0f;
}

//==============================================================================
bool UGADSR::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case EngineEventType::SetEndsVoice: endsVoice = e.intValue != 0; return true;
        case EngineEventType::Gate: gate (e.intValue != 0); return true;
        case EngineEventType::SetAttack: attack = e.floatValue; return true;
        case EngineEventType::SetDecay: decay = e.floatValue; return true;
        case EngineEventType::SetSustain:
            sustain = e.floatValue;
            // A held note glides to its new level through NewSustain; a level of 0 goes straight
            // to Idle. In Decay or NewSustain nothing is needed here, since prepare aims the ramp
            // at sustain again.
            if (stage == Sustain)
            {
                stage = sustain > 0.0f ? NewSustain : Idle;
                samplesIntoStage = 0;
            }
            return true;
        case EngineEventType::SetRelease: release = e.floatValue; return true;
        case EngineEventType::SetRetrigger: retrigger = e.intValue != 0; return true;
        case EngineEventType::SetLegato:
            legato = e.intValue != 0;
            // Lets the next gate on start an attack even if a note is held while the mode changes.
            rearmed = true;
            return true;
        default: return false;
    }
}

void UGADSR::gate (bool on) noexcept
{
    // Keeps the stage from before this event for prepare to compare. A gate on and off before any
    // sample leaves stageAtLast at Attack and stage at Idle, so the voice is still reported as
    // finished.
    stageAtLast = stage;
    if (on)
    {
        finished = false;
        // In legato a gate on during a held note leaves the stage running; a gate off re-arms the
        // attack.
        if (! legato || rearmed)
        {
            stage = Attack;
            samplesIntoStage = 0;
            rearmed = false;
        }
        // Without retrigger the attack climbs from the level already reached, because ramp.root
        // follows the level during falls.
        if (retrigger)
        {
            ramp.current = ramp.root = 0.0f;
            ramp.update();
            level = 0.0f;
        }
    }
    else
    {
        rearmed = true;
        samplesIntoStage = 0;
        stage = level > 0.0f ? Release : Idle;
    }
}

void UGADSR::reset()
{
    finished = false;
    // Both are set, so the next prepare sees no change of stage and does not report an ending for
    // a reset.
    stage = stageAtLast = Idle;
    ramp.current = ramp.root = 0.0f;
    ramp.update();
    level = 0.0f;
}

bool UGADSR::prepare()
{
    const float rate = rateOf (engine);
    attackLength = lengthOf (rate, attack);
    decayLength = lengthOf (rate, decay);
    releaseLength = lengthOf (rate, release);
    moveLength = lengthOf (rate, 25.0f);

    if (endsVoice)
    {
        // Read before either report, as voiceFinished can reset this unit and clear stageAtLast.
        // The output is marked after the reports for the same reason: a unit reset there is Idle
        // and gets a zero output.
        const bool wasSounding = stageAtLast != Idle;
        if (stage == Release && wasSounding && stageAtLast != Release)
            markReleased (engine, chainId);
        if (stage == Idle && wasSounding)
        {
            finished = true;
            reportFinished (engine, chainId); // may switch this chain off and reset this unit
        }
    }

    if (stage == Sustain)
        outputs[0].markStatic();
    else if (stage == Idle)
        outputs[0].markZero();
    else
        outputs[0].markStream();

    stageAtLast = stage;
    ramp.sampleRate = rate;
    // Aiming again in each sub-block picks up changed times and levels, and lets the coefficient
    // grow as the remaining distance drops below 0.05.
    switch (stage)
    {
        case Attack: ramp.target = 1.0f; ramp.time = attack; ramp.update(); break;
        case Decay: ramp.target = sustain; ramp.time = decay; ramp.update(); break;
        case Sustain: level = sustain; break;
        case Release: ramp.target = 0.0f; ramp.time = release; ramp.update(); break;
        case NewSustain: ramp.target = sustain; ramp.time = 25.0f; ramp.update(); break;
        default: level = 0.0f; break;
    }
    return true;
}

int UGADSR::runAttack (float*& o, int n) noexcept
{
    // The count is 0 when the attack has no length or was shortened below the samples already run;
    // the stage then passes on without writing anything.
    const int count = std::min (n, std::max (attackLength - samplesIntoStage, 0));
    float root = ramp.root;
    const float c = ramp.coefficient;
    for (int i = 0; i < count; ++i)
    {
        // The root approaches 1 exponentially and its square is the output, which makes the start
        // of the attack gentler than the root's own curve.
        root = (1.0f - root) * c + root;
        *o++ = root * root;
    }
    ramp.root = root;
    ramp.current = level = root * root;
    samplesIntoStage += count;

    if (samplesIntoStage >= attackLength)
    {
        // prepare set the ramp up for the attack, so a switch in mid-run has to load the decay
        // here. It starts from the level reached, not from 1.
        ramp.target = sustain;
        ramp.time = decay;
        ramp.update();
        stage = Decay;
        samplesIntoStage = 0;
    }
    return count;
}

int UGADSR::runFall (float*& o, int n, int length) noexcept
{
    const int count = std::min (n, std::max (length - samplesIntoStage, 0));
    float current = ramp.current;
    const float target = ramp.target;
    const float c = ramp.coefficient;
    for (int i = 0; i < count; ++i)
    {
        current = (target - current) * c + current;
        *o++ = current;
    }
    ramp.current = level = current;
    // Keeps the root in step with the level for an attack that interrupts the fall; the limit
    // keeps a negative level out of the square root.
    ramp.root = std::sqrt (std::max (current, 0.0f));
    samplesIntoStage += count;

    if (samplesIntoStage >= length)
        endFall();
    return count;
}

void UGADSR::endFall() noexcept
{
    samplesIntoStage = 0;
    if (stage == Release)
    {
        // The exponential never quite reaches 0, so the small remainder is cut off here.
        level = ramp.current = 0.0f;
        ramp.root = 0.0f;
        ramp.update();
        stage = Idle;
        return;
    }
    // decay and new sustain land exactly on the sustain level
    level = ramp.current = sustain;
    ramp.root = std::sqrt (std::max (sustain, 0.0f));
    ramp.update();
    // With a sustain of 0 the decay ends in Idle, which prepare treats as the end of the voice
    // just like a finished release.
    stage = sustain > 0.0f ? Sustain : Idle;
}

void UGADSR::process (int n) noexcept
{
    auto& output = outputs[0];
    if (output.zero)
    {
        output.skip();
        return;
    }
    if (output.isStatic)
    {
        output.write (sustain);
        return;
    }

    float* o = out[0];
    // One run can span several stages: with n = 64 and 20 attack samples left, 20 come from the
    // attack and up to 44 from the decay. A call that returns 0 has moved the stage on, so the
    // loop still ends.
    for (int done = 0; done < n;)
    {
        switch (stage)
        {
            case Attack: done += runAttack (o, n - done); break;
            case Decay: done += runFall (o, n - done, decayLength); break;
            case Release: done += runFall (o, n - done, releaseLength); break;
            case NewSustain: done += runFall (o, n - done, moveLength); break;
            case Sustain:
                std::fill (o, o + (n - done), sustain);
                o += n - done;
                done = n;
                break;
            default:
                std::fill (o, o + (n - done), 0.0f);
                o += n - done;
                done = n;
                break;
        }
    }
    out[0] = o;
}

//==============================================================================
bool UGFadeIn::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type == EngineEventType::Gate)
    {
        // A gate off is accepted but changes nothing. The gain is not cleared here but by reset,
        // so a repeated gate on continues from the present gain.
        if (e.intValue != 0)
            state = 1;
        return true;
    }
    if (e.type == EngineEventType::SetAttack)
    {
        time = e.floatValue;
        return true;
    }
    return false;
}

bool UGFadeIn::prepare()
{
    stride = mox::strideOf (inputs[0]);
    mox::markStreamOrZero (outputs[0], state == 0, inputs[0].live);
    rate = fadeRate (rateOf (engine), time);
    return true;
}

void UGFadeIn::process (int n) noexcept
{
    if (outputs[0].zero)
    {
        outputs[0].skip();
        // The input cursor must pass the unused samples too, or later reads would lag behind.
        in[0] += stride * n;
        return;
    }
    if (state == 2)
    {
        mox::copyOrFill (out[0], in[0], stride, n);
        return;
    }
    const float* x = in[0];
    float* o = out[0];
    for (int i = 0; i < n; ++i, x += stride)
    {
        // Tested per sample because the fade can open within the run; the rest of the run then
        // passes unscaled.
        if (state == 1)
        {
            gain += rate;
            if (gain >= 1.0f)
            {
                gain = 1.0f;
                state = 2;
            }
            *o++ = *x * gain;
        }
        else if (state == 2)
            *o++ = *x;
        else
            *o++ = 0.0f;
    }
    in[0] = x;
    out[0] = o;
}

//==============================================================================
bool UGFadeOut::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case EngineEventType::SetEndsVoice: endsVoice = e.intValue != 0; return true;
        case EngineEventType::Gate:
            // As in the ADSR, the state before the event is kept so that prepare can see the
            // transition.
            stateAtLast = state;
            if (e.intValue != 0)
            {
                finished = false;
                state = 1;
            }
            else
                state = gain > 0.0f ? 2 : 0;
            return true;
        case EngineEventType::SetRelease: time = e.floatValue; return true;
        default: return false;
    }
}

bool UGFadeOut::prepare()
{
    stride = mox::strideOf (inputs[0]);
    if (endsVoice)
    {
        // True for one prepare per fade, since stateAtLast is brought up to date below.
        if (stateAtLast == 1 && state == 2)
            markReleased (engine, chainId);
        if (stateAtLast != 0 && state == 0)
        {
            finished = true;
            reportFinished (engine, chainId); // may switch this chain off and reset this unit
        }
    }
    mox::markStreamOrZero (outputs[0], state == 0, inputs[0].live);
    // fully open on a constant input: the output is that constant
    if (state == 1 && gain >= 1.0f && inputs[0].isStatic && ! inputs[0].zero)
        outputs[0].markStatic();
    stateAtLast = state;
    rate = fadeRate (rateOf (engine), time);
    return true;
}

void UGFadeOut::process (int n) noexcept
{
    if (outputs[0].zero)
    {
        outputs[0].skip();
        in[0] += stride * n;
        return;
    }
    if (outputs[0].isStatic)
    {
        outputs[0].write (*in[0]);
        return;
    }
    if (state == 1 && gain >= 1.0f)
    {
        mox::copyOrFill (out[0], in[0], stride, n);
        return;
    }
    const float* x = in[0];
    float* o = out[0];
    for (int i = 0; i < n; ++i, x += stride)
    {
        if (state == 2)
        {
            // The gain stops at exactly 0 and the rest of the run is silent; the next prepare
            // finds state 0 and reports the end.
            gain -= rate;
            if (! (gain > 0.0f))
            {
                gain = 0.0f;
                state = 0;
            }
            *o++ = *x * gain;
        }
        else if (state == 1)
        {
            // gated on again before the fade ended: back up at the same rate
            gain = std::min (gain + rate, 1.0f);
            *o++ = *x * gain;
        }
        else
            *o++ = 0.0f;
    }
    in[0] = x;
    out[0] = o;
}
