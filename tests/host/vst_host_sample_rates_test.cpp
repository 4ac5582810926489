// The built plug-in restarted by its host at sample rates from ordinary to absurd. A rate the
// effect is made for (up to 384 kHz) runs it, its echoes at their time; any other (above that,
// none, negative, not a number) is refused at once: nothing is sized for it, the blocks pass what
// a load passes (the dry path at its level, a mono input on both sides), and the user is told on
// standard output at once and in the editor's window when one opens. Back at 48 kHz the effect
// plays as before.

#include "processor/ParameterTable.h"
#include "product_editor_fixture.h"
#include "tools/hostkit/HostKit.h"

#include <gtest/gtest.h>

#include <pluginterfaces/vst2.x/aeffectx.h>

#include <algorithm>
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

/** Two tones, a different one on each input. */
float inputAt (long t, int channel)
{
    return channel == 0 ? 0.4f * (float) std::sin (0.05 * (double) t) : 0.3f * (float) std::sin (0.03 * (double) t + 1.0);
}

/** Plays blocks of the two tones from the block after `from`; hands each block's input and output
    to check (block start, left and right input, left and right output). */
template <typename Check>
long play (AEffect* effect, long from, int blocks, Check&& check)
{
    std::vector<float> inL ((size_t) kBlock), inR ((size_t) kBlock), outL ((size_t) kBlock), outR ((size_t) kBlock);
    for (int b = 0; b < blocks; ++b, from += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            inL[(size_t) i] = inputAt (from + i, 0);
            inR[(size_t) i] = inputAt (from + i, 1);
        }
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, inputs, outputs, kBlock);
        check (from, inL, inR, outL, outR);
    }
    return from;
}

/** Plays blocks of the two tones; the number of output samples that are not silent. */
int samplesSounding (AEffect* effect)
{
    int sounding = 0;
    play (effect, 0, 16, [&] (long, const auto&, const auto&, const auto& outL, const auto& outR)
    {
        for (int i = 0; i < kBlock; ++i)
            sounding += (outL[(size_t) i] != 0.0f ? 1 : 0) + (outR[(size_t) i] != 0.0f ? 1 : 0);
    });
    return sounding;
}

/** Every voice off, the dry signal on at some level or off: all that sounds is the dry path. */
tarvo2::hostkit::Chunk dryProgram (bool dryOn)
{
    return tarvo2::hostkit::chunkOf (
        std::string ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Dry\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters ")
        + (dryOn ? "DryVolume=\"0.727272749\" " : "DryVolume=\"0\" ")
        + "OutputVolume=\"0.761363626\" InputVolume=\"0.772727251\" On1=\"0\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\"/></Program>");
}

/** One input (mono in, stereo out) or two, set while the effect is off. */
void setInputs (AEffect* effect, int inputs)
{
    VstSpeakerArrangement in {}, out {};
    in.type = inputs == 1 ? kSpeakerArrMono : kSpeakerArrStereo;
    in.numChannels = inputs;
    out.type = kSpeakerArrStereo;
    out.numChannels = 2;
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out, 0.0f);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}


/** Waits until the effect's message-thread pump has run with the editor open, at most timeoutMs:
    a Dry level the host sets shows on the editor's knob. The pump run that hands the level on
    also asks for a refused rate's alert when one is due, and both reach the message thread
    through its queue: once the knob shows the level, any alert has been asked for, and only its
    window's mapping may still be on the way. */
bool pumpRanWithTheEditorOpen (AEffect* effect, tarvo2::testhost::EditorWindow& window, int timeoutMs)
{
    using namespace tarvo2::testhost;
    const auto& rows = EditorLayout::rows();
    const auto knob = std::find_if (rows.begin(), rows.end(),
                                    [] (const auto& row) { return row.parameters[0] == ParameterIndex::DryVolume; });
    if (knob == rows.end())
        return false;
    const Area area = areaOf (knob->id);
    const Screenshot before = window.grab();
    const float level = effect->getParameter (effect, ParameterIndex::DryVolume);
    effect->setParameter (effect, ParameterIndex::DryVolume, level < 0.5f ? level + 0.3f : level - 0.3f);
    return eventually ([&] { return changesIn (before, window.grab(), area) > 20; }, timeoutMs);
}

