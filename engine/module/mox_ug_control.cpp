#include "engine/module/mox_ug_control.h"
#include "engine/module/mox_kernels.h"

#include "engine/mox_chain.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

//==============================================================================
bool UGInertiaV::prepare()
{
    auto& o = outputs[0];
    if (rampState == Arrived || (resetRequest && (jumpOnRestart || firstStart)))
    {
        value = target;
        if (mox::approxZero (target))
            o.markZero();
        else
            o.markStatic();
        return true;
    }

    o.markStream();
    const float time = value >= target ? fallTime : riseTime;
    const float rate = engine->getSampleRate();

    // a time that is zero or negative, or no sample rate yet, arrives in one step instead of
    // running away from the target or dividing by zero
    if (! (time > 1.0e-6f) || ! (rate > 0.0f))
        step = distance;
    else if (rateMode == 0)
        step = distance / (rate * 0.001f * time);
    else
        step = (1.0f / rate) / (time * distance * 0.001f);

    if (! std::isfinite (step) || step == 0.0f)
        step = distance;
    return true;
}

void UGInertiaV::process (int n) noexcept
{
    if (resetRequest)
    {
        if (jumpOnRestart || firstStart)
        {
            rampState = Arrived;
            value = target;
        }
        firstStart = false;
        resetRequest = false;
    }

    if (mox::writeZeroOrStatic (outputs[0], out[0], [this] { return value; }))
        return;

    float* dst = out[0];
    for (int i = 0; i < n; ++i)
    {
        dst[i] = value;
        if (rampState == Arrived)
            continue;
        value += step;
        if ((rampState == Rising && value >= target) || (rampState == Falling && value <= target)
            || ! std::isfinite (value))
        {
            value = target;
            rampState = Arrived;
            step = 0.0f;
        }
    }
    out[0] += n;
}

void UGInertiaV::reAim() noexcept
{
    distance = target - value;
    if (target > value)
        rampState = Rising;
    else if (target < value)
        rampState = Falling;
    else
        rampState = Arrived; // also a NaN target: taken at the next prepare
}

bool UGInertiaV::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case EngineEventType::SetValue: target = e.floatValue; break;
        case EngineEventType::SetRiseTime: riseTime = e.floatValue; break;
        case EngineEventType::SetFallTime: fallTime = e.floatValue; break;
        case EngineEventType::SetRateMode: rateMode = e.intValue; break;
        case EngineEventType::SetJump: jumpOnRestart = e.intValue != 0; return true;
        default: return false;
    }
    reAim();
    return true;
}

//==============================================================================
namespace
{
/** Four samples of y = b y + u from y0: lane k is y0 plus the u's weighted by powers of b
    (summed in two steps of a prefix scan) less a[k] y0. A lane depends on no later lane, so a
    group that is only partly known gives the same values in its known lanes. */
inline void smootherGroup (const float* u, float y0, float b, float b2, const float* a, float* o) noexcept
{
    const float w1 = u[1] + b * u[0];
    const float w2 = u[2] + b * u[1];
    const float w3 = u[3] + b * u[2];
    const float v2 = w2 + b2 * u[0];
    const float v3 = w3 + b2 * w1;
    o[0] = y0 + (u[0] - a[0] * y0);
    o[1] = y0 + (w1 - a[1] * y0);
    o[2] = y0 + (v2 - a[2] * y0);
    o[3] = y0 + (v3 - a[3] * y0);
}
} // namespace

UGSmoother::UGSmoother()
{
    setIO (1, 1);
    setCoefficient (coefficient);
}

void UGSmoother::setCoefficient (float c) noexcept
{
    coefficient = c;
    const float b = 1.0f - c;
    grouped = c > 0.0f && c <= 1.0f && b < 1.0f;
    decay = b;
    decay2 = b * b;
    // a[k] = c (1 + b + ... + b^(k-1)), the weight the scan gives a constant input; near 1 - b^k,
    // but computed from c, so it keeps its precision when b^k is close to 1
    double sum = 0.0, power = 1.0;
    for (int k = 0; k < 4; ++k)
    {
        sum += power;
        power *= (double) b;
        gains[k] = (float) ((double) c * sum);
    }
}

bool UGSmoother::prepare()
{
    const auto& x = inputs[0];
    stride = mox::strideOf (x);
    // a silent input still streams while the output settles
    mox::markStreamOrZero (outputs[0], x.zero && ! (std::fabs (lastOutput) > 4.0e-5f), x.live);
    return true;
}

void UGSmoother::process (int n) noexcept
{
    if (outputs[0].zero)
    {
        phase = 0;
        ++out[0];
        return;
    }
    float* dst = out[0];
    const float* x = in[0];
    if (stride == 0)
    {
        phase = 0;
        settleStatic (*x, dst, n);
    }
    else
    {
        if (grouped)
            streamGrouped (x, dst, n);
        else
        {
            phase = 0;
            streamPlain (x, dst, n);
        }
        in[0] = x + n;
    }
    lastOutput = y;
    out[0] += n;
}

