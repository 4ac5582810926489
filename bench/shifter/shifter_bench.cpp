// The pitch shifter's sound, measured through the complete effect: voice 1 alone, wet only, no
// delay, no feedback. Steady sines (frequencies whose cycles do not fit the grain) and a
// sawtooth with vibrato, in each shift mode, shifted -12 to +12 semitones and +-15 cents. For
// each: the pitch error in cents, the shifted tone against everything else in dB (least-squares
// sinusoid against the residual), the ripple of the envelope in dB, and the latency (how far
// behind the write position the grains start, mean and largest, in ms), with the distance they
// would start at without the alignment ("nom": the delay, raised to what a faster read needs) and
// the mean offset from it ("off"; a summary per mode at the end). In the Diatonic mode the
// shift comes from the tracked note: the key is the input's note, and the scale and interval
// are picked to give each semitone, the detune giving the cents.
//
// Arguments: [sample rate] [-v] [-s text] [-m mode] [-t bars]: -v prints every case, else the
// summary per signal and mode; -s measures only the signals whose name holds the text, -m only one
// mode; -t syncs the delay to that many bars at 120 beats per minute (0.0625: a sixteenth, 125 ms).

#include "../../tests/core/shifter_measure.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using namespace shifter;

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
    double syncBars = 0.0;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "-v") == 0)
            verbose = true;
        else if (std::strcmp (argv[i], "-s") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp (argv[i], "-m") == 0 && i + 1 < argc)
            onlyMode = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "-t") == 0 && i + 1 < argc)
            syncBars = std::atof (argv[++i]);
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

    if (syncBars > 0.0)
        std::printf ("shifter through the effect, %.0f Hz: voice 1 wet only, delay synced to %g bar at 120 bpm\n", rate, syncBars);
    else
        std::printf ("shifter through the effect, %.0f Hz: voice 1 wet only, no delay\n", rate);
    std::printf ("%-12s mode %-6s %8s %8s %8s %8s %8s %8s %8s\n", "signal", "shift", "err c", "tone dB", "rip dB", "lat ms",
                 "max ms", "nom ms", "off ms");
    // the mean offsets from the nominal start of every case, per mode: shifts down, up, all
    double offSum[3][2] {}, offAbsMax[3][2] {};
    int offCount[3][2] {};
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
                double err = 0, tone = 1e9, ripple = 0, wobble = 0, lat = 0, latMax = 0, off = 0, offMax = 0;
                int count = 0;
            } side[2];
            for (Shift s : shifts)
            {
                const Result r = measure (rate, mode, s, input, sig.hz, sig.vibrato, syncBars);
                if (! r.ok)
                    continue;
                if (verbose)
                {
                    if (sig.vibrato)
                        std::printf ("%-12s %4d %-6s %8.2f %8s %8.2f %8.2f %8.2f %8.2f %8.2f  wobble %.1f c rms\n", sig.name, mode,
                                     shiftName (s).c_str(), r.errorCents, "-", r.rippleDb, r.latencyMeanMs, r.latencyMaxMs,
                                     r.nominalMeanMs, r.offsetMeanMs, r.wobbleCents);
                    else
                        std::printf ("%-12s %4d %-6s %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", sig.name, mode,
                                     shiftName (s).c_str(), r.errorCents, r.toneDb, r.rippleDb, r.latencyMeanMs, r.latencyMaxMs,
                                     r.nominalMeanMs, r.offsetMeanMs);
                }
                const int up = s.total() > 0.0 ? 1 : 0;
                Side& d = side[up];
                d.err = std::max (d.err, std::fabs (r.errorCents));
                d.tone = std::min (d.tone, r.toneDb);
                d.ripple = std::max (d.ripple, r.rippleDb);
                d.wobble = std::max (d.wobble, r.wobbleCents);
                d.lat += r.latencyMeanMs;
                d.latMax = std::max (d.latMax, r.latencyMaxMs);
                d.off += r.offsetMeanMs;
                d.offMax = std::max (d.offMax, std::fabs (r.offsetMeanMs));
                ++d.count;
                offSum[mode][up] += r.offsetMeanMs;
                offAbsMax[mode][up] = std::max (offAbsMax[mode][up], std::fabs (r.offsetMeanMs));
                ++offCount[mode][up];
            }
            for (int k = 0; k < 2; ++k)
            {
                const Side& d = side[k];
                const double c = d.count > 0 ? d.count : 1;
                if (sig.vibrato)
                    std::printf ("SUMMARY %-12s mode %d %-4s worst |err| %6.2f c, wobble %6.1f c rms, ripple %5.2f dB, latency mean %5.2f max %5.2f ms, offset mean %5.2f worst %5.2f ms\n",
                                 sig.name, mode, k == 0 ? "down" : "up", d.err, d.wobble, d.ripple, d.lat / c, d.latMax, d.off / c, d.offMax);
                else
                    std::printf ("SUMMARY %-12s mode %d %-4s worst |err| %6.2f c, tone %6.1f dB, ripple %5.2f dB, latency mean %5.2f max %5.2f ms, offset mean %5.2f worst %5.2f ms\n",
                                 sig.name, mode, k == 0 ? "down" : "up", d.err, d.tone, d.ripple, d.lat / c, d.latMax, d.off / c, d.offMax);
            }
            std::fflush (stdout);
        }
    }
    for (int mode = 0; mode < 3; ++mode)
        for (int k = 0; k < 2; ++k)
            if (offCount[mode][k] > 0)
                std::printf ("OFFSET mode %d %-4s: mean start %+5.2f ms from the nominal over %d cases, the worst case's mean %5.2f ms\n",
                             mode, k == 0 ? "down" : "up", offSum[mode][k] / offCount[mode][k], offCount[mode][k], offAbsMax[mode][k]);
    return 0;
}
