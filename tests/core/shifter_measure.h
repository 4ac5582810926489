#pragma once
// One voice of the complete effect shifting a test signal: voice 1 alone, wet only, no delay,
// no feedback, in a shift mode, measured by its pitch error, the shifted tone against
// everything else, the ripple of its envelope and how far behind the input its grains start.
// In the Diatonic mode the shift comes from the tracked note: the key is the input's note, and
// the scale and interval are picked to give the semitones, the detune giving the cents.

#include "processor_graph_harness.h"
#include "processor/dsp/DiatonicScale.h"
#include "processor/dsp/ShiftModule.h"
#include "tests/support/tone_analysis.h"

#include <utility>

namespace shifter
{
using VP = VoiceParameter::Offset;
namespace PI = ParameterIndex;

inline int vp (VP offset) { return voiceParameterIndex (1, offset); }

struct Shift
{
    int semitones;
    float cents; // added detune
    double total() const { return semitones * 100.0 + cents; }
};

struct Result
{
    double errorCents = 0.0, toneDb = 0.0, rippleDb = 0.0, wobbleCents = 0.0;
    double latencyMeanMs = 0.0, latencyMaxMs = 0.0;
    // the distance each grain would start at without the alignment (the set delay, raised to
    // what the grain's read speed needs), and how far the real start lies from it
    double nominalMeanMs = 0.0, offsetMeanMs = 0.0, offsetMaxMs = 0.0;
    double setMs = 0.0; // the delay the shifter was fed
    bool ok = true;
};

/** Scale row and interval item (0..14) that move the key's tonic by the given semitones. */
inline bool diatonicFor (int key, int semitones, int& scale, int& item)
{
    for (int sc = 0; sc < dsp::kNumScales; ++sc)
        for (int v = 0; v <= 14; ++v)
        {
            dsp::DiatonicScale s;
            s.setKey (key);
            s.setScale (sc);
            if (v < 7)
                s.setInterval (7 - v, 1);
            else
                s.setInterval (v - 7, 0);
            if (s.getInterval (key).semitones == semitones)
            {
                scale = sc;
                item = v;
                return true;
            }
        }
    return false;
}

/** The distance (ms) an unmodulated grain starts at without alignment: the delay (none in the
    Diatonic mode), at least 5 ms for a shift up, and far enough back for a faster read to stay
    behind the write position, 1 ms to spare, over the grain's length. */
inline double nominalStartMs (int mode, double delayMs, double rate, double grainMs, double sampleRate)
{
    double d = mode == 2 ? 0.0 : delayMs;
    d = std::max (d, rate >= 1.0 ? 5.0 : 0.0);
    if (rate >= 1.0)
        d = std::max (d, (rate - 1.0) * grainMs + 1.0);
    return std::max (d, 3000.0 / sampleRate);
}

/** Grain start delays, read after every block, against their nominal distances. */
struct LatencyProbe
{
    const ShiftModule* m = nullptr;
    const Module* delay = nullptr; // what feeds the shifter its delay time
    double sampleRate = 44100.0;
    int countA = 0, countB = 0, n = 0;
    double sum = 0.0, max = 0.0, nominalSum = 0.0, offsetSum = 0.0, offsetMax = 0.0, delayMs = 0.0;

