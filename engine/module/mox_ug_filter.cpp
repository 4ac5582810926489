/*
 * Filters audio with a cutoff given as pitch, through a one-pole or notch kernel in one unit and
 * two cascaded two-integrator sections in the other. In both, prepare picks a mode from how the
 * control inputs are marked, and this decides how often the coefficients are recomputed: per
 * sample, per control period or once per sub-block. Normal runs go through process, while feedback
 * runs go through tick, one sample at a time, with the same filter state. The second unit reads
 * its coefficients from tables built at compile time and scrubs non-finite state at the start of a
 * block.
 */
#include "engine/module/mox_ug_filter.h"
#include "engine/module/mox_kernels.h"
#include "engine/mox_chain.h"
#include "engine/mox_tuner.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <array>
#include <cmath>

float slewPitch (float target, float smoothed, float slew) noexcept
{
    // The step has three ranges. With slew = 0.01, a distance of 10 moves by 0.01 of the distance,
    // 0.1; a distance of 0.5 gives g = 0.02 and the fixed step 0.01; a distance of 0.005 gives g =
    // 2, limited to 1, and lands on the target.
    const float d = std::fabs (target - smoothed);
    float g = d > 0.0f ? slew / d : 1.0f;
    if (g <= slew)
        g = slew;
    else if (g >= 1.0f)
        g = 1.0f;
    return (target - smoothed) * g + smoothed + mox::kDenormalGuard;
}

