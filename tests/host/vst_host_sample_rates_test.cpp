// The built plug-in restarted by its host at sample rates from ordinary to absurd. A rate the
// effect is made for (up to 384 kHz) runs it, its echoes at their time; any other (above that,
// none, negative, not a number) is refused at once: nothing is sized for it, the audio passes
// through unchanged and the user is told on standard output (no editor is open). Back at 48 kHz
// the effect plays as before.

#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int kBlock = 512;

/** Resident memory of this process in MB. */
double residentMb()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return 0.0;
}

/** Voice 1 alone, dry off: one echo a sixteenth note (125 ms at 120 beats per minute) late. */
tarvo2::hostkit::Chunk echoProgram()
{
    return tarvo2::hostkit::chunkOf (
        "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Echo\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters "
        "TempoSync=\"1\" SyncTime1=\"0.03125\" DryVolume=\"0\" On1=\"1\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\" "
        "Feedback1=\"0\" ShiftMode1=\"0\" Tune1=\"0.5\" FilterType1=\"0\" TimeModSrc1=\"0\" TuneModSrc1=\"0\"/></Program>");
}

/** As a host changes its rate: off, the rate, on again. */
void restartAt (AEffect* effect, float rate)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}

/** Plays a 2 ms burst of 1 kHz, then silence, for 0.25 s at the rate; the time in seconds of the
    loudest output sample after the first 50 ms. */
double echoTime (AEffect* effect, double rate)
{
    std::vector<float> in ((size_t) kBlock), outL ((size_t) kBlock), outR ((size_t) kBlock);
    const long burst = (long) (rate * 0.002), total = (long) (rate * 0.25);
    long loudestAt = 0;
    float loudest = 0.0f;
    for (long start = 0; start < total; start += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            in[(size_t) i] = start + i < burst ? (float) (0.5 * std::sin (6.283185307179586 * 1000.0 * (double) (start + i) / rate)) : 0.0f;
        float* inputs[] = { in.data(), in.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, inputs, outputs, kBlock);
        for (int i = 0; i < kBlock; ++i)
            if (start + i > (long) (rate * 0.05) && std::abs (outL[(size_t) i]) > loudest)
            {
                loudest = std::abs (outL[(size_t) i]);
                loudestAt = start + i;
            }
    }
    return loudest > 0.01f ? (double) loudestAt / rate : -1.0;
}

/** Plays blocks of a tone; the number of output samples that differ from the input's. */
int samplesAltered (AEffect* effect)
{
    std::vector<float> inL ((size_t) kBlock), inR ((size_t) kBlock), outL ((size_t) kBlock), outR ((size_t) kBlock);
    int altered = 0;
    for (int b = 0; b < 16; ++b)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            inL[(size_t) i] = 0.4f * (float) std::sin (0.05 * (b * kBlock + i));
            inR[(size_t) i] = 0.3f * (float) std::sin (0.03 * (b * kBlock + i));
        }
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, inputs, outputs, kBlock);
        for (int i = 0; i < kBlock; ++i)
            altered += (outL[(size_t) i] != inL[(size_t) i] ? 1 : 0) + (outR[(size_t) i] != inR[(size_t) i] ? 1 : 0);
    }
    return altered;
}
} // namespace

TEST (VstHostSampleRates, RatesBeyondTheEffectsAreRefusedAndPassTheAudio)
{
    struct Case
    {
        const char* what;
        float rate;
        bool runs;
    };
    const Case cases[] = {
        { "44.1 kHz", 44100.0f, true },
        { "384 kHz", 384000.0f, true },
        { "just above 384 kHz", 384001.0f, false },
        { "10 MHz", 1.0e7f, false },
        { "0 Hz", 0.0f, false },
        { "-48 kHz", -48000.0f, false },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), false },
        { "infinity", std::numeric_limits<float>::infinity(), false },
    };

    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    const auto program = echoProgram();
    tarvo2::hostkit::setChunk (effect, program);
    ASSERT_NEAR (echoTime (effect, 48000.0), 0.125, 0.01);

    for (const auto& c : cases)
    {
        const double memoryBefore = residentMb();
        testing::internal::CaptureStdout();
        const auto started = std::chrono::steady_clock::now();
        restartAt (effect, c.rate);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const std::string told = testing::internal::GetCapturedStdout();
        const double grewMb = residentMb() - memoryBefore;

        if (c.runs)
        {
            EXPECT_NEAR (echoTime (effect, c.rate), 0.125, 0.01) << c.what;
            EXPECT_EQ (told.find ("passes the audio through"), std::string::npos) << c.what << ": " << told;
            EXPECT_LT (grewMb, 400.0) << c.what;
        }
        else
        {
            EXPECT_EQ (samplesAltered (effect), 0) << c.what << ": the audio does not pass through unchanged";
            EXPECT_NE (told.find ("passes the audio through unchanged: it runs at sample rates up to 384000 Hz"), std::string::npos)
                << c.what << ": told \"" << told << "\"";
            EXPECT_LT (grewMb, 32.0) << c.what << ": memory grew by " << grewMb << " MB";
            EXPECT_LT (seconds, 5.0) << c.what << ": the restart took " << seconds << " s";
        }

        restartAt (effect, 48000.0f);
        EXPECT_NEAR (echoTime (effect, 48000.0), 0.125, 0.01) << "48 kHz after " << c.what;
    }
    tarvo2::hostkit::closePlugin (effect);
}

// A host that restarts the effect again and again at the same refused rate is told once.
TEST (VstHostSampleRates, ARefusedRateIsToldOnceWhileItLasts)
{
    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    testing::internal::CaptureStdout();
    for (int k = 0; k < 3; ++k)
        restartAt (effect, 768000.0f);
    restartAt (effect, 48000.0f);
    restartAt (effect, 768000.0f);
    const std::string told = testing::internal::GetCapturedStdout();
    tarvo2::hostkit::closePlugin (effect);

    int times = 0;
    for (auto at = told.find ("768000 Hz"); at != std::string::npos; at = told.find ("768000 Hz", at + 1))
        ++times;
    EXPECT_EQ (times, 2) << told;
}