void UGSmoother::settleStatic (float v, float* dst, int n) noexcept
{
    // Once a step leaves y unchanged it stays there, so the rest is a fill.
    const float c = coefficient;
    float s = y;
    int i = 0;
    for (; i < n; ++i)
    {
        const float next = (v - s) * c + s + mox::kDenormalGuard;
        dst[i] = next;
        if (next == s && next != 0.0f) // same bits: every later step gives it again
        {
            ++i;
            break;
        }
        s = next;
    }
    for (; i < n; ++i)
        dst[i] = s;
    y = s;
}

void UGSmoother::streamPlain (const float* x, float* dst, int n) noexcept
{
    const float c = coefficient;
    float s = y;
    for (int i = 0; i < n; ++i)
    {
        s = (x[i] - s) * c + s + mox::kDenormalGuard;
        dst[i] = s;
    }
    y = s;
}

void UGSmoother::streamGrouped (const float* x, float* dst, int n) noexcept
{
    const float c = coefficient, g = mox::kDenormalGuard;
    const float b = decay, b2 = decay2;
    const float* a = gains;
    float o[4];
    int i = 0;

    if (phase > 0)
    {
        // finish the group an earlier call began
        const int m = std::min (4 - phase, n);
        for (int k = 0; k < m; ++k)
            pending[phase + k] = c * x[k] + g;
        for (int k = phase + m; k < 4; ++k)
            pending[k] = 0.0f;
        smootherGroup (pending, groupStart, b, b2, a, o);
        for (int k = 0; k < m; ++k)
            dst[k] = o[phase + k];
        phase += m;
        y = o[phase - 1];
        if (phase < 4)
            return;
        phase = 0;
        i = m;
    }

    float s = y;
#if defined(__SSE2__)
    if (i + 4 <= n)
    {
        // the same operations as smootherGroup (the shifted-in zeros add nothing), one group per
        // vector; every lane carries the state as lane 3 of the output, so the dependent chain is
        // a multiply, a subtraction and an add per group
        const __m128 vc = _mm_set1_ps (c), vg = _mm_set1_ps (g), vb = _mm_set1_ps (b), vb2 = _mm_set1_ps (b2);
        const __m128 va = _mm_loadu_ps (a), va4 = _mm_set1_ps (a[3]);
        __m128 vs = _mm_set1_ps (s);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 u = _mm_add_ps (_mm_mul_ps (vc, _mm_loadu_ps (x + i)), vg);
            const __m128 w = _mm_add_ps (u, _mm_mul_ps (vb, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (u), 4))));
            const __m128 v = _mm_add_ps (w, _mm_mul_ps (vb2, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (w), 8))));
            _mm_storeu_ps (dst + i, _mm_add_ps (vs, _mm_sub_ps (v, _mm_mul_ps (va, vs))));
            vs = _mm_add_ps (vs, _mm_sub_ps (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)), _mm_mul_ps (va4, vs)));
        }
        s = _mm_cvtss_f32 (vs);
    }
#else
    for (; i + 4 <= n; i += 4)
    {
        const float u[4] { c * x[i] + g, c * x[i + 1] + g, c * x[i + 2] + g, c * x[i + 3] + g };
        smootherGroup (u, s, b, b2, a, o);
        dst[i] = o[0];
        dst[i + 1] = o[1];
        dst[i + 2] = o[2];
        dst[i + 3] = o[3];
        s = o[3];
    }
#endif
    y = s;

    if (i < n)
    {
        // begin a group the next call finishes
        groupStart = s;
        phase = n - i;
        for (int k = 0; k < 4; ++k)
            pending[k] = k < phase ? c * x[i + k] + g : 0.0f;
        smootherGroup (pending, s, b, b2, a, o);
        for (int k = 0; k < phase; ++k)
            dst[i + k] = o[k];
        y = o[phase - 1];
    }
}

bool UGSmoother::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetSmoothing)
        return false;
    setCoefficient (e.floatValue);
    phase = 0; // the next group starts from the last output
    return true;
}

//==============================================================================
void StateRamp::setTarget (float x) noexcept
{
    target = x;
    if (! (rate > 0.0f))
    {
        // a rate that is zero, negative or NaN would never arrive: take the target
        current = x;
        state = Idle;
        step = 0.0f;
    }
    else if (std::fabs (x - current) > 4.0e-5f)
    {
        state = x > current ? Rising : Falling;
        step = x > current ? rate : -rate;
    }
    else
    {
        state = Idle;
        step = 0.0f;
    }
}