namespace
{
int controlPeriodOf (const AudioStream* e) noexcept
{
    // a rate below 2500 Hz gives a period of 0: update once per sub-block instead
    const int p = e->getControlPeriod();
    return p > 0 ? p : mox::kBlockSize;
}

/** Counts a silent input's samples; true once more than limit have gone by, false for any sound. */
bool silentFor (int& counter, bool inputZero, int limit, int subBlockLength) noexcept
{
    if (! inputZero)
    {
        counter = 0;
        return false;
    }
    // The test comes before the addition, so the filter's tail keeps sounding for a while. With a
    // limit of 128 and sub-blocks of 32, five silent sub-blocks are still filtered and the sixth
    // is the first to be skipped.
    if (counter > limit)
        return true;
    counter += subBlockLength;
    return false;
}

/** Writes filter (x) for n audio samples read with their stride. */
template <typename Filter>
inline void filterRun (ModuleOutput& o, const float* a, int strideAudio, int n, Filter filter) noexcept
{
    for (int i = 0; i < n; ++i, a += strideAudio)
        o.write (filter (*a));
}

/** Control-rate run: update (pitch, resonance) from the controls at the start of each period, then
    filter the period's audio with span (a, run); the control cursors step a whole period per update. */
template <typename Update, typename Span>
inline void controlRateRun (const float* a, int strideAudio, const float* p, int stridePitch, const float* r,
                            int strideRes, int n, int period, Update update, Span span) noexcept
{
    for (int i = 0; i < n;)
    {
        // The controls are indexed from the start of the run, so a stride of 0 rereads one value.
        // With n = 64 and a period of 44 the updates fall at samples 0 and 44, and the last span
        // is 20 long.
        update (p[i * stridePitch], r[i * strideRes]);
        const int run = std::min (period, n - i);
        span (a, run);
        a += run * strideAudio;
        i += run;
    }
}

//==============================================================================
// Table rows at resonance 0.0 and 1.0; the rows between are blended linearly (damping kept stable).
using Row = std::array<float, 11>;
using Table = std::array<float, UGDLFilter::kTableSize>;

// Column i stands for a cutoff of i / 10 of half the sample rate. The k0 and k1 rows are flat from
// column 3 on, so above that point the first section stays put and only the second follows the
// cutoff.
constexpr Row k0Low { 8.64332e-07f, 0.623991f, 1.06477f, 1.49471f, 1.49471f, 1.49471f, 1.49471f, 1.49471f, 1.49471f, 1.49471f, 1.49471f };
constexpr Row k0High { 1.06389e-06f, 0.744575f, 1.29208f, 1.51529f, 1.51529f, 1.51529f, 1.51529f, 1.51529f, 1.51529f, 1.51529f, 1.51529f };
constexpr Row k1Low { 2.10723f, 1.42599f, 0.957935f, 0.511803f, 0.511803f, 0.511803f, 0.511803f, 0.511803f, 0.511803f, 0.511803f, 0.511803f };
constexpr Row k1High { 1.95906f, 1.23911f, 0.702691f, 0.482248f, 0.482248f, 0.482248f, 0.482248f, 0.482248f, 0.482248f, 0.482248f, 0.482248f };
constexpr Row k2Low { 7.06824e-08f, 0.0662842f, 0.125427f, 0.178981f, 0.228065f, 0.273515f, 0.31597f, 0.355935f, 0.393812f, 0.429932f, 0.464569f };
constexpr Row k2High { 3.14164e-07f, 0.312422f, 0.617098f, 0.906569f, 1.17376f, 1.41216f, 1.61593f, 1.78009f, 1.90061f, 1.90163f, 1.90163f };
constexpr Row k3Low { 3.72695f, 3.50913f, 3.31597f, 3.14797f, 2.99968f, 2.86713f, 2.74736f, 2.63811f, 2.53763f, 2.44451f, 2.35764f };
constexpr Row k3High { 0.201716f, 0.00169736f, 0.00163437f, 0.00153131f, 0.00139071f, 0.00121602f, 0.00101152f, 0.000782193f, 0.00053365f, 0.000530969f, 0.000530969f };

constexpr float blend (const Row& low, const Row& high, int i, int j)
{
    // The end rows are returned as they are, free of rounding. Between them j = 5 at column 1 of
    // k0 gives 0.623991 + 0.120584 * 0.5 = 0.684283.
    return j == 0 ? low[(size_t) i] : j == 10 ? high[(size_t) i]
                                              : low[(size_t) i] + (high[(size_t) i] - low[(size_t) i]) * ((float) j * 0.1f);
}

/** One table of a section: its frequency coefficient k (damping = false) or its damping q. A blended
    q is limited to 0.9 of the stability bound k^2 + 2 k q < 4 of the two-integrator section. */
constexpr Table makeTable (const Row& kLow, const Row& kHigh, const Row& qLow, const Row& qHigh, bool damping)
{
    Table t {};
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i)
        {
            const float k = blend (kLow, kHigh, i, j);
            float q = blend (qLow, qHigh, i, j);
            if (k > 0.0f)
            {
                // Blending k and q separately can leave the stable region although both end rows
                // lie inside it. For k2 and k3 at i = 10, j = 5 the blend gives k = 1.183 and q =
                // 1.179; the limit is 0.9 * 2.600 / 2.366 = 0.989, so q is lowered to that.
                const float bound = 0.9f * (4.0f - k * k) / (2.0f * k);
                if (q > bound)
                    q = bound;
            }
            // Cutoff runs along i and resonance along j, 11 entries per row; the lookup in
            // updateCoefficients depends on this layout.
            t[(size_t) (i + 11 * j)] = damping ? q : k;
        }
    return t;
}

// The order is k0, k1, k2, k3, the order in which updateCoefficients fills its four pointers.
constexpr Table tables[4] { makeTable (k0Low, k0High, k1Low, k1High, false), makeTable (k0Low, k0High, k1Low, k1High, true),
                            makeTable (k2Low, k2High, k3Low, k3High, false), makeTable (k2Low, k2High, k3Low, k3High, true) };
} // namespace

//==============================================================================
bool UGGenFilter::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetFilterType)
        return false;
    type = e.intValue;
    if (type == 0 || type == 1)
        notchKernel = false;
    else if (type == 2)
        notchKernel = true;
    // The kernels use s2 differently, as the previous output or as the input two samples back, so
    // state must not carry over from one to the other.
    clearState();
    return true;
}

