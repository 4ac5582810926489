#include "processor/dsp/ShiftModule.h"

#include "engine/mox_utils.h"
#include "processor/dsp/DspMath.h"
#include "processor/dsp/ModuleIO.h"
#include "processor/dsp/ProductModules.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// The cubic read needs samples up to two past its index, and the newest written sample is one
// behind the write position: a grain must start at least this many samples back.
constexpr float kReaderReach = 3.0f;
constexpr float kMinFadeMs = 1.0f;
constexpr float kMinGrainMs = 2.0f * kMinFadeMs;
} // namespace

//==============================================================================
void GrainReader::bind (int lineLength, float* l, float* r) noexcept
{
    length = lineLength;
    left = l;
    right = r;
}

void GrainReader::setSampleRate (float sr) noexcept
{
    sampleRate = sr;
    msPerSample = 1000.0f / sr;
    stop();
}

void GrainReader::start (float p, float h, int w, float d, float L, float F) noexcept
{
    const float r = dsp::clampRate (p);
    const float depth = std::fabs (h);
    if (depth > 4.0e-5f)
    {
        const float rLo = dsp::clampRate (p - depth);
        const float rHi = dsp::clampRate (p + depth);
        d = std::fmax (d, std::fmax ((rHi - 1.0f) * L + 1.0f, rLo * L));
    }
    else if (r >= 1.0f)
        d = std::fmax (d, (r - 1.0f) * L + 1.0f);

    float back = sampleRate * d * 0.001f;
    if (! (back >= kReaderReach))
        back = kReaderReach;

    startDelayMs = back * msPerSample;
    double p0 = (double) w - (double) back;
    if (length > 0 && p0 < 0.0)
    {
        p0 = std::fmod (p0, (double) length);
        if (p0 < 0.0)
            p0 += (double) length;
    }
    startPos = pos = p0;

    pitchCents = p;
    modDepth = h;
    baseRate = r;
    rate = r;
    grainMs = L;
    fadeMs = F;
    state = 1;
    elapsedMs = 0.0f;
    modCountdown = 0;
    oscStep = (500.0f / F) * dsp::kTwoPi / sampleRate;
    // Each fade-in starts from silence.
    oscX = 0.0f;
    oscY = 1.0f;
    ++startCount;
}

void GrainReader::next (float m, float& outL, float& outR) noexcept
{
    float l = 0.0f, r = 0.0f;
    if (length > 0 && left != nullptr)
    {
        // Catmull-Rom read at an index and a fraction taken from the double position.
        int i = (int) pos;
        const float t = (float) (pos - (double) i);
        if (i >= length) i -= length;
        const int im1 = i > 0 ? i - 1 : length - 1;
        int i1 = i + 1, i2 = i + 2;
        if (i1 >= length) i1 -= length;
        if (i2 >= length) i2 -= length;
        l = DelayLineReader::interpolate (left[im1], left[i], left[i1], left[i2], t);
        r = DelayLineReader::interpolate (right[im1], right[i], right[i1], right[i2], t);
    }

    if (std::fabs (modDepth) > 4.0e-5f)
    {
        if (--modCountdown <= 0)
        {
            modCountdown = 32;
            rate = dsp::clampRate (modDepth * m + pitchCents);
        }
        pos += (double) rate;
    }
    else
        pos += (double) baseRate;

    if (pos >= (double) length)
        pos -= (double) length;

    float gain = 0.0f;
    switch (state)
    {
        case 1:
            oscX = oscX - oscY * oscStep;
            oscY = oscY + oscX * oscStep;
            gain = 0.5f - 0.5f * oscY;
            elapsedMs += msPerSample;
            if (elapsedMs >= fadeMs)
                state = 2;
            break;
        case 2:
            gain = 1.0f;
            elapsedMs += msPerSample;
            if (elapsedMs >= grainMs - fadeMs)
            {
                oscY = -1.0f;
                oscX = 0.0f;
                state = 3;
            }
            break;
        case 3:
            oscX = oscX - oscY * oscStep;
            oscY = oscY + oscX * oscStep;
            gain = 0.5f - 0.5f * oscY;
            elapsedMs += msPerSample;
            if (elapsedMs >= grainMs)
                state = 0;
            break;
        default:
            break;
    }

    outL = gain * (l + 1.0e-8f);
    outR = gain * (r + 1.0e-8f);
}

