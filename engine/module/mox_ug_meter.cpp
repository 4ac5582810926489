/*
 * Measures a signal's level and records signals for debugging. The meter follows the peak in a
 * private variable and publishes it once per block through atomics in its record, so a reader on
 * another thread takes no lock. The recorder fills a buffer allocated at construction, and
 * converts it to a WAV file only when writeFile() is called or the object is destroyed. In both
 * units prepare() fixes the input stride before process() reads, and process() leaves the input
 * pointer n samples further on.
 */
#include "engine/module/mox_ug_meter.h"
#include "engine/module/mox_kernels.h"
#include "engine/mox_chain.h"
#include "engine/voice/mox_audiostream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

//==============================================================================
bool UGLevelMeter::prepare()
{
    stride = mox::strideOf (inputs[0]);
    return true;
}

namespace
{
// Multiplied in once per sample: a peak of 1 falls to about 0.37 after 10000 quiet samples.
constexpr float kMeterDecay = 0.9999f;
constexpr int kRun = 8; // samples the meter looks over at once

/** One sample of the peak follower: a new peak, or the old one decayed. */
inline float followPeak (float p, float a) noexcept
{
    // A NaN sample fails the comparison, so the peak decays as it would for silence.
    return a >= p ? a : p * kMeterDecay;
}

/** The largest |x| of kRun (eight) samples, 0 when there is none; NaN samples are passed over. */
inline float runMagnitude (const float* x, int stride) noexcept
{
    static_assert (kRun == 8, "the vector path reads two groups of four");
#if defined(__SSE2__)
    if (stride == 1)
    {
        // The mask clears the sign bit of each lane, which gives |x| without a branch.
        const __m128 absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        // maxps keeps its second operand when either is NaN, so NaN lanes leave the running maximum
        __m128 m = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x), absMask), _mm_setzero_ps());
        m = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (x + 4), absMask), m);
        // no NaN and no -0 is left: the order of the last steps cannot change the result
        m = _mm_max_ps (m, _mm_movehl_ps (m, m));
        m = _mm_max_ss (m, _mm_shuffle_ps (m, m, 1));
        return _mm_cvtss_f32 (m);
    }
#endif
    // Serves other strides, including 0 for a value that does not advance. A NaN fails a > m here
    // too, so both paths agree.
    float m = 0.0f;
    for (int k = 0; k < kRun; ++k)
    {
        const float a = std::fabs (x[k * stride]);
        m = a > m ? a : m;
    }
    return m;
}
} // namespace

void UGLevelMeter::process (int n) noexcept
{
    const float* x = in[0];
    float p = peak;
    float loudest = 0.0f; // largest |x| of the block; NaN samples leave it alone
    int i = 0;

    // Runs of eight samples: when none of them reaches the peak as it decays over the run (it only
    // falls, so its seventh decayed value bounds every comparison), the peak just decays, by the
    // same multiplications as sample by sample.
    for (; i + kRun <= n; i += kRun, x += kRun * stride)
    {
        const float runMax = runMagnitude (x, stride);
        loudest = runMax > loudest ? runMax : loudest;

        // With p = 1 the seventh decayed value is about 0.9993. A run whose maximum is 0.9990
        // cannot set a peak, so p becomes about 0.9992. The test is strict because followPeak
        // takes a sample equal to the peak; a run that reaches q is stepped sample by sample.
        float q = p;
        for (int k = 0; k < kRun - 1; ++k)
            q = q * kMeterDecay;
        if (runMax < q)
            p = q * kMeterDecay;
        else
            for (int k = 0; k < kRun; ++k)
                p = followPeak (p, std::fabs (x[k * stride]));
    }
    // The fewer than eight samples left after the runs.
    for (; i < n; ++i, x += stride)
    {
        const float a = std::fabs (*x);
        loudest = a > loudest ? a : loudest;
        p = followPeak (p, a);
    }

    in[0] = x;
    peak = p;
    record.peak.store (p, std::memory_order_relaxed);
    // Tested on this block's own samples, not on p: a peak still decaying from an earlier block
    // would set the flag again after a reader had cleared it. The flag is only ever set here, and
    // exactly 1.0 does not count.
    if (loudest > 1.0f)
        record.clip.store (true, std::memory_order_release);
}

void UGLevelMeter::reset()
{
    peak = 0.0f;
    record.peak.store (0.0f, std::memory_order_relaxed);
    record.clip.store (false, std::memory_order_release);
}

void UGLevelMeter::silence() noexcept
{
    // The private peak has to go as well, or the next block would publish the old level again.
    peak = 0.0f;
    record.peak.store (0.0f, std::memory_order_relaxed);
}

//==============================================================================
UGDbgDump::UGDbgDump()
{
    setIO (1, 0);
    alwaysActive = true;
    active = true;
    wantsBeginBlock = true;
    // The full size is reserved here, 4 MiB for 2097152 samples of two bytes, so that process()
    // never allocates.
    samples.resize ((size_t) kMaxSamples);
}

UGDbgDump::~UGDbgDump()
{
    if (samplesWritten > 0)
        writeFile();
}