void UGGenFilter::clearState() noexcept
{
    c0 = c1 = c2 = s1 = s2 = 0.0f;
    // No angular frequency comes near this value, so the next one-pole update cannot take the
    // shortcut for an unchanged cutoff.
    lastAngular = -1000.0f;
}

void UGGenFilter::reset() { clearState(); }

void UGGenFilter::update (float resonance) noexcept
{
    if (tuner == nullptr || ! (sampleRate > 0.0f))
        return;
    float f = tuner->pitchToFrequency (smoothedPitch);

    if (! notchKernel)
    {
        const float nyquist = sampleRate * 0.5f;
        // Written as a negation so that NaN also becomes 0.
        if (! (f > 0.0f)) f = 0.0f;
        if (f > nyquist) f = nyquist;
        const float w = f * 6.2831855f;
        // In Live mode this runs per sample; a cutoff that has hardly moved keeps its coefficients
        // and saves the division.
        if (std::fabs (w - lastAngular) <= 4.0e-5f)
            return;
        lastAngular = w;
        const float a = 2.0f * sampleRate;
        // Bilinear transform of a one-pole filter, without prewarping. At 1000 Hz and a rate of
        // 48000, w = 6283.2 and a = 96000, so the low pass has c0 = c1 = 0.0614 and c2 = 0.8771. A
        // constant input then passes at gain 2 * 0.0614 / (1 - 0.8771) = 1.
        const float q = 1.0f / (w + a);
        if (type == 0)
        {
            c0 = q * w;
            c1 = q * w;
        }
        else
        {
            c0 = q * a;
            c1 = -(q * a);
        }
        c2 = (a - w) * q;
        return;
    }

    const float top = sampleRate * 0.49999f;
    if (! (f > 20.0f)) f = 20.0f;
    if (f > top) f = top;
    float r = resonance;
    if (! (r > 0.0f)) r = 0.0f;
    if (r > 1.0f) r = 1.0f;
    // Two zeros at radius r and the angle of the cutoff. At a quarter of the sample rate with r =
    // 1, e is about 0 and d = 1, so the output is half of x plus the input two samples back, which
    // cancels that frequency. At r = 0 the input passes unchanged.
    const float e = -2.0f * r * std::cos (f * 6.2831855f / sampleRate);
    const float d = r * r;
    // Dividing by the sum of the coefficient magnitudes keeps the gain at or below 1 at every
    // frequency.
    const float n = 1.0f / (std::fabs (e) + 1.0f + d);
    c0 = n;
    c1 = n * e;
    c2 = n * d;
}

void UGGenFilter::filterSpan (const float* a, int n) noexcept
{
    // filterSample over a run, with the coefficients and state held in locals
    const float k0 = c0, k1 = c1, k2 = c2;
    const int stride = strideAudio;
    float z1 = s1, z2 = s2;
    float* dst = out[0];
    // Both loops must compute the same recurrence as filterSample, since process and tick share s1
    // and s2. The notch shifts two inputs, while the one-pole keeps one input and one output.
    if (notchKernel)
        for (int i = 0; i < n; ++i, a += stride)
        {
            const float x = *a + mox::kDenormalGuard;
            dst[i] = k1 * z1 + k0 * x + k2 * z2 + mox::kDenormalGuard;
            z2 = z1;
            z1 = x;
        }
    else
        for (int i = 0; i < n; ++i, a += stride)
        {
            const float x = *a + mox::kDenormalGuard;
            const float y = k1 * z1 + k0 * x + k2 * z2 + mox::kDenormalGuard;
            dst[i] = y;
            z1 = x;
            z2 = y;
        }
    s1 = z1;
    s2 = z2;
    out[0] = dst + n;
}