//==============================================================================
ShiftModule::ShiftModule()
{
    setIO (6, 2);
    wantsBeginBlock = true;
    wantsSampleRate = true;

    // One generator per module, seeded from the clock and the instance.
    const auto ticks = (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
    randomState = (uint32_t) (ticks ^ (ticks >> 32) ^ (uint64_t) reinterpret_cast<uintptr_t> (this));
    if (randomState == 0)
        randomState = 0x9e3779b9u;
}

ShiftModule::~ShiftModule() { freeLines(); }

float ShiftModule::nextRandom() noexcept
{
    // xorshift32; the top 24 bits give a uniform value in [0, 1).
    uint32_t x = randomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    randomState = x;
    return (float) (x >> 8) * (1.0f / 16777216.0f);
}

void ShiftModule::freeLines() noexcept
{
    mox::alignedFree (dryLeft);
    mox::alignedFree (dryRight);
    mox::alignedFree (echoLeft);
    mox::alignedFree (echoRight);
    dryLeft = dryRight = echoLeft = echoRight = nullptr;
}

int ShiftModule::lineLengthFor (float sr) const noexcept
{
    // Lines beyond 2^28 samples are refused like a failed allocation.
    const double len = (double) sr * (double) maxDelayMs * 0.001;
    return len > 0.0 && len < 268435456.0 ? (int) len : 0;
}

void ShiftModule::allocateLines (float sr)
{
    freeLines();
    lineLength = 0;
    const int len = lineLengthFor (sr);
    if (len > 0)
    {
        const size_t bytes = sizeof (float) * (size_t) len;
        dryLeft = static_cast<float*> (mox::alignedAlloc (bytes));
        dryRight = static_cast<float*> (mox::alignedAlloc (bytes));
        echoLeft = static_cast<float*> (mox::alignedAlloc (bytes));
        echoRight = static_cast<float*> (mox::alignedAlloc (bytes));
        if (dryLeft != nullptr && dryRight != nullptr && echoLeft != nullptr && echoRight != nullptr)
        {
            std::memset (dryLeft, 0, bytes);
            std::memset (dryRight, 0, bytes);
            std::memset (echoLeft, 0, bytes);
            std::memset (echoRight, 0, bytes);
            lineLength = len;
        }
        else
            freeLines();
    }
    linesClean = true;
    writePos = 0.0f;
    grainA.bind (lineLength, dryLeft, dryRight);
    grainB.bind (lineLength, dryLeft, dryRight);
}

void ShiftModule::configure (const int* args)
{
    if (args != nullptr && args[0] == 0)
        maxDelayMs = (float) args[1];
}

void ShiftModule::setSampleRate (float sr)
{
    if (! (sr > 0.0f))
        return;
    sampleRate = sr;

    const float fc = std::fmin (sr / 2.1f, 21000.0f);
    const float w = dsp::kTwoPi * fc;
    const float twoPiSr = dsp::kTwoPi * sr;
    for (auto* f : { &lowpassL, &lowpassR })
    {
        f->b0 = f->b1 = w / (w + twoPiSr);
        f->a1 = (twoPiSr - w) / (w + twoPiSr);
        f->clear();
    }
    const float fourtyHz = 251.32742f; // 2 pi x 40
    for (auto* f : { &highpassL, &highpassR })
    {
        f->b0 = twoPiSr / (twoPiSr + fourtyHz);
        f->b1 = -f->b0;
        f->a1 = (twoPiSr - fourtyHz) / (twoPiSr + fourtyHz);
        f->clear();
    }

    if (maxDelayMs > 0.0f && lineLength != lineLengthFor (sr))
        allocateLines (sr);

    grainA.setSampleRate (sr);
    grainB.setSampleRate (sr);
    startCountdownA = 0;
    startCountdownB = startGrain (grainA);
}

void ShiftModule::reset()
{
    lowpassL.clear();
    lowpassR.clear();
    highpassL.clear();
    highpassR.clear();
    if (! linesClean && lineLength > 0)
    {
        const size_t bytes = sizeof (float) * (size_t) lineLength;
        std::memset (dryLeft, 0, bytes);
        std::memset (dryRight, 0, bytes);
        std::memset (echoLeft, 0, bytes);
        std::memset (echoRight, 0, bytes);
    }
    linesClean = true;
    writePos = 0.0f;
    grainA.stop();
    grainB.stop();
    startCountdownA = 0;
    startCountdownB = startGrain (grainA);
}

int ShiftModule::startGrain (GrainReader& g) noexcept
{
    float d = shiftMode == 2 ? 0.0f : delayMs;
    if (! std::isfinite (d))
        d = 0.0f;
    if (pitchCents - std::fabs (pitchModDepth) >= 0.0f)
        d = std::fmax (d, 5.0f);
    else
        d = std::fmax (d, 0.0f);

    const float u = nextRandom();
    float grainMs = grainSize + u * grainRange;
    if (! (grainMs >= kMinGrainMs))
        grainMs = kMinGrainMs;
    float shape = grainShape;
    if (! (shape > 0.0f)) shape = 0.0f;
    if (shape > 50.0f) shape = 50.0f;
    float fadeMs = grainMs * shape * 0.01f;
    if (fadeMs < kMinFadeMs)
        fadeMs = kMinFadeMs;

    g.start (pitchCents, pitchModOn ? pitchModDepth : 0.0f, (int) writePos, d, grainMs, fadeMs);
    return (int) (sampleRate * 0.001f * (grainMs - fadeMs));
}

bool ShiftModule::handleEvent (const EngineEvent& e, Chain&)
{
    switch (e.type)
    {
        case ProductEventType::SetShiftMode:
            if (e.intValue != shiftMode && e.intValue >= 0 && e.intValue <= 2)
            {
                shiftMode = e.intValue;
                grainA.stop();
                grainB.stop();
                startCountdownA = 0;
                startCountdownB = startGrain (grainA);
            }
            return true;
        case ProductEventType::SetGrainSize: grainSize = e.floatValue; return true;
        case ProductEventType::SetGrainRange: grainRange = e.floatValue; return true;
        case ProductEventType::SetGrainShape: grainShape = e.floatValue; return true;
        case ProductEventType::SetPitchModOn: pitchModOn = e.intValue > 0; return true;
        case ProductEventType::SetPitchModDepth: pitchModDepth = e.floatValue; return true;
        default: return false;
    }
}

bool ShiftModule::prepare()
{
    for (int i = 0; i < 6; ++i)
        stride[i] = dsp::strideOf (inputs[i]);
    echoReader.init (lineLength, echoLeft, echoRight);
    linesClean = false;

    silent = lineLength <= 0;
    for (int j = 0; j < 2; ++j)
    {
        if (silent)
            outputs[j].markZero();
        else
        {
            outputs[j].markStream();
            if (dsp::anyLive (inputs))
                outputs[j].markLive();
        }
    }
    return true;
}

void ShiftModule::process (int n) noexcept
{
    if (silent)
    {
        // No lines: nothing to read or write.
        out[0] += 1;
        out[1] += 1;
        return;
    }

    const float* inL = in[0];
    const float* inR = in[1];
    const float* delay = in[2];
    const float* pitch = in[3];
    const float* fb = in[4];
    const float* mod = in[5];
    float* outL = out[0];
    float* outR = out[1];
    const float len = (float) lineLength;
    const float samplesPerMs = sampleRate * 0.001f;

    for (int i = 0; i < n; ++i)
    {
        const int w = (int) writePos;
        const float feedback = *fb;
        delayMs = *delay;
        pitchCents = *pitch;
        const float m = *mod;
        const float xL = *inL, xR = *inR;
        inL += stride[0];
        inR += stride[1];
        delay += stride[2];
        pitch += stride[3];
        fb += stride[4];
        mod += stride[5];

        float aL = 0.0f, aR = 0.0f, bL = 0.0f, bR = 0.0f;
        if (! grainA.isIdle()) grainA.next (m, aL, aR);
        if (! grainB.isIdle()) grainB.next (m, bL, bR);

        int c = startCountdownB--;
        if (c <= 0 && grainB.isIdle())
            startCountdownA = startGrain (grainB);
        c = startCountdownA--;
        if (c <= 0 && grainA.isIdle())
            startCountdownB = startGrain (grainA);

        const float r = dsp::wrapBelowZero (writePos - samplesPerMs * delayMs, len);
        float dL, dR;
        echoReader.readStereoWrapped (r, &dL, &dR);
        dL += 1.0e-8f;
        dR += 1.0e-8f;

        float yL, yR;
        switch (shiftMode)
        {
            case 1:
            {
                yL = aL + bL + dL;
                yR = aR + bR + dR;
                float sL = yL * feedback + xL;
                float sR = yR * feedback + xR;
                if (pitchCents >= 1.0f)
                {
                    sL = lowpassL.step (sL);
                    sR = lowpassR.step (sR);
                }
                else if (pitchCents <= -1.0f)
                {
                    sL = highpassL.step (sL);
                    sR = highpassR.step (sR);
                }
                dryLeft[w] = sL;
                dryRight[w] = sR;
                echoLeft[w] = 0.0f;
                echoRight[w] = 0.0f;
                break;
            }
            case 2:
                yL = dL;
                yR = dR;
                dryLeft[w] = xL;
                dryRight[w] = xR;
                echoLeft[w] = dL * feedback + aL + bL;
                echoRight[w] = dR * feedback + aR + bR;
                break;
            default:
                yL = aL + bL + dL;
                yR = aR + bR + dR;
                dryLeft[w] = xL;
                dryRight[w] = xR;
                echoLeft[w] = yL * feedback;
                echoRight[w] = yR * feedback;
                break;
        }

        outL[i] = yL;
        outR[i] = yR;

        writePos += 1.0f;
        if (writePos >= len)
            writePos -= len;
    }

    in[0] = inL;
    in[1] = inR;
    in[2] = delay;
    in[3] = pitch;
    in[4] = fb;
    in[5] = mod;
    out[0] = outL + n;
    out[1] = outR + n;
}