// The limits are tested before the cast, since converting a float outside the range of int is
// undefined. Example: x = 0.5 with gain 1 gives 16383.5, stored as 16383.
int16_t UGDbgDump::toSample (float x, float g) noexcept
{
    const float v = x * 32767.0f * g;
    if (! (v == v))
        return 0;
    if (v >= 32767.0f)
        return 32767;
    if (v <= -32768.0f)
        return -32768;
    return (int16_t) (int) v;
}

bool UGDbgDump::beginBlock()
{
    marker = true;
    return true;
}

bool UGDbgDump::handleEvent (const EngineEvent& e, Chain&)
{
    if (e.type == EngineEventType::SetValue)
    {
        gain = e.floatValue;
        return true;
    }
    if (e.type == EngineEventType::SetDumpMode)
    {
        mode = e.intValue;
        return true;
    }
    return false;
}

bool UGDbgDump::prepare()
{
    stride = mox::strideOf (inputs[0]);
    // In this mode each prepare() starts a new mark, on top of the one from beginBlock().
    if (mode == SubBlockMarker)
        marker = true;
    return true;
}

void UGDbgDump::process (int n) noexcept
{
    // Once the buffer is full, room and count are 0: nothing more is stored, but the input still
    // advances by n.
    const int room = kMaxSamples - samplesWritten;
    const int count = std::max (0, std::min (n, room));
    int16_t* dst = samples.data() + samplesWritten;
    const float* x = in[0];

    if (mode == HostBlockMarker || mode == SubBlockMarker)
    {
        for (int i = 0; i < count; ++i)
        {
            // Only the first sample after the marker was raised is positive; the rest of the
            // stretch is negative.
            dst[i] = marker ? (int16_t) 10000 : (int16_t) -10000;
            marker = false;
        }
        // Samples that were dropped use up the marker too.
        if (count < n)
            marker = false;
    }
    else if (mode == VoiceUsage)
    {
        int16_t v = 0;
        const VoiceManager* vm = engine->getVoiceManager();
        const int slots = vm != nullptr ? vm->getSlotCount() : 0;
        // Without a voice manager or slots the value stays 0, which also keeps the division below
        // from a zero divisor.
        if (slots > 0)
        {
            int used = 0;
            for (int s = 0; s < slots; ++s)
            {
                const VoiceSlot* slot = vm->getSlot (s);
                if (slot != nullptr && (slot->state == 1 || slot->state == 2))
                    ++used;
            }
            // Multiplying first keeps the fraction in integer arithmetic: 3 of 8 slots give 98301
            // / 8 = 12287.
            v = (int16_t) (used * 32767 / slots);
        }
        std::fill (dst, dst + count, v);
    }
    else
    {
        for (int i = 0; i < count; ++i)
            dst[i] = toSample (x[i * stride], gain);
    }

    in[0] = x + n * stride;
    samplesWritten += count;
}

namespace
{
// Writes the low bytes first whatever the byte order of the host: 0x1234 in two bytes becomes 34
// 12.
void putLE (unsigned char* p, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (unsigned char) ((v >> (8 * i)) & 0xffu);
}
} // namespace

bool UGDbgDump::writeFile (const std::string& path) const
{
    std::string name = path;
    if (name.empty())
    {
        char buf[64];
        std::snprintf (buf, sizeof buf, "dbgdump%i.wav", moduleId);
        name = buf;
    }

    std::FILE* f = std::fopen (name.c_str(), "wb");
    if (f == nullptr)
        return false;

    // Two bytes per sample. 1000 samples give 2000 data bytes and a RIFF size of 2036, which
    // leaves out the first eight bytes of the file.
    const uint32_t dataBytes = (uint32_t) samplesWritten * 2u;
    unsigned char h[44];
    std::memcpy (h, "RIFF", 4);
    putLE (h + 4, 36u + dataBytes, 4);
    std::memcpy (h + 8, "WAVEfmt ", 8);
    putLE (h + 16, 16, 4);
    putLE (h + 20, 1, 2);
    putLE (h + 22, 1, 2);
    putLE (h + 24, 44100, 4);
    putLE (h + 28, 88200, 4);
    putLE (h + 32, 2, 2);
    putLE (h + 34, 16, 2);
    std::memcpy (h + 36, "data", 4);
    putLE (h + 40, dataBytes, 4);

    bool ok = std::fwrite (h, 1, sizeof h, f) == sizeof h;
    // Converted in pieces of 4096 samples, which fill the 8192-byte chunk exactly; the first short
    // write ends the loop.
    for (int i = 0; ok && i < samplesWritten; i += 4096)
    {
        unsigned char chunk[8192];
        const int m = std::min (4096, samplesWritten - i);
        for (int k = 0; k < m; ++k)
            putLE (chunk + 2 * k, (uint32_t) (uint16_t) samples[(size_t) (i + k)], 2);
        ok = std::fwrite (chunk, 1, (size_t) m * 2, f) == (size_t) m * 2;
    }
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its own failure counts too, because buffered data may only reach the disk then.
    return std::fclose (f) == 0 && ok;
}
