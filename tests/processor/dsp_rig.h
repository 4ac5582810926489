/*
 * Lets a test play signals through product modules in a real AudioStream and read back what comes
 * out. Rig owns the engine and registers the module types; a test then creates feeds, modules and
 * taps by id in the main chain, connects them and calls run(). Feeds write their signal block by
 * block, and taps copy what reaches them into a vector. Choose a feed's signal before the engine
 * prepares it, since prepare() marks the output from that choice. The helpers at the end make
 * sines and measure pitch.
 */
#pragma once
// A small engine set-up for driving the product modules with test signals.

#include "engine/module/mox_module.h"
#include "engine/voice/mox_audiostream.h"
#include "processor/dsp/ProductModules.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dsptest
{
constexpr int kFeedType = 61001;
constexpr int kTapType = 61002;
constexpr double kPi = 3.14159265358979323846;

/** Plays a signal from memory as a stream, or a constant as a static (or zero) signal. */
class Feed final : public Module
{
public:
    Feed() { setIO (0, 1); }
    bool prepare() override
    {
        if (signal != nullptr) outputs[0].markStream();
        else if (constant == 0.0f) outputs[0].markZero();
        else outputs[0].markStatic();
        return true;
    }
    void process (int n) noexcept override
    {
        auto& o = outputs[0];
        if (signal == nullptr)
        {
            // A constant needs one write per call, whatever n is.
            if (o.zero) o.skip();
            else o.write (constant);
            return;
        }
        // pos carries over between calls, so block length does not alter the signal. Past its end
        // the stream continues with zeros.
        for (int i = 0; i < n; ++i)
            o.write (pos < signal->size() ? (*signal)[pos++] : 0.0f);
    }
    // The vector is borrowed, so it must outlive the rendering.
    void play (const std::vector<float>* s) { signal = s; pos = 0; }
    void hold (float v) { signal = nullptr; constant = v; }

    const std::vector<float>* signal = nullptr;
    size_t pos = 0;
    float constant = 0.0f;
};

/** Records its input into a buffer reserved beforehand; always active. */
class Tap final : public Module
{
public:
    Tap() { setIO (1, 0); alwaysActive = true; }
    // A static input offers a single value, so the read pointer must stay on it.
    bool prepare() override { stride = inputs[0].isStatic ? 0 : 1; return true; }
    void process (int n) noexcept override
    {
        for (int i = 0; i < n; ++i)
        {
            // Stopping at capacity avoids allocating during processing. Without a reserve()
            // nothing is recorded.
            if (data.size() < data.capacity())
                data.push_back (*in[0]);
            in[0] += stride;
        }
    }
    std::vector<float> data;
    int stride = 1;
};

/** One engine in the main chain: feeds, product modules and taps. */
struct Rig
{
    AudioStream e;

    explicit Rig (float sampleRate)
    {
        e.registerModuleType (kFeedType, [] { return new Feed(); });
        e.registerModuleType (kTapType, [] { return new Tap(); });
        registerProductModules (e);
        e.setSampleRate (sampleRate);
        e.setupInputRoutes();
        e.setupOutputRoutes();
    }

    Feed& feed (int id)
    {
        e.createModule (kFeedType, kChainMain, id);
        return *static_cast<Feed*> (e.getModule (kChainMain, id));
    }

    template <typename T>
    T& module (int type, int id)
    {
        e.createModule (type, kChainMain, id);
        // The cast is unchecked: T must be the class registered under type.
        return *static_cast<T*> (e.getModule (kChainMain, id));
    }

    Tap& tap (int id, int srcModule, int srcOutput, size_t capacity)
    {
        e.createModule (kTapType, kChainMain, id);
        auto& t = *static_cast<Tap*> (e.getModule (kChainMain, id));
        t.data.reserve (capacity);
        e.connect (kChainMain, srcModule, srcOutput, kChainMain, id, 0);
        return t;
    }

    void connect (int srcModule, int srcOutput, int dstModule, int dstInput)
    {
        e.connect (kChainMain, srcModule, srcOutput, kChainMain, dstModule, dstInput);
    }

    /** Feeds 1 to count into inputs 0 to count - 1 of a module. */
    void connectFeeds (int module, int count)
    {
        for (int k = 0; k < count; ++k)
            connect (k + 1, 0, module, k);
    }

    bool send (int moduleId, int type, float f, int i = 0)
    {
        EngineEvent ev;
        ev.chainId = kChainMain;
        ev.moduleId = moduleId;
        ev.type = type;
        ev.floatValue = f;
        ev.intValue = i;
        return e.dispatchEvent (ev);
    }

    /** Renders n samples in host blocks of the given size. */
    void run (int n, int block = 256)
    {
        e.setActive (true);
        // The last block is cut to fit: 300 samples in blocks of 256 run as 256 and 44. A block of
        // 0 would loop forever.
        for (int done = 0; done < n; done += block)
        {
            const int len = std::min (block, n - done);
            e.process (nullptr, nullptr, len, false);
        }
    }
};

inline std::vector<float> sine (double freq, double rate, int n, float amp = 0.5f, double phase = 0.0)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = amp * (float) std::sin (2.0 * kPi * freq * i / rate + phase);
    return s;
}

// Positive when measured is the larger, so passing periods instead of frequencies flips the sign.
// An octave is 1200; both values must be above zero.
inline double cents (double measured, double target) { return 1200.0 * std::log2 (measured / target); }

/** Median period in samples from rising zero crossings (linear interpolation) in [from, to). */
inline double medianPeriod (const std::vector<float>& x, size_t from, size_t to)
{
    std::vector<double> crossings;
    // A pair -0.1, 0.3 crosses at i - 1 + 0.25. The divisor cannot be zero, as the first sample is
    // below zero and the second is not.
    for (size_t i = from + 1; i < to && i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
            crossings.push_back ((double) (i - 1) + (double) x[i - 1] / ((double) x[i - 1] - (double) x[i]));
    std::vector<double> periods;
    for (size_t k = 1; k < crossings.size(); ++k)
        periods.push_back (crossings[k] - crossings[k - 1]);
    // Fewer than two crossings leave no period; callers must expect 0.0 before dividing by the
    // result.
    if (periods.empty())
        return 0.0;
    std::sort (periods.begin(), periods.end());
    // The median shrugs off a stray crossing that would shift a mean. For an even count this takes
    // the upper middle value.
    return periods[periods.size() / 2];
}
} // namespace dsptest