void StateRamp::setRate (float r) noexcept
{
    rate = r;
    if (state == Idle)
        return;
    if (! (r > 0.0f))
    {
        current = target;
        state = Idle;
        step = 0.0f;
    }
    else
        step = state == Rising ? r : -r;
}

float StateRamp::next() noexcept
{
    const float v = current;
    current += step;
    if ((state == Rising && current >= target) || (state == Falling && current <= target))
    {
        current = target;
        state = Idle;
    }
    if (state == Idle)
        step = 0.0f;
    return v;
}

bool UGState::prepare()
{
    const auto& t = engine->getTransport();
    const float tempo = t.tempo;
    values[0] = tempo;
    values[1] = 1000.0f / (tempo * 0.06666667f);
    values[2] = t.playing ? 1.0f : 0.0f;
    values[3] = t.recording ? 1.0f : 0.0f;
    values[4] = engine->getSampleRate();

    if (resync)
    {
        for (int r = 0; r < 2; ++r)
        {
            ramps[r].current = values[r];
            ramps[r].state = StateRamp::Idle;
            ramps[r].step = 0.0f;
        }
        resync = false;
    }

    for (int j = 0; j < 2; ++j)
    {
        if (smoothing)
            ramps[j].setTarget (values[j]);
        if (! smoothing || ramps[j].state == StateRamp::Idle)
            outputs[j].markStatic();
        else
            outputs[j].markStream();
    }
    for (int j = 2; j < 5; ++j)
        outputs[j].markStatic();
    return true;
}

void UGState::process (int n) noexcept
{
    for (int j = 0; j < 2; ++j)
    {
        if (outputs[j].isStatic)
            *out[(size_t) j]++ = values[j];
        else
        {
            float* dst = out[(size_t) j];
            for (int i = 0; i < n; ++i)
                dst[i] = ramps[j].next();
            out[(size_t) j] += n;
        }
    }
    for (int j = 2; j < 5; ++j)
        *out[(size_t) j]++ = values[j];
}

bool UGState::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetSmoothing)
        return false;
    smoothing = true;
    ramps[0].setRate (e.floatValue);
    ramps[1].setRate (e.floatValue);
    return true;
}

//==============================================================================
void UGChainState::bindBuffers()
{
    Module::bindBuffers();
    voiceNumber = (float) (chainId - kChainFirstVoice);
}

bool UGChainState::prepare()
{
    outputs[0].markStatic();
    outputs[1].markStatic();
    subIndex = ownChain != nullptr ? (float) ownChain->voiceSubIndex : 0.0f;
    return true;
}

void UGChainState::process (int) noexcept
{
    *out[0]++ = voiceNumber;
    *out[1]++ = subIndex;
}

//==============================================================================
bool UGSampleAndHold::prepare()
{
    const auto& value = inputs[0];
    const auto& trigger = inputs[1];
    strideValue = mox::strideOf (value);
    strideTrigger = mox::strideOf (trigger);

    // a static trigger holds; a stream holds zero only while the value is zero too
    const bool heldZero = mox::approxZero (held);
    mox::markOutput (outputs[0], heldZero && (trigger.isStatic || value.zero), trigger.isStatic,
                     trigger.live && ! value.isStatic);
    return true;
}

void UGSampleAndHold::process (int n) noexcept
{
    if (mox::writeZeroOrStatic (outputs[0], out[0], [this] { return held; }))
        return;
    float* dst = out[0];
    const float* v = in[0];
    const float* t = in[1];
    const float thr = threshold;
    float h = held, prev = previousTrigger;
    for (int i = 0; i < n; ++i, v += strideValue, t += strideTrigger)
    {
        const float trig = *t;
        if (prev <= thr && thr < trig)
            h = *v;
        dst[i] = h;
        prev = trig;
    }
    held = h;
    previousTrigger = prev;
    in[0] = v;
    in[1] = t;
    out[0] += n;
}

bool UGSampleAndHold::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    threshold = e.floatValue;
    return true;
}

//==============================================================================
namespace
{
std::atomic<std::uint32_t> noiseSeed { 1647348u };
}

UGNoise::UGNoise() : state (noiseSeed.fetch_add (1u))
{
    setIO (0, 1);
}

bool UGNoise::prepare()
{
    outputs[0].markStream();
    outputs[0].markLive();
    return true;
}

void UGNoise::process (int n) noexcept
{
    constexpr float scale = 4.656612873077393e-10f; // 2^-31
    float* dst = out[0];
    std::uint32_t s = state;
    for (int i = 0; i < n; ++i)
    {
        s = s * 69069u + 1u;
        if (s == 4294967295u)
            s = 0u;
        dst[i] = (float) (std::int32_t) s * scale;
    }
    state = s;
    out[0] += n;
}