/** Expects the alert to say what a refused rate of 500 kHz says: its message and title, read as
    pixels against tests/host/reference/refused_rate_alert.png (TARVO2_WRITE_REFERENCE=1 writes it
    when it is missing). Any other window titled "Tarvo2", or other text, differs in hundreds of
    pixels. The rows of its OK button, which lights under a pointer that rests there, are left out. */
void expectTheRefusedRateMessage (const tarvo2::testhost::Screenshot& alert)
{
    const int buttonTop = alert.height - 40;
    tarvo2::testhost::expectLikeReference (alert, std::string (TARVO2_SOURCE_DIR) + "/tests/host/reference/refused_rate_alert.png",
                                           ::testing::TempDir() + "refused_rate_alert.png", 20,
                                           [buttonTop] (int y) { return y < buttonTop; });
}
} // namespace

TEST (VstHostSampleRates, RatesBeyondTheEffectsAreRefusedAndPassTheDryPath)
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
            EXPECT_EQ (told.find ("Tarvo2 is off"), std::string::npos) << c.what << ": " << told;
            EXPECT_LT (grewMb, 400.0) << c.what;
        }
        else
        {
            // The program's dry signal is off: nothing sounds.
            EXPECT_EQ (samplesSounding (effect), 0) << c.what << ": more than the dry path passes";
            EXPECT_NE (told.find ("Tarvo2 is off and passes only its dry signal: it runs at sample rates up to 384000 Hz"),
                       std::string::npos)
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

// At a refused rate the blocks carry what they carry while a program loads: the input through the
// dry path at the program's level (as the effect renders it at 48 kHz with every voice off),
// silence with the dry signal off, and a mono input on both sides; never the raw input. Also when
// the host's first rate is refused and the program comes after it, as a host restoring a session
// at that rate does.
TEST (VstHostSampleRates, ARefusedRatePassesWhatALoadPasses)
{
    struct Case
    {
        const char* what;
        int inputs;
        bool dryOn;
        bool refusedFromTheStart;
    };
    const Case cases[] = {
        { "stereo, the dry signal at a level", 2, true, false },
        { "mono in, stereo out", 1, true, false },
        { "the dry signal off", 2, false, false },
        { "refused from the start", 2, true, true },
        { "mono, refused from the start", 1, true, true },
    };
    constexpr float kRefused = 500000.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback,
                                                       c.refusedFromTheStart ? kRefused : 48000.0f, kBlock, error);
        ASSERT_NE (effect, nullptr) << error;
        testing::internal::CaptureStdout();
        setInputs (effect, c.inputs);
        tarvo2::hostkit::setChunk (effect, dryProgram (c.dryOn));
        long t = 0;
        if (! c.refusedFromTheStart)
        {
            t = play (effect, t, 20, [] (long, const auto&, const auto&, const auto&, const auto&) {});
            restartAt (effect, kRefused);
        }

        // What the refused blocks gave for which input.
        std::vector<float> inL, inR, outL, outR;
        t = play (effect, t, 20, [&] (long, const auto& l, const auto& r, const auto& ol, const auto& orr)
        {
            inL.insert (inL.end(), l.begin(), l.end());
            inR.insert (inR.end(), r.begin(), r.end());
            outL.insert (outL.end(), ol.begin(), ol.end());
            outR.insert (outR.end(), orr.begin(), orr.end());
        });

        // The program's level as the effect renders it, back at a rate it runs at.
        restartAt (effect, 48000.0f);
        float gain = -1.0f;
        play (effect, t, 40, [&] (long, const auto& l, const auto&, const auto& ol, const auto&)
        {
            gain = ol[100] / l[100];
        });
        testing::internal::GetCapturedStdout();
        tarvo2::hostkit::closePlugin (effect);

        if (c.dryOn)
        {
            EXPECT_GT (gain, 0.2f);
            EXPECT_LT (gain, 0.8f);
        }
        else
            EXPECT_EQ (gain, 0.0f);
        ASSERT_EQ (outL.size(), (size_t) 20 * kBlock) << "the refused blocks were not all played";
        const auto& rightIn = c.inputs == 1 ? inL : inR;
        double worst = 0.0;
        size_t wrong = 0;
        for (size_t i = 0; i < outL.size(); ++i)
        {
            const double error = std::max (std::abs (outL[i] - gain * inL[i]), std::abs (outR[i] - gain * rightIn[i]));
            worst = std::max (worst, error);
            wrong += error > 1.0e-6 ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0u) << "of " << outL.size() << " samples, not the input at gain " << gain
                              << "; worst difference " << worst << " (first: left " << outL[0] << " for " << inL[0]
                              << ", right " << outR[0] << " for " << rightIn[0] << ")";
    }
}

