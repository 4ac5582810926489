// Renders a fixed input through every factory program of the built VST plug-in, loaded as a
// host loads it, and compares two such renderings: the 32-bit x86 build's output, and the
// Windows builds' (rendered under Wine), against the x86-64 Linux build's.
//
//   tarvo2_render render <out.raw> [<plugin>]      writes the outputs (float32, interleaved)
//   tarvo2_render compare <a.raw> <b.raw> [<dB>]   prints the differences per program; exits 1
//                                                  when one is over the tolerance (-100 dB, or
//                                                  the one given)
//
// Either command takes "--programs <name>,<name>,..." at the end: only those factory programs,
// in that order (for an emulated run, where rendering all of them takes too long). A name that
// is not in the bank is an error.
//
// The input is made from integer and plain float arithmetic only (no libm), so both builds
// feed the plug-in the very same samples.

#include "tools/hostkit/HostKit.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#ifndef _WIN32
 #include <stdlib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif
#ifndef TARVO2_SOURCE_DIR
 #error "TARVO2_SOURCE_DIR must name the repository"
#endif

namespace
{
constexpr int kBlockSize = 512;
constexpr float kSampleRate = 44100.0f;
constexpr int kFramesPerProgram = 88200; // two seconds
// Difference allowed between the builds, relative to the program's output level: well above
// single-precision rounding (about -140 dB), well below anything audible. Both builds compute
// in IEEE single precision with SSE2 and have so far agreed bit for bit.
constexpr double kToleranceDb = -100.0;

using namespace tarvo2::hostkit;

/** sin (2 pi x) for x in [0, 1), a polynomial: the same bits in every build. */
float sine (float x)
{
    const float t = x < 0.5f ? x : x - 1.0f;        // [-0.5, 0.5)
    const float u = t < -0.25f ? -0.5f - t : (t > 0.25f ? 0.5f - t : t); // [-0.25, 0.25]
    const float w = 6.2831855f * u, w2 = w * w;
    return w * (1.0f - w2 / 6.0f * (1.0f - w2 / 20.0f * (1.0f - w2 / 42.0f * (1.0f - w2 / 72.0f))));
}

/** Notes with six harmonics, gliding between pitches, over a little noise and a click per
    second: something for the pitch tracker, the shifters, filters and delays to work on. */
void makeInput (std::vector<float>& left, std::vector<float>& right)
{
    static const float notes[] = { 220.0f, 261.63f, 329.63f, 392.0f, 293.66f, 246.94f, 440.0f, 174.61f };
    left.assign (kFramesPerProgram, 0.0f);
    right.assign (kFramesPerProgram, 0.0f);
    float phase = 0.0f;
    uint32_t noise = 22222u;
    for (int i = 0; i < kFramesPerProgram; ++i)
    {
        const int note = i / 11025; // quarter seconds
        const float frequency = notes[note % 8];
        phase += frequency / kSampleRate;
        phase -= (float) (int) phase;
        const float age = (float) (i % 11025) / 11025.0f;
        const float envelope = 0.6f * (1.0f - 0.7f * age);
        float tone = 0.0f;
        for (int h = 1; h <= 6; ++h)
        {
            float x = phase * (float) h;
            x -= (float) (int) x;
            tone += sine (x) / (float) h;
        }
        noise = noise * 1664525u + 1013904223u;
        const float hiss = ((float) (noise >> 9) / 8388608.0f - 1.0f) * 0.02f;
        const float click = i % 44100 == 100 ? 0.8f : 0.0f;
        left[(size_t) i] = envelope * tone * 0.5f + hiss + click;
        right[(size_t) i] = envelope * tone * 0.35f - hiss;
    }
}

std::string programName (const std::string& program);

/** The factory bank's programs, each as the text of a "Program" element. */
std::vector<std::string> factoryPrograms()
{
    std::vector<std::string> programs;
    for (auto& program : bankPrograms (readFile (factoryBankPath (TARVO2_SOURCE_DIR))))
        programs.push_back (std::move (program.xml));
    return programs;
}

/** The programs named in a comma-separated list, in its order; all of them for an empty list.
    Empty when a name is not in the bank (and says which). */
std::vector<std::string> chosenPrograms (const std::string& names)
{
    const auto all = factoryPrograms();
    if (names.empty())
        return all;
    std::vector<std::string> chosen;
    size_t start = 0;
    for (;;)
    {
        const size_t comma = names.find (',', start);
        const auto name = names.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        const auto found = std::find_if (all.begin(), all.end(), [&] (const std::string& p) { return programName (p) == name; });
        if (found == all.end())
        {
            std::fprintf (stderr, "no factory program named \"%s\"\n", name.c_str());
            return {};
        }
        chosen.push_back (*found);
        if (comma == std::string::npos)
            return chosen;
        start = comma + 1;
    }
}

std::string& homeFolder()
{
    static std::string h;
    return h;
}

/** The plug-in's entry point. On Linux the plug-in gets a home of its own, where it reads and
    writes its preferences; on Windows (under Wine in the tests) it keeps them where Windows
    ones go. */
PluginMain loadEntry (const char* pluginPath)
{
#ifndef _WIN32
    homeFolder() = makeTemporaryHome ("tarvo2_render_");
    if (homeFolder().empty())
        return nullptr;
    // No display is needed; with DISPLAY unset JUCE would open :0, which may be another
    // program's X server that goes away while this runs.
    setenv ("DISPLAY", ":none", 0);
#endif
    const PluginLibrary library (pluginPath);
    if (! library.isLoaded())
    {
#ifdef _WIN32
        std::fprintf (stderr, "cannot load %s (%s)\n", pluginPath, library.error().c_str());
#else
        std::fprintf (stderr, "%s\n", library.error().c_str());
#endif
        return nullptr;
    }
    return library.entry();
}

int render (const char* outPath, const char* pluginPath, const std::string& names)
{
    const auto programs = chosenPrograms (names);
    if (programs.empty())
        return 2;
    auto entry = loadEntry (pluginPath);
    if (entry == nullptr || programs.empty())
    {
        std::fprintf (stderr, "no VSTPluginMain or no factory programs\n");
        return 2;
    }

    std::vector<float> inL, inR;
    makeInput (inL, inR);
    std::ofstream out (outPath, std::ios::binary | std::ios::trunc);
    std::vector<float> frames ((size_t) kFramesPerProgram * 2);

    for (const auto& program : programs)
    {
        AEffect* effect = entry (versionOnlyCallback);
        if (effect == nullptr)
            return 2;
        auto dispatch = [effect] (VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
        { return effect->dispatcher (effect, opcode, 0, value, ptr, opt); };
        dispatch (effOpen);
        setChunk (effect, chunkOf (program));
        dispatch (effSetSampleRate, 0, nullptr, kSampleRate);
        dispatch (effSetBlockSize, kBlockSize);
        dispatch (effMainsChanged, 1);

        std::vector<float> outL (kBlockSize), outR (kBlockSize);
        for (int start = 0; start < kFramesPerProgram; start += kBlockSize)
        {
            const int n = std::min (kBlockSize, kFramesPerProgram - start);
            float* inputs[] = { inL.data() + start, inR.data() + start };
            float* outputs[] = { outL.data(), outR.data() };
            effect->processReplacing (effect, inputs, outputs, n);
            for (int i = 0; i < n; ++i)
            {
                frames[(size_t) (start + i) * 2] = outL[(size_t) i];
                frames[(size_t) (start + i) * 2 + 1] = outR[(size_t) i];
            }
        }
        dispatch (effMainsChanged, 0);
        dispatch (effClose);
        out.write (reinterpret_cast<const char*> (frames.data()), (std::streamsize) (frames.size() * sizeof (float)));
    }
    // The library stays loaded: JUCE's message thread may outlive effClose.
    removeTemporaryHome (homeFolder());
    return out.good() ? 0 : 2;
}

std::vector<float> readFloats (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> v (bytes.size() / sizeof (float));
    std::memcpy (v.data(), bytes.data(), v.size() * sizeof (float));
    return v;
}

std::string programName (const std::string& program)
{
    const auto at = program.find ("Name=\"");
    return at == std::string::npos ? "?" : program.substr (at + 6, program.find ('"', at + 6) - at - 6);
}

int compare (const char* pathA, const char* pathB, double toleranceDb, const std::string& names)
{
    const auto a = readFloats (pathA), b = readFloats (pathB);
    const auto programs = chosenPrograms (names);
    if (programs.empty())
        return 2;
    const size_t perProgram = (size_t) kFramesPerProgram * 2;
    if (a.empty() || a.size() != b.size() || a.size() != perProgram * programs.size())
    {
        std::printf ("the renderings differ in length (%zu, %zu samples) or are empty\n", a.size(), b.size());
        return 1;
    }

    int failed = 0;
    double worstDb = -1000.0, worstPeak = 0.0;
    size_t identical = 0;
    std::printf ("%-4s %-28s %12s %12s %10s\n", "no.", "program", "output rms", "max |diff|", "diff dB");
    for (size_t p = 0; p < programs.size(); ++p)
    {
        double signal = 0.0, error = 0.0, peak = 0.0;
        bool finite = true;
        for (size_t i = p * perProgram; i < (p + 1) * perProgram; ++i)
        {
            finite = finite && std::isfinite (a[i]) && std::isfinite (b[i]);
            const double d = (double) a[i] - (double) b[i];
            signal += (double) b[i] * b[i];
            error += d * d;
            peak = std::max (peak, std::abs (d));
        }
        const double rms = std::sqrt (signal / (double) perProgram);
        // Relative to the output, and never finer than 1e-9 of full scale for a silent program.
        const double db = error == 0.0 ? -1000.0 : 10.0 * std::log10 (error / std::max (signal, 1.0e-18 * (double) perProgram));
        const bool ok = finite && db <= toleranceDb;
        identical += error == 0.0 ? 1 : 0;
        worstDb = std::max (worstDb, db);
        worstPeak = std::max (worstPeak, peak);
        std::printf ("%-4zu %-28s %12.6f %12.3g %10s%s\n", p + 1, programName (programs[p]).c_str(), rms, peak,
                     error == 0.0 ? "identical" : std::to_string ((int) std::lround (db)).c_str(), ok ? "" : "  OVER");
        failed += ok ? 0 : 1;
    }
    std::printf ("%zu programs, %zu bit for bit identical", programs.size(), identical);
    if (identical < programs.size())
        std::printf ("; largest difference %.1f dB under the output, peak %.3g", -worstDb, worstPeak);
    std::printf ("; tolerance %.0f dB\n", toleranceDb);
    return failed == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string names;
    if (argc >= 4 && std::strcmp (argv[argc - 2], "--programs") == 0)
    {
        names = argv[argc - 1];
        argc -= 2;
    }
    if ((argc == 3 || argc == 4) && std::strcmp (argv[1], "render") == 0)
        return render (argv[2], argc == 4 ? argv[3] : TARVO2_VST_PATH, names);
    if ((argc == 4 || argc == 5) && std::strcmp (argv[1], "compare") == 0)
        return compare (argv[2], argv[3], argc == 5 ? std::atof (argv[4]) : kToleranceDb, names);
    std::fprintf (stderr, "usage: %s render <out.raw> [<plugin>] | compare <a.raw> <b.raw> [<dB>]"
                          " [--programs <name>,<name>...]\n", argv[0]);
    return 2;
}