float UGGenFilter::filterSample (float audio) noexcept
{
    const float x = audio + mox::kDenormalGuard;
    const float y = c1 * s1 + c0 * x + c2 * s2 + mox::kDenormalGuard;
    if (notchKernel)
    {
        s2 = s1;
        s1 = x;
    }
    else
    {
        s1 = x;
        s2 = y;
    }
    return y;
}

bool UGGenFilter::prepare()
{
    tuner = engine->getTuner();
    sampleRate = engine->getSampleRate();
    controlPeriod = controlPeriodOf (engine);
    strideAudio = mox::strideOf (inputs[0]);
    stridePitch = mox::strideOf (inputs[1]);
    strideRes = mox::strideOf (inputs[2]);

    // The one-pole kernel has no use for resonance, so a live resonance input does not force
    // per-sample updates on it.
    const bool useRes = notchKernel;
    if (inputs[1].live || (useRes && inputs[2].live))
        mode = Mode::Live;
    else if (inputs[1].isStatic && (! useRes || inputs[2].isStatic))
        mode = Mode::Static;
    else
        mode = Mode::ControlRate;

    if (inFeedbackRun)
    {
        // the sample kernels look at the cutoff alone
        mode = inputs[1].live ? Mode::Live : inputs[1].isStatic ? Mode::Static : Mode::ControlRate;
        silent = false;
        // Makes the first tick after each prepare refresh the coefficients in Static and
        // ControlRate mode.
        firstTick = true;
        controlCountdown = 0;
    }
    else
        silent = silentFor (silenceCounter, inputs[0].zero, 128, engine->getSubBlockLength());

    mox::markStreamOrZero (outputs[0], silent, true);
    return true;
}

void UGGenFilter::process (int n) noexcept
{
    auto& o = outputs[0];
    if (silent)
    {
        o.skip();
        return;
    }

    const float* a = in[0];
    const float* p = in[1];
    const float* r = in[2];

    switch (mode)
    {
        case Mode::Static:
            // The pitch is taken without slewing, and storing it gives a later switch to Live its
            // starting point.
            smoothedPitch = *p;
            update (*r);
            filterSpan (a, n);
            break;

        case Mode::Live:
            for (int i = 0; i < n; ++i)
            {
                smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
                if (notchKernel)
                    smoothedResonance = (*r - smoothedResonance) * resonanceSmoothing + smoothedResonance + mox::kDenormalGuard;
                update (smoothedResonance);
                o.write (filterSample (*a));
                a += strideAudio;
                p += stridePitch;
                r += strideRes;
            }
            break;

        case Mode::ControlRate:
            // The coefficients hold for a whole period, so each span can run through the tight
            // loop in filterSpan.
            controlRateRun (
                a, strideAudio, p, stridePitch, r, strideRes, n, controlPeriod,
                [this] (float pitch, float resonance) {
                    smoothedPitch = pitch;
                    update (resonance);
                },
                [this] (const float* x, int run) { filterSpan (x, run); });
            break;
    }
}

void UGGenFilter::tick() noexcept
{
    const float* p = in[1];
    const float* r = in[2];

    switch (mode)
    {
        case Mode::Live:
            smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
            if (notchKernel)
                smoothedResonance = (*r - smoothedResonance) * resonanceSmoothing + smoothedResonance + mox::kDenormalGuard;
            update (smoothedResonance);
            break;
        case Mode::Static:
            // A constant cutoff needs one update per prepare. It moves by a single slew step here,
            // so a large change is spread over several sub-blocks, unlike in process.
            if (firstTick)
            {
                smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
                update (*r);
            }
            break;
        case Mode::ControlRate:
            // With a period of 16 the updates fall on ticks 0, 16, 32 and so on, counted from the
            // last prepare.
            if (controlCountdown <= 0)
            {
                smoothedPitch = *p;
                update (*r);
                controlCountdown = controlPeriod;
            }
            --controlCountdown;
            break;
    }
    firstTick = false;

    outputs[0].write (filterSample (*in[0]));
    // tick moves the shared cursors itself, whereas process reads through local copies.
    in[0] += strideAudio;
    in[1] += stridePitch;
    in[2] += strideRes;
}