    void poll()
    {
        if (m == nullptr)
            return;
        delayMs = delay != nullptr ? delay->outputs[0].buffer[0] : 0.0;
        for (auto [g, c] : { std::pair { &m->getGrainA(), &countA }, std::pair { &m->getGrainB(), &countB } })
            if (g->getStartCount() != *c)
            {
                *c = g->getStartCount();
                sum += g->getDelayMs();
                max = std::max (max, (double) g->getDelayMs());
                const double nominal = nominalStartMs (g->mode, delayMs, g->getBaseRate(), g->getStartGrainMs(), sampleRate);
                nominalSum += nominal;
                offsetSum += g->getDelayMs() - nominal;
                offsetMax = std::max (offsetMax, std::fabs (g->getDelayMs() - nominal));
                ++n;
            }
    }
};

/** syncBars > 0: the delay synced to that many bars at 120 beats per minute, else none (the
    voice's least, 5 ms). */
inline Result measure (float rate, int mode, Shift shift, const std::vector<float>& input, double inputHz, bool vibrato,
                       double syncBars = 0.0)
{
    Result r;
    EffectHarness h (rate);
    h.setItem (PI::TempoSync, syncBars > 0.0 ? 1 : 0, 2);
    if (syncBars > 0.0)
        h.set (vp (VP::SyncTime), (float) (syncBars / 2.0));
    h.setItem (vp (VP::ShiftMode), mode, 3);
    if (mode == 2)
    {
        const int key = ((int) std::lround (69.0 + 12.0 * std::log2 (inputHz / 440.0)) % 12 + 12) % 12;
        int scale = 0, item = 7;
        if (! diatonicFor (key, shift.semitones, scale, item))
        {
            r.ok = false;
            return r;
        }
        h.setItem (PI::TrackKey, key, 12);
        h.setItem (PI::TrackScale, scale, 10);
        h.set (vp (VP::DiatonicTune), (100.0f * (float) item + shift.cents) / 1400.0f);
    }
    else
        h.set (vp (VP::Tune), (float) (shift.total() + 1200.0) / 2400.0f);

    LatencyProbe probe;
    probe.m = dynamic_cast<const ShiftModule*> (h.engine->getModule (5, 93));
    probe.delay = h.engine->getModule (5, 78);
    probe.sampleRate = rate;
    const int settle = (int) (0.6 * rate);
    std::vector<float> out (input.size(), 0.0f);
    for (int done = 0; done < (int) input.size(); done += h.block)
    {
        const int len = std::min (h.block, (int) input.size() - done);
        h.render (input.data() + done, input.data() + done, out.data() + done, nullptr, len);
        if (done >= settle)
            probe.poll();
    }
    r.latencyMeanMs = probe.n > 0 ? probe.sum / probe.n : 0.0;
    r.latencyMaxMs = probe.max;
    r.nominalMeanMs = probe.n > 0 ? probe.nominalSum / probe.n : 0.0;
    r.offsetMeanMs = probe.n > 0 ? probe.offsetSum / probe.n : 0.0;
    r.offsetMaxMs = probe.offsetMax;
    r.setMs = probe.delayMs;

    const int len = (int) input.size() - settle;
    const double ratio = std::pow (2.0, shift.total() / 1200.0);
    if (! vibrato)
    {
        const double expected = inputHz * ratio;
        const tone::Fit f = tone::fitTone (out, settle, len, expected, rate);
        r.errorCents = tone::cents (f.freq, expected);
        r.toneDb = f.toneDb;
        r.rippleDb = tone::envelopeRippleDb (out, settle, len, f.freq, rate);
    }
    else
    {
        // the input's pitch, known at every sample
        const double depth = 30.0, vibHz = 5.5;
        auto expected = [&] (double t) { return ratio * inputHz * std::pow (2.0, depth / 1200.0 * std::sin (2.0 * tone::kPi * vibHz * t / rate)); };
        const auto e = tone::trackError (out, settle, len, rate, expected, inputHz * ratio * 0.8, inputHz * ratio * 1.25);
        r.errorCents = e.meanCents;
        r.wobbleCents = e.rmsCents;
        r.rippleDb = tone::envelopeRippleDb (out, settle, len, inputHz * ratio, rate);
    }
    return r;
}

inline std::vector<float> sineInput (double hz, float rate, int n)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = 0.5f * (float) std::sin (2.0 * tone::kPi * hz * i / rate);
    return s;
}

/** Band-limited sawtooth (partials below 10 kHz) at hz with a 5.5 Hz, +-30 cent vibrato. */
inline std::vector<float> sawInput (double hz, float rate, int n)
{
    std::vector<float> s ((size_t) n);
    double phase = 0.0;
    const int partials = (int) (10000.0 / (hz * 1.02));
    for (int i = 0; i < n; ++i)
    {
        double x = 0.0;
        for (int k = 1; k <= partials; ++k)
            x += std::sin (2.0 * tone::kPi * k * phase) / k;
        s[(size_t) i] = (float) (0.25 * x);
        phase += hz * std::pow (2.0, 30.0 / 1200.0 * std::sin (2.0 * tone::kPi * 5.5 * i / rate)) / rate;
        phase -= std::floor (phase);
    }
    return s;
}
} // namespace shifter