// A rate refused while no editor is open is told on standard output at once, and again in the
// window of the first editor that opens: JUCE's alert, a window of its own titled "Tarvo2" on its
// dark ground. Told once: the next editor opens without it. A host back at a rate the effect runs
// at before the editor opens shows nothing, as does one that never left it; refused while the
// editor is open, it is shown at once.
TEST (VstHostSampleRates, ARefusedRateIsShownInTheNextEditorThatOpens)
{
    using namespace tarvo2::testhost;
    ASSERT_TRUE (XConnection::available()) << "no X display";
    struct Case
    {
        const char* what;
        std::vector<float> ratesBefore; // set while no editor is open
        float rateWhileOpen;            // 0: none
        bool printed;                   // on standard output before the editor opens
        bool shown;
    };
    const Case cases[] = {
        { "refused before the editor opened", { 500000.0f }, 0.0f, true, true },
        { "refused, then a rate it runs at", { 500000.0f, 48000.0f }, 0.0f, true, false },
        { "a rate it runs at", { 96000.0f }, 0.0f, false, false },
        { "refused while the editor is open", {}, 500000.0f, false, true },
    };
    constexpr const char* kAlertTitle = "Tarvo2";
    const Rgb alertGround { 0x48, 0x48, 0x48 };
    // Each bound is a quiet machine's; eventually() scales it with the machine's load. An alert
    // that is not to be shown is looked for until the pump that would show it has run, and a
    // moment for a window asked for to be mapped, not for a fixed time.
    const int appearMs = 10000 * tarvo2::test::emulatorFactor();
    const int mappedMs = 1000;
    const auto noAlertComes = [&] (AEffect* effect, EditorWindow& window)
    {
        const bool pumped = pumpRanWithTheEditorOpen (effect, window, appearMs);
        EXPECT_TRUE (pumped) << "the editor never showed a level set by the host";
        return ! eventually ([&] { return ! EditorWindow::grabTopLevel (kAlertTitle).empty(); }, mappedMs);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f,
                                                       kBlock, error);
        ASSERT_NE (effect, nullptr) << error;
        testing::internal::CaptureStdout();
        for (const float rate : c.ratesBefore)
            restartAt (effect, rate);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (printed.find ("Tarvo2 is off") != std::string::npos, c.printed) << printed;

        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        ASSERT_FALSE (window.capture().empty());
        if (c.rateWhileOpen > 0.0f)
            restartAt (effect, c.rateWhileOpen);

        // Shown once painted: its dark ground at its left edge (until then the window holds what
        // lay under it).
        Screenshot alert;
        unsigned long alertWindow = 0;
        const bool appeared = c.shown && eventually ([&]
        {
            alert = EditorWindow::grabTopLevel (kAlertTitle, &alertWindow);
            return ! alert.empty() && alert.at (3, alert.height / 2) == alertGround;
        }, appearMs);
        if (! c.shown)
            EXPECT_TRUE (noAlertComes (effect, window)) << "an alert was shown";
        else
            EXPECT_TRUE (appeared) << (alert.empty() ? "no alert" : "an alert, not painted as one");
        if (appeared)
        {
            alert.savePng (::testing::TempDir() + "refused_rate_alert.png");
            expectTheRefusedRateMessage (alert);
            // Its OK button, at the lower right, closes it.
            runProgram ({ "xdotool", "mousemove", "--window", std::to_string (alertWindow), std::to_string (alert.width - 43),
                          std::to_string (alert.height - 20), "click", "1" });
            EXPECT_TRUE (eventually ([&] { return EditorWindow::grabTopLevel (kAlertTitle).empty(); }, appearMs))
                << "the alert stayed";

            // Told once: the next editor of this instance opens without it.
            window.close();
            ASSERT_TRUE (window.open());
            ASSERT_FALSE (window.capture().empty());
            EXPECT_TRUE (noAlertComes (effect, window)) << "shown again";
        }
        window.close();
        tarvo2::hostkit::closePlugin (effect);
    }
}
