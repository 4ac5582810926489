/*
 * Keeps a circular buffer of audio samples and reads it a variable distance behind the write
 * position. Configuration and the sample rate together size the buffer in allocate; events set the
 * base delay, to which a modulation input is added per sample. Before each stretch of processing,
 * prepare must run, because it hands the current buffer and length to the reader and caches the
 * input strides. UGDelay and EchoModule then advance the shared write position, and the cleared
 * flag records that the line holds only zeros.
 */
#include "engine/module/mox_module_delay.h"
#include "engine/module/mox_kernels.h"
#include "engine/mox_chain.h"
#include "engine/mox_utils.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <cmath>

DelayLineBase::DelayLineBase (int numIns)
{
    setIO (numIns, 1);
    wantsSampleRate = true;
}

DelayLineBase::~DelayLineBase() { mox::alignedFree (buffer); }

void DelayLineBase::configure (const int* args)
{
    if (args == nullptr || args[0] != 0)
        return;
    maximumDelay = (float) args[1];
    // the engine only tells a unit its rate when it changes: allocate now when it is known
    if (engine != nullptr && engine->getSampleRate() > 0.0f)
        allocate (engine->getSampleRate());
}

void DelayLineBase::setSampleRate (float rate)
{
    allocate (rate);
}

void DelayLineBase::allocate (float rate)
{
    // Stored ahead of the early returns, so the millisecond conversion follows the rate even when
    // the buffer is kept or cannot be sized yet.
    samplesPerMs = rate * 0.001f;
    if (! (maximumDelay > 0.0f) || ! (rate > 0.0f))
        return;

    const double wanted = (double) rate * (double) maximumDelay * 0.001;
    // The size in bytes must fit an int, which allows about 536 million samples. Checking in
    // double first keeps the int cast below in range; a refused size leaves the old buffer in use.
    if (! (wanted < 2147483647.0 / sizeof (float)))
        return;
    const int newLength = (int) (rate * maximumDelay * 0.001f);
    // An unchanged length keeps the buffer and the audio in it. 1000 ms at 44100 Hz gives 44100
    // samples.
    if (std::fabs ((float) newLength - length) <= 1.0e-6f)
        return;

    mox::alignedFree (buffer);
    // Cleared at once, since the returns below would otherwise leave a freed pointer for the
    // destructor to free again.
    buffer = nullptr;
    length = 0.0f;
    writePosition = 0.0f;
    cleared = true;
    if (newLength < 1)
        return;

    buffer = mox::alignedAllocFloats ((std::uint64_t) newLength);
    if (buffer == nullptr)
        return;
    // Set only after the allocation succeeds: a failure leaves length 0, so hasBuffer is false and
    // the next call tries again.
    length = (float) newLength;
    mox::blockFill (buffer, 0.0f, newLength);
}

bool DelayLineBase::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type != EngineEventType::SetValue)
        return false;
    delayTime = e.floatValue;
    return true;
}

void DelayLineBase::reset()
{
    // The fill is skipped when nothing has been written since the last clear.
    if (buffer != nullptr && ! cleared)
        mox::blockFill (buffer, 0.0f, (int) length);
    cleared = true;
    writePosition = 0.0f;
}

float DelayLineBase::readPosition (float delaySamples) const noexcept
{
    // With length 100 and write position 10, a delay of 30 gives -20, wrapped to 80; a delay of
    // 250 gives -240, wrapped to 60.
    return positionBehind (writePosition, length, delaySamples);
}

void DelayLineBase::prepareLine() noexcept
{
    strideAudio = mox::strideOf (inputs[0]);
    strideMod = mox::strideOf (inputs[1]);
    strideGain = numInputs > 2 ? mox::strideOf (inputs[2]) : 0;
    // The reader is given the raw pointer and length, so this must run again after any
    // reallocation and before the next read.
    reader.init ((int32_t) length, buffer, nullptr);
    startWritePosition = writePosition;
}

//==============================================================================
bool UGDelay::prepare()
{
    prepareLine();
    if (! hasBuffer())
    {
        outputs[0].markZero();
        return true;
    }
    outputs[0].markStream();
    outputs[0].markLive();
    // run stores input in the line from here on, so the next reset has to wipe it.
    cleared = false;
    return true;
}

