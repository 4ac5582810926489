// The pitch shifter's sound, measured through the complete effect: voice 1 alone, wet only, no
// delay, no feedback. Steady sines (frequencies whose cycles do not fit the grain) and a
// sawtooth with vibrato, in each shift mode, shifted -12 to +12 semitones and +-15 cents. For
// each: the pitch error in cents, the shifted tone against everything else in dB (least-squares
// sinusoid against the residual), the ripple of the envelope in dB, and the latency (how far
// behind the write position the grains start, mean and largest, in ms). In the Diatonic mode the
// shift comes from the tracked note: the key is the input's note, and the scale and interval
// are picked to give each semitone, the detune giving the cents.
//
// Arguments: [sample rate] [-v] [-s text] [-m mode]: -v prints every case, else the summary per
// signal and mode; -s measures only the signals whose name holds the text, -m only one mode.

#include "../../tests/core/processor_graph_harness.h"
#include "../../tests/support/tone_analysis.h"
#include "processor/dsp/DiatonicScale.h"
#include "processor/dsp/ShiftModule.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using VP = VoiceParameter::Offset;
namespace PI = ParameterIndex;

int vp (VP offset) { return voiceParameterIndex (1, offset); }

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
    bool ok = true;
};

/** Scale row and interval item (0..14) that move the key's tonic by the given semitones. */
bool diatonicFor (int key, int semitones, int& scale, int& item)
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

/** Grain start delays, read after every block. */
struct LatencyProbe
{
    const ShiftModule* m = nullptr;
    int countA = 0, countB = 0, n = 0;
    double sum = 0.0, max = 0.0;

    void poll()
    {
        if (m == nullptr)
            return;
        for (auto [g, c] : { std::pair { &m->getGrainA(), &countA }, std::pair { &m->getGrainB(), &countB } })
            if (g->getStartCount() != *c)
            {
                *c = g->getStartCount();
                sum += g->getDelayMs();
                max = std::max (max, (double) g->getDelayMs());
                ++n;
            }
    }
};

Result measure (float rate, int mode, Shift shift, const std::vector<float>& input, double inputHz, bool vibrato)
{
    Result r;
    EffectHarness h (rate);
    h.setItem (PI::TempoSync, 0, 2);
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

std::vector<float> sineInput (double hz, float rate, int n)
{
    std::vector<float> s ((size_t) n);
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = 0.5f * (float) std::sin (2.0 * tone::kPi * hz * i / rate);
    return s;
}

/** Band-limited sawtooth (partials below 10 kHz) at hz with a 5.5 Hz, +-30 cent vibrato. */
std::vector<float> sawInput (double hz, float rate, int n)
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

std::string shiftName (Shift s)
{
    char b[32];
    if (s.cents != 0.0f)
        std::snprintf (b, sizeof b, "%+.0fc", s.cents);
    else
        std::snprintf (b, sizeof b, "%+dst", s.semitones);
    return b;
}
} // namespace

int main (int argc, char** argv)
{
    float rate = 44100.0f;
    bool verbose = false;
    const char* only = "";
    int onlyMode = -1;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "-v") == 0)
            verbose = true;
        else if (std::strcmp (argv[i], "-s") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "-m") == 0 && i + 1 < argc)
            onlyMode = std::atoi (argv[++i]);
        else
            rate = (float) std::atof (argv[i]);
    }
    std::vector<Shift> shifts;
    for (int s = -12; s <= 12; ++s)
        if (s != 0)
            shifts.push_back ({ s, 0.0f });
    shifts.push_back ({ 0, -15.0f });
    shifts.push_back ({ 0, 15.0f });

    struct Signal
    {
        const char* name;
        double hz;
        bool vibrato;
    };
    const Signal signals[] = { { "sine 415.3", 415.3, false }, { "sine 220", 220.0, false },
                               { "sine 146.3", 146.3, false }, { "sine 1109.7", 1109.7, false },
                               { "saw 220 vib", 220.0, true } };
    const int n = (int) (1.6 * rate);

    std::printf ("shifter through the effect, %.0f Hz: voice 1 wet only, no delay\n", rate);
    std::printf ("%-12s mode %-6s %8s %8s %8s %8s %8s\n", "signal", "shift", "err c", "tone dB", "rip dB", "lat ms", "max ms");
    for (const auto& sig : signals)
    {
        if (std::strstr (sig.name, only) == nullptr)
            continue;
        const auto input = sig.vibrato ? sawInput (sig.hz, rate, n) : sineInput (sig.hz, rate, n);
        for (int mode = 0; mode < 3; ++mode)
        {
            if (onlyMode >= 0 && mode != onlyMode)
                continue;
            // summary: worst downward (below unison) and upward
            struct Side
            {
                double err = 0, tone = 1e9, ripple = 0, wobble = 0, lat = 0, latMax = 0;
                int count = 0;
            } side[2];
            for (Shift s : shifts)
            {
                const Result r = measure (rate, mode, s, input, sig.hz, sig.vibrato);
                if (! r.ok)
                    continue;
                if (verbose)
                {
                    if (sig.vibrato)
                        std::printf ("%-12s %4d %-6s %8.2f %8s %8.2f %8.2f %8.2f  wobble %.1f c rms\n", sig.name, mode,
                                     shiftName (s).c_str(), r.errorCents, "-", r.rippleDb, r.latencyMeanMs,
                                     r.latencyMaxMs, r.wobbleCents);
                    else
                        std::printf ("%-12s %4d %-6s %8.2f %8.2f %8.2f %8.2f %8.2f\n", sig.name, mode, shiftName (s).c_str(),
                                     r.errorCents, r.toneDb, r.rippleDb, r.latencyMeanMs, r.latencyMaxMs);
                }
                Side& d = side[s.total() > 0.0 ? 1 : 0];
                d.err = std::max (d.err, std::fabs (r.errorCents));
                d.tone = std::min (d.tone, r.toneDb);
                d.ripple = std::max (d.ripple, r.rippleDb);
                d.wobble = std::max (d.wobble, r.wobbleCents);
                d.lat += r.latencyMeanMs;
                d.latMax = std::max (d.latMax, r.latencyMaxMs);
                ++d.count;
            }
            for (int k = 0; k < 2; ++k)
            {
                const Side& d = side[k];
                if (sig.vibrato)
                    std::printf ("SUMMARY %-12s mode %d %-4s worst |err| %6.2f c, wobble %6.1f c rms, ripple %5.2f dB, latency mean %5.2f max %5.2f ms\n",
                                 sig.name, mode, k == 0 ? "down" : "up", d.err, d.wobble, d.ripple,
                                 d.count > 0 ? d.lat / d.count : 0.0, d.latMax);
                else
                    std::printf ("SUMMARY %-12s mode %d %-4s worst |err| %6.2f c, tone %6.1f dB, ripple %5.2f dB, latency mean %5.2f max %5.2f ms\n",
                                 sig.name, mode, k == 0 ? "down" : "up", d.err, d.tone, d.ripple,
                                 d.count > 0 ? d.lat / d.count : 0.0, d.latMax);
            }
            std::fflush (stdout);
        }
    }
    return 0;
}
