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
/** The weighted sums of four u's for four samples, in two steps of a prefix scan:
    v[k] = sum of b^(k-j) u[j] over j <= k. A lane depends on no later lane. */
inline void smootherScan (const float* u, float b, float b2, float* v) noexcept
{
    const float w1 = u[1] + b * u[0];
    const float w2 = u[2] + b * u[1];
    const float w3 = u[3] + b * u[2];
    v[0] = u[0];
    v[1] = w1;
    v[2] = w2 + b2 * u[0];
    v[3] = w3 + b2 * w1;
}

/** Eight samples of y = b y + u from y0. Samples 0 to 3 step from y0, samples 4 to 6 from
    sample 3, and sample 7 from y0 again with the eight-sample sums, so that the state carried to
    the next group depends on y0 through one multiply, subtraction and add. A sample depends on no
    later u, so a group that is only partly known gives the same values in its known samples. */
inline void smootherGroup (const float* u, float y0, const float* k, float* o) noexcept
{
    const float b = k[0], b2 = k[1], b4 = k[2], a8 = k[3];
    const float* a = k + 4;
    float va[4], vb[4];
    smootherScan (u, b, b2, va);
    smootherScan (u + 4, b, b2, vb);
    for (int j = 0; j < 4; ++j)
        o[j] = y0 + (va[j] - a[j] * y0);
    const float y4 = o[3];
    for (int j = 0; j < 3; ++j)
        o[4 + j] = y4 + (vb[j] - a[j] * y4);
    o[7] = y0 + ((vb[3] + b4 * va[3]) - a8 * y0);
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
    // a[k] = c (1 + b + ... + b^(k-1)), the weight the sums give a constant input; near 1 - b^k,
    // but computed from c, so it keeps its precision when b^k is close to 1
    double sum = 0.0, power = 1.0;
    float a[8];
    for (int k = 0; k < 8; ++k)
    {
        sum += power;
        power *= (double) b;
        a[k] = (float) ((double) c * sum);
    }
    const float b2 = b * b;
    constants[0] = b;
    constants[1] = b2;
    constants[2] = b2 * b2;
    constants[3] = a[7];
    for (int k = 0; k < 4; ++k)
        constants[4 + k] = a[k];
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
    constexpr int G = kGroup;
    const float c = coefficient, g = mox::kDenormalGuard;
    const float* k = constants;
    float o[G];
    int i = 0;

    if (phase > 0)
    {
        // finish the group an earlier call began
        const int m = std::min (G - phase, n);
        for (int j = 0; j < m; ++j)
            pending[phase + j] = c * x[j] + g;
        for (int j = phase + m; j < G; ++j)
            pending[j] = 0.0f;
        smootherGroup (pending, groupStart, k, o);
        for (int j = 0; j < m; ++j)
            dst[j] = o[phase + j];
        phase += m;
        y = o[phase - 1];
        if (phase < G)
            return;
        phase = 0;
        i = m;
    }

    float s = y;
#if defined(__SSE2__)
    if (i + G <= n)
    {
        // smootherGroup's operations, four samples per vector (the shifted-in zeros of the scan
        // add nothing); every lane of vs carries the state
        const __m128 vc = _mm_set1_ps (c), vg = _mm_set1_ps (g), vb = _mm_set1_ps (k[0]), vb2 = _mm_set1_ps (k[1]);
        const __m128 vb4 = _mm_set1_ps (k[2]), va8 = _mm_set1_ps (k[3]), va = _mm_loadu_ps (k + 4);
        auto scan = [vb, vb2] (__m128 u) {
            const __m128 w = _mm_add_ps (u, _mm_mul_ps (vb, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (u), 4))));
            return _mm_add_ps (w, _mm_mul_ps (vb2, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (w), 8))));
        };
        __m128 vs = _mm_set1_ps (s);
        for (; i + G <= n; i += G)
        {
            const __m128 v0 = scan (_mm_add_ps (_mm_mul_ps (vc, _mm_loadu_ps (x + i)), vg));
            const __m128 v1 = scan (_mm_add_ps (_mm_mul_ps (vc, _mm_loadu_ps (x + i + 4)), vg));
            const __m128 lo = _mm_add_ps (vs, _mm_sub_ps (v0, _mm_mul_ps (va, vs)));
            const __m128 y4 = _mm_shuffle_ps (lo, lo, _MM_SHUFFLE (3, 3, 3, 3));
            const __m128 hi = _mm_add_ps (y4, _mm_sub_ps (v1, _mm_mul_ps (va, y4)));
            const __m128 sum8 = _mm_add_ps (_mm_shuffle_ps (v1, v1, _MM_SHUFFLE (3, 3, 3, 3)),
                                            _mm_mul_ps (vb4, _mm_shuffle_ps (v0, v0, _MM_SHUFFLE (3, 3, 3, 3))));
            vs = _mm_add_ps (vs, _mm_sub_ps (sum8, _mm_mul_ps (va8, vs)));
            _mm_storeu_ps (dst + i, lo);
            _mm_storeu_ps (dst + i + 4, hi);
            _mm_store_ss (dst + i + 7, vs);
        }
        s = _mm_cvtss_f32 (vs);
    }
#else
    for (; i + G <= n; i += G)
    {
        float u[G];
        for (int j = 0; j < G; ++j)
            u[j] = c * x[i + j] + g;
        smootherGroup (u, s, k, dst + i);
        s = dst[i + G - 1];
    }
#endif
    y = s;

    if (i < n)
    {
        // begin a group the next call finishes
        groupStart = s;
        phase = n - i;
        for (int j = 0; j < G; ++j)
            pending[j] = j < phase ? c * x[i + j] + g : 0.0f;
        smootherGroup (pending, s, k, o);
        for (int j = 0; j < phase; ++j)
            dst[i + j] = o[j];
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