void UGDelay::run (int n, float guard) noexcept
{
    auto& o = outputs[0];
    if (! hasBuffer())
    {
        o.skip();
        in[0] += strideAudio;
        in[1] += strideMod;
        return;
    }

    // the line's state in locals: the buffer writes cannot then force it to be reloaded
    const float* a = in[0];
    const float* m = in[1];
    const int sa = strideAudio, sm = strideMod;
    const float time = delayTime, perMs = samplesPerMs, len = length;
    const DelayLineReader r = reader;
    float* const line = buffer;
    float* dst = out[0];
    float wp = writePosition;

    // The read positions first. When every delay keeps the taps at least two samples behind the
    // write and clear of the run's later writes around the line, the whole run can be written
    // before it is read: the reads see the same samples and run four at a time.
    float positions[mox::kBlockSize];
    // Writing the run first overwrites the n oldest samples, so reads must stay clear of them,
    // with 4 samples to spare for the interpolation taps. A line of 1000 and a run of 64 allow
    // delays up to 932.
    const float farthest = len - (float) n - 4.0f;
    // positions has room for kBlockSize entries; a longer run goes sample by sample.
    bool apart = n <= mox::kBlockSize;
    const int w0 = (int) wp;
    const int first = std::min (n, (int) len - w0); // samples before the write position wraps
    if (apart && sm == 0)
    {
        const float d = (time + *m) * perMs;
        apart = d >= 2.0f && d <= farthest; // false for NaN too
        if (apart)
        {
            // positionBehind for each write position wp, wp + 1, ... (whole numbers, so exact)
            for (int i = 0; i < first; ++i)
            {
                // The delay is below the line length here, so adding the length once is enough: 5
                // - 8.5 is -3.5, read at 996.5 in a line of 1000.
                const float q = (wp + (float) i) - d;
                positions[i] = q < 0.0f ? q + len : q;
            }
            for (int i = first; i < n; ++i)
            {
                const float q = (float) (i - first) - d;
                positions[i] = q < 0.0f ? q + len : q;
            }
        }
    }
    else if (apart)
    {
        float w = wp;
        for (int i = 0; i < n; ++i)
        {
            const float d = (time + m[i * sm]) * perMs;
            // One delay out of range sends the whole run to the per-sample loop, which computes
            // its positions afresh.
            apart = apart && d >= 2.0f && d <= farthest;
            positions[i] = positionBehind (w, len, d);
            w += 1.0f;
            if (w >= len)
                w -= len;
        }
    }

    if (apart)
    {
        if (sa == 0)
        {
            mox::blockFill (line + w0, *a, first);
            mox::blockFill (line, *a, n - first);
        }
        else
        {
            // blockCopy is given bytes while blockFill is given samples. The second call covers
            // what wraps to the start of the line, possibly nothing.
            mox::blockCopy (line + w0, a, sizeof (float) * (size_t) first);
            mox::blockCopy (line, a + first, sizeof (float) * (size_t) (n - first));
        }
        a += n * sa;
        m += n * sm;
        wp += (float) n; // at most one wrap: the line is longer than the run
        if (wp >= len)
            wp -= len;
        r.readWrappedRun (positions, dst, n);
        for (int i = 0; i < n; ++i)
            dst[i] = dst[i] + guard;
    }
    else
    {
        // Very short, nearly full-length and non-finite delays end up here, where each read must
        // see the line exactly as it stands after its own write.
        for (int i = 0; i < n; ++i, a += sa, m += sm)
        {
            line[(int) wp] = *a;
            const float d = (time + *m) * perMs;
            dst[i] = r.readWrapped (positionBehind (wp, len, d)) + guard;
            wp += 1.0f;
            if (wp >= len)
                wp -= len;
        }
    }
    writePosition = wp;
    out[0] = dst + n;
    in[0] = a;
    in[1] = m;
}

void UGDelay::process (int n) noexcept { run (n, 0.0f); }

// The guard is added to the output only and never enters the line, so ticks and blocks leave the
// same samples stored.
void UGDelay::tick() noexcept { run (1, mox::kDenormalGuard); }

//==============================================================================
bool EchoModule::prepare()
{
    prepareLine();
    // Once sound has entered, cleared stays false through later silence, so the echoes can ring
    // out; only reset or a new buffer sets it again.
    if (! inputs[0].zero)
        cleared = false;
    if (cleared || ! hasBuffer())
    {
        outputs[0].markZero();
        return true;
    }
    outputs[0].markStream();
    outputs[0].markLive();
    return true;
}

void EchoModule::process (int n) noexcept
{
    auto& o = outputs[0];
    if (cleared || ! hasBuffer())
    {
        o.skip();
        in[0] += strideAudio;
        in[1] += strideMod;
        in[2] += strideGain;
        return;
    }

    const float* a = in[0];
    const float* m = in[1];
    const float* g = in[2];
    // With both controls constant, the delay and gain worked out before the loop serve every
    // sample.
    const bool fixed = strideMod == 0 && strideGain == 0;
    float d = (delayTime + *m) * samplesPerMs;
    float gain = *g;

    for (int i = 0; i < n; ++i)
    {
        if (! fixed)
        {
            d = (delayTime + *m) * samplesPerMs;
            gain = *g;
        }
        // readPosition uses the writePosition member, which therefore has to advance inside the
        // loop. As the slot is not yet overwritten, a delay of 0 reads the oldest sample, one full
        // line back.
        const float y = reader.readWrapped (readPosition (d));
        o.write (y);
        // The delayed sample is fed back with the input: y 0.8, gain 0.5 and input 0.1 store 0.5.
        buffer[(int) writePosition] = y * gain + *a;
        a += strideAudio;
        m += strideMod;
        g += strideGain;
        writePosition += 1.0f;
        if (writePosition >= length)
            writePosition -= length;
    }
    in[0] = a;
    in[1] = m;
    in[2] = g;
}