//==============================================================================
const float* UGDLFilter::table (int coefficient) noexcept { return tables[coefficient & 3].data(); }

bool UGDLFilter::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetFilterType)
        return false;
    type = e.intValue;
    // Both sections take the same tap, so the second repeats the response type of the first. An
    // unknown type leaves the taps as they are.
    const Tap t = type == 0 ? TapA : type == 1 ? TapW : type == 2 ? TapB : first.tap;
    first.tap = second.tap = t;
    return true;
}

void UGDLFilter::reset()
{
    for (auto* s : { &first, &second })
        s->previous = s->a = s->b = s->w = 0.0f;
}

bool UGDLFilter::beginBlock()
{
    // Infinity or NaN in an integrator would feed back into every later sample. The check runs
    // once per block, and only after processing; w is left out because filterSample recomputes it
    // before use.
    if (processedSinceScrub)
    {
        for (auto* s : { &first, &second })
        {
            if (! std::isfinite (s->previous)) s->previous = 0.0f;
            if (! std::isfinite (s->a)) s->a = 0.0f;
            if (! std::isfinite (s->b)) s->b = 0.0f;
        }
        processedSinceScrub = false;
    }
    return true;
}

void UGDLFilter::updateCoefficients (float f, float resonance) noexcept
{
    if (! (sampleRate > 0.0f))
        return;
    // c is the cutoff as a fraction of half the sample rate, which is the horizontal axis of the
    // tables.
    float c = f * 2.0f / sampleRate;
    if (! (c > 0.0f)) c = 0.0f;
    if (c > 1.0f) c = 1.0f;
    float r = resonance;
    if (! (r > 1.0e-5f)) r = 1.0e-5f;
    // At 0.98 the row position is 9.8, so j is at most 9 and the row above it exists.
    if (r > 0.98f) r = 0.98f;

    if (std::fabs (c - lastCutoff) <= 4.0e-5f && std::fabs (r - lastResonance) <= 4.0e-5f)
        return;
    lastCutoff = c;
    lastResonance = r;

    // The output is lowered as resonance rises: at r = 0.5, type 0 gets 0.24 / 3 = 0.08 and the
    // others 0.24 / 2 = 0.12.
    gain = type == 0 ? 0.24f / (4.0f * r + 1.0f) : 0.24f / (2.0f * r + 1.0f);

    // Bilinear interpolation between four neighbouring entries. For c = 0.25 and r = 0.5, u = 2.5
    // and v = 5, so i = 2, j = 5 and index = 57; fv is 0, and the result is the mean of entries 57
    // and 58.
    const float u = c * 10.0f, v = r * 10.0f;
    const int i = (int) u, j = (int) v;
    const float fu = u - (float) i, fv = v - (float) j;
    const int index = i + 11 * j;
    const float w00 = (1.0f - fv) * (1.0f - fu), w01 = (1.0f - fv) * fu;
    const float w10 = fv * (1.0f - fu), w11 = fv * fu;
    float* k[4] = { &k0, &k1, &k2, &k3 };
    for (int t = 0; t < 4; ++t)
    {
        const float* T = tables[t].data();
        *k[t] = w00 * T[index] + w01 * T[index + 1] + w10 * T[index + 11] + w11 * T[index + 12];
    }
}

void UGDLFilter::update (float pitch, float resonance) noexcept
{
    // Set here as well as in process because tick reaches the filter without going through
    // process.
    processedSinceScrub = true;
    if (tuner == nullptr)
        return;
    updateCoefficients (tuner->pitchToFrequency (pitch), resonance);
}

float UGDLFilter::filterSample (float x) noexcept
{
    // Each section is fed the sum of the current and the previous input, which cancels a signal at
    // half the sample rate. For a constant input w and b settle near 0, and a settles near that
    // sum, twice the input.
    float v = x + first.previous;
    first.previous = x;
    first.w = v - (k1 * first.b + first.a) + mox::kDenormalGuard;
    first.b = k0 * first.w + first.b + mox::kDenormalGuard;
    // Uses the b just computed, not the one from the previous sample. The stability bound applied
    // to the tables holds for this order of updates.
    first.a = k0 * first.b + first.a;

    const float u = first.out();
    v = u + second.previous;
    second.previous = u;
    second.w = v - (k3 * second.b + second.a);
    second.b = k2 * second.w + second.b;
    second.a = k2 * second.b + second.a;
    return second.out() * gain;
}

bool UGDLFilter::prepare()
{
    tuner = engine->getTuner();
    sampleRate = engine->getSampleRate();
    controlPeriod = controlPeriodOf (engine);
    strideAudio = mox::strideOf (inputs[0]);
    stridePitch = mox::strideOf (inputs[1]);
    strideRes = mox::strideOf (inputs[2]);
    audioStatic = inputs[0].isStatic;

    // Both section pairs depend on resonance for every type, so it counts towards the mode here
    // whatever the type is.
    if (inputs[1].live || inputs[2].live)
        mode = Mode::Live;
    else if (inputs[1].isStatic && inputs[2].isStatic)
        mode = Mode::Static;
    else
        mode = Mode::ControlRate;

    if (inFeedbackRun)
    {
        silent = false;
        firstTick = true;
        controlCountdown = 0;
    }
    else
        silent = silentFor (silenceCounter, inputs[0].zero, 256, engine->getSubBlockLength());

    mox::markStreamOrZero (outputs[0], silent, true);
    return true;
}

void UGDLFilter::process (int n) noexcept
{
    processedSinceScrub = true;
    auto& o = outputs[0];
    if (silent)
    {
        o.skip();
        return;
    }

    const float* a = in[0];
    const float* p = in[1];
    const float* r = in[2];

    switch (mode)
    {
        case Mode::Static:
            smoothedPitch = *p;
            update (smoothedPitch, *r);
            filterRun (o, a, strideAudio, n, [this] (float x) { return filterSample (x); });
            break;

        case Mode::Live:
            for (int i = 0; i < n; ++i)
            {
                smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
                // Only the pitch is slewed; resonance follows its input directly, and small
                // movements of either are absorbed by the threshold in updateCoefficients.
                update (smoothedPitch, *r);
                o.write (filterSample (*a));
                a += strideAudio;
                p += stridePitch;
                r += strideRes;
            }
            break;

        case Mode::ControlRate:
            controlRateRun (
                a, strideAudio, p, stridePitch, r, strideRes, n, controlPeriod,
                [this] (float pitch, float resonance) {
                    smoothedPitch = pitch;
                    update (pitch, resonance);
                },
                [this, &o] (const float* x, int run) {
                    filterRun (o, x, strideAudio, run, [this] (float v) { return filterSample (v); });
                });
            break;
    }
}

void UGDLFilter::tick() noexcept
{
    const float* p = in[1];
    const float* r = in[2];

    switch (mode)
    {
        case Mode::Live:
            smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
            update (smoothedPitch, *r);
            break;
        case Mode::Static:
            if (firstTick)
            {
                smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
                update (smoothedPitch, *r);
            }
            break;
        case Mode::ControlRate:
            if (controlCountdown <= 0)
            {
                // In a feedback run the pitch takes one slew step per control period, whereas
                // process jumps to the control's value at each update.
                smoothedPitch = slewPitch (*p, smoothedPitch, pitchSlew);
                update (smoothedPitch, *r);
                controlCountdown = controlPeriod;
            }
            --controlCountdown;
            break;
    }
    firstTick = false;

    if (audioStatic)
        outputs[0].write (0.0f);
    else
        outputs[0].write (filterSample (*in[0]));
    in[0] += strideAudio;
    in[1] += stridePitch;
    in[2] += strideRes;
}
