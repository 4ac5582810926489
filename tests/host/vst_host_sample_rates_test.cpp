// The built plug-in restarted by its host at sample rates from ordinary to absurd. A rate the
// effect is made for (8 kHz to 384 kHz) runs it, its echoes at their time and every part of it
// working at the lowest; any other (below or above that, none, subnormal, negative, not a number)
// is refused at once: nothing is sized for it, the blocks pass the dry path at the level its
// controls set (a mono input on both sides), never a sample that is not finite, and the user is
// told on standard output at once and in one alert in the editor's window, whose text follows
// the host's rate and which goes when the host comes back to a rate the effect runs at. Back at
// 48 kHz the effect plays as before.

#include "processor/ParameterTable.h"
#include "product_editor_fixture.h"
#include "tools/hostkit/HostKit.h"

#include "../support/tone_analysis.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

/** The dry path's level in dB as the host reads the controls: the sum of Input, Dry and Output,
    each -70 dB (off) at the bottom to +18 dB at the top; minus infinity while Dry is off. */
double dryPathDb (AEffect* effect)
{
    const auto decibels = [effect] (int index) { return -70.0 + 88.0 * (double) effect->getParameter (effect, index); };
    const double dry = decibels (ParameterIndex::DryVolume);
    return dry <= -70.0 ? -std::numeric_limits<double>::infinity()
                        : decibels (ParameterIndex::InputVolume) + dry + decibels (ParameterIndex::OutputVolume);
}

/** As a host changes its rate: off, the rate, on again. */
void restartAt (AEffect* effect, float rate)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0.0f);
}

/** Plays a 2 ms burst of 1 kHz, then silence, for 0.25 s at the rate; the time in seconds of the
    loudest output sample after the first 50 ms. Output samples that are not finite are counted
    in nonFinite. */
double echoTime (AEffect* effect, double rate, int* nonFinite = nullptr)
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
        {
            if (nonFinite != nullptr)
                *nonFinite += (std::isfinite (outL[(size_t) i]) ? 0 : 1) + (std::isfinite (outR[(size_t) i]) ? 0 : 1);
            if (start + i > (long) (rate * 0.05) && std::abs (outL[(size_t) i]) > loudest)
            {
                loudest = std::abs (outL[(size_t) i]);
                loudestAt = start + i;
            }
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

/** Plays blocks of the two tones; the number of output samples that are not silent (a sample
    that is not a number among them). */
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

/** How many shown top-level windows have exactly this title (JUCE names its windows in UTF-8,
    which only XGetWMName reads). */
int windowsShownTitled (const std::string& title)
{
    auto* display = static_cast<Display*> (tarvo2::testhost::XConnection::display());
    if (display == nullptr)
        return -1;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return -1;
    int shown = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes a {};
        XTextProperty name {};
        if (XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable
            && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
        {
            shown += title == std::string (reinterpret_cast<const char*> (name.value), name.nitems) ? 1 : 0;
            XFree (name.value);
        }
    }
    if (children != nullptr)
        XFree (children);
    return shown;
}

constexpr const char* kAlertTitle = "Tarvo2";

/** The alert's picture above its button row (the bottom 32 pixels, whose OK button lights up
    under the pointer): its title and message. Empty while none is shown, painted on its dark
    ground. */
tarvo2::testhost::Screenshot alertMessage()
{
    using namespace tarvo2::testhost;
    const Rgb alertGround { 0x48, 0x48, 0x48 };
    Screenshot alert = EditorWindow::grabTopLevel (kAlertTitle);
    if (alert.empty() || alert.height <= 32 || alert.at (3, alert.height / 2) != alertGround)
        return {};
    alert.height -= 32;
    alert.rgb.resize ((size_t) alert.width * (size_t) alert.height * 3);
    return alert;
}

/** Whether two alerts say the same: their pictures above the button row alike. */
bool sameText (const tarvo2::testhost::Screenshot& a, const tarvo2::testhost::Screenshot& b)
{
    return ! a.empty() && ! b.empty() && a.countDifferences (b, 16) == 0;
}
} // namespace

TEST (VstHostSampleRates, RatesOutsideTheEffectsAreRefusedAndPassTheDryPath)
{
    struct Case
    {
        const char* what;
        float rate;
        bool runs;
        const char* asked; // how the refusal names the rate
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        { "the smallest subnormal", std::numeric_limits<float>::denorm_min(), false, "1.40e-45 Hz" },
        { "a subnormal", 1.0e-40f, false, "1.00e-40 Hz" },
        { "0 Hz", 0.0f, false, "0 Hz" },
        { "-48 kHz", -48000.0f, false, "-48000 Hz" },
        { "1 Hz", 1.0f, false, "1 Hz" },
        { "1 kHz", 1000.0f, false, "1000 Hz" },
        { "just below 8 kHz", 7999.5f, false, "7999.50 Hz" },
        { "8 kHz", 8000.0f, true, "" },
        { "44.1 kHz", 44100.0f, true, "" },
        { "384 kHz", 384000.0f, true, "" },
        { "just above 384 kHz", 384001.0f, false, "384001 Hz" },
        { "10 MHz", 1.0e7f, false, "10000000 Hz" },
        { "infinity", inf, false, "an infinite rate" },
        { "not a number", nan, false, "a rate that is not a number" },
    };

    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    // At a refused rate the start-up program plays, every part of the effect busy.
    const auto busy = tarvo2::hostkit::chunkOf (tarvo2::hostkit::bankProgram (
        tarvo2::hostkit::readFile (tarvo2::hostkit::factoryBankPath (TARVO2_SOURCE_DIR)), "Stereo Pitch Echo"));
    ASSERT_GT (busy.size(), 100u);
    tarvo2::hostkit::setChunk (effect, echoProgram());
    ASSERT_NEAR (echoTime (effect, 48000.0), 0.125, 0.01);

    for (const auto& c : cases)
    {
        if (! c.runs)
        {
            tarvo2::hostkit::setChunk (effect, busy);
            play (effect, 0, 20, [] (long, const auto&, const auto&, const auto&, const auto&) {});
        }
        const double memoryBefore = residentMb();
        testing::internal::CaptureStdout();
        // A restart's bound: 5 s natively on a quiet machine, longer as the machine is busy now and
        // under the emulator.
        const double restartBound = tarvo2::test::scaledMs (5000 * tarvo2::test::emulatorFactor()) / 1000.0;
        const auto started = std::chrono::steady_clock::now();
        restartAt (effect, c.rate);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        const std::string told = testing::internal::GetCapturedStdout();
        const double grewMb = residentMb() - memoryBefore;

        if (c.runs)
        {
            int nonFinite = 0;
            EXPECT_NEAR (echoTime (effect, c.rate, &nonFinite), 0.125, 0.01) << c.what;
            EXPECT_EQ (nonFinite, 0) << c.what << ": output samples that are not finite";
            EXPECT_EQ (told.find ("Tarvo2 is off"), std::string::npos) << c.what << ": " << told;
            EXPECT_LT (grewMb, 400.0) << c.what;
        }
        else
        {
            // The input at the dry level, channel for channel, and nothing else: never a sample
            // that is not finite.
            const double dryGain = std::pow (10.0, dryPathDb (effect) / 20.0);
            EXPECT_GT (dryGain, 0.1) << "the program's dry signal";
            double worst = 0.0;
            int nonFinite = 0;
            play (effect, 0, 16, [&] (long, const auto& l, const auto& r, const auto& ol, const auto& orr)
            {
                for (int i = 0; i < kBlock; ++i)
                {
                    nonFinite += (std::isfinite (ol[(size_t) i]) ? 0 : 1) + (std::isfinite (orr[(size_t) i]) ? 0 : 1);
                    worst = std::max ({ worst, std::abs (ol[(size_t) i] - dryGain * l[(size_t) i]),
                                        std::abs (orr[(size_t) i] - dryGain * r[(size_t) i]) });
                }
            });
            EXPECT_EQ (nonFinite, 0) << c.what << ": output samples that are not finite";
            EXPECT_LT (worst, 1.0e-5) << c.what << ": not the dry path alone at gain " << dryGain;
            const std::string expected = std::string ("Tarvo2 is off and passes only its dry signal: it runs at sample rates "
                                                      "from 8000 Hz to 384000 Hz, and the host asked for ")
                                         + c.asked + ".";
            EXPECT_NE (told.find (expected), std::string::npos) << c.what << ": told \"" << told << "\"";
            EXPECT_LT (grewMb, 32.0) << c.what << ": memory grew by " << grewMb << " MB";
            EXPECT_LT (seconds, restartBound) << c.what << ": the restart took " << seconds << " s";
        }

        restartAt (effect, 48000.0f);
        tarvo2::hostkit::setChunk (effect, echoProgram());
        EXPECT_NEAR (echoTime (effect, 48000.0), 0.125, 0.01) << "48 kHz after " << c.what;
    }
    tarvo2::hostkit::closePlugin (effect);
}

// At the lowest rate the effect runs at, every part of it works: the grain shifter transposes in
// tune, the pitch tracker finds the played note for a Diatonic voice, and a busy voice (filter,
// resonance, feedback, delay modulated by an LFO) sounds, every sample finite.
TEST (VstHostSampleRates, TheLowestRateRunsEveryPartOfTheEffect)
{
    constexpr float kLowest = 8000.0f;
    const std::string voiceAlone = "DryVolume=\"0\" On1=\"1\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\" Feedback1=\"0\" "
                                   "FilterType1=\"0\" TimeModSrc1=\"0\" FeedbackModSrc1=\"0\" TuneModSrc1=\"0\" "
                                   "CutoffModSrc1=\"0\" ResModSrc1=\"0\" PanModSrc1=\"0\" VolModSrc1=\"0\" ";
    struct Case
    {
        const char* what;
        std::string parameters;
        double inputHz;
        double outputHz; // 0: only finite and sounding
    };
    const Case cases[] = {
        { "the shifter an octave up", voiceAlone + "TempoSync=\"0\" DelayTime1=\"0.1\" ShiftMode1=\"0\" Tune1=\"1\"", 400.0, 800.0 },
        { "the shifter a fifth down", voiceAlone + "TempoSync=\"0\" DelayTime1=\"0.1\" ShiftMode1=\"0\" Tune1=\"0.208333\"",
          600.0, 600.0 * std::pow (2.0, -7.0 / 12.0) },
        // G#3 in G# major, the tracked note an octave up.
        { "a Diatonic voice", voiceAlone + "TempoSync=\"1\" SyncTime1=\"0.03125\" TrackKey=\"0.708333\" TrackScale=\"0\" "
          "ShiftMode1=\"0.833333313\" DiatonicTune1=\"1\"", 207.65, 415.3 },
        { "a busy voice", "DryVolume=\"0.5\" On1=\"1\" On2=\"0\" On3=\"0\" On4=\"0\" On5=\"0\" TempoSync=\"0\" "
          "DelayTime1=\"0.1\" Feedback1=\"0.6\" ShiftMode1=\"0.5\" Tune1=\"0.6\" FilterType1=\"0.33\" FltrCutoff1=\"0.9\" "
          "FltrRes1=\"0.9\" TimeModSrc1=\"0.25\" TimeMod1=\"0.6\"", 330.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, kLowest, kBlock, error);
        ASSERT_NE (effect, nullptr) << error;
        tarvo2::hostkit::setChunk (effect, tarvo2::hostkit::chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Low\" "
                                                                     "Author=\"\" Notes=\"\" Tags=\"\"><Parameters "
                                                                     + c.parameters + "/></Program>"));
        // One second of the tone.
        std::vector<float> in ((size_t) kBlock), outL ((size_t) kBlock), outR ((size_t) kBlock), left;
        int nonFinite = 0;
        for (long start = 0; start < (long) kLowest; start += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                in[(size_t) i] = (float) (0.5 * std::sin (2.0 * tone::kPi * c.inputHz * (double) (start + i) / kLowest));
            float* inputs[] = { in.data(), in.data() };
            float* outputs[] = { outL.data(), outR.data() };
            effect->processReplacing (effect, inputs, outputs, kBlock);
            for (int i = 0; i < kBlock; ++i)
                nonFinite += (std::isfinite (outL[(size_t) i]) ? 0 : 1) + (std::isfinite (outR[(size_t) i]) ? 0 : 1);
            left.insert (left.end(), outL.begin(), outL.end());
        }
        tarvo2::hostkit::closePlugin (effect);

        EXPECT_EQ (nonFinite, 0) << "output samples that are not finite";
        // The last 0.3 s, long after the echo's 12.5 ms or 125 ms.
        const int from = (int) (0.6 * kLowest), length = (int) (0.3 * kLowest);
        if (c.outputHz > 0.0)
        {
            const auto fit = tone::fitTone (left, from, length, c.outputHz, kLowest, 300.0);
            EXPECT_NEAR (tone::cents (fit.freq, c.outputHz), 0.0, 5.0) << "the echo at " << fit.freq << " Hz";
            EXPECT_GT (fit.toneDb, 30.0) << "the transposed tone against the rest";
            EXPECT_GT (fit.amplitude, 0.25) << "the echo's level";
        }
        double energy = 0.0;
        for (int i = from; i < from + length; ++i)
            energy += (double) left[(size_t) i] * (double) left[(size_t) i];
        EXPECT_GT (std::sqrt (energy / length), 0.05) << "silent";
    }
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

// At a refused rate the dry signal passes at the level its controls set: the host moves Dry and
// Output (and Input) and the output follows, in dB the sum of the three controls' levels (from
// -70 dB, which is off, to +18 dB), within a block of the move. Above and below the rates the
// effect runs at.
TEST (VstHostSampleRates, ARefusedRatesDryPathFollowsItsControls)
{
    using namespace ParameterIndex;
    struct Step
    {
        int parameter;
        float value;
    };
    const Step steps[] = {
        { DryVolume, 0.5f }, { OutputVolume, 0.9f }, { InputVolume, 0.6f }, { DryVolume, 0.95f },
        { OutputVolume, 0.3f }, { DryVolume, 0.0f }, { DryVolume, 0.7f },
    };
    for (const float refused : { 500000.0f, 4000.0f })
    {
        SCOPED_TRACE (std::to_string (refused) + " Hz");
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f, kBlock, error);
        ASSERT_NE (effect, nullptr) << error;
        tarvo2::hostkit::setChunk (effect, dryProgram (true));
        long t = play (effect, 0, 20, [] (long, const auto&, const auto&, const auto&, const auto&) {});
        testing::internal::CaptureStdout();
        restartAt (effect, refused);
        testing::internal::GetCapturedStdout();
        t = play (effect, t, 4, [] (long, const auto&, const auto&, const auto&, const auto&) {});

        for (const auto& step : steps)
        {
            effect->setParameter (effect, step.parameter, step.value);
            const double expected = dryPathDb (effect);
            const bool off = std::isinf (expected);
            // The second block after the move (the first may glide to it): each side's level
            // against its input, in dB.
            double worst = 0.0, measured = 0.0;
            bool silent = true;
            int blocks = 0;
            t = play (effect, t, 2, [&] (long, const auto& l, const auto& r, const auto& ol, const auto& orr)
            {
                if (++blocks < 2)
                    return;
                for (int i = 0; i < kBlock; ++i)
                {
                    silent = silent && ol[(size_t) i] == 0.0f && orr[(size_t) i] == 0.0f;
                    if (std::abs (l[(size_t) i]) < 0.05f || std::abs (r[(size_t) i]) < 0.05f)
                        continue;
                    for (const double gain : { (double) ol[(size_t) i] / l[(size_t) i], (double) orr[(size_t) i] / r[(size_t) i] })
                    {
                        measured = 20.0 * std::log10 (std::max (1.0e-10, std::abs (gain)));
                        worst = std::max (worst, std::abs (measured - expected));
                    }
                }
            });
            if (off)
                EXPECT_TRUE (silent) << "the dry signal turned off still sounds";
            else
                EXPECT_LT (worst, 0.05) << "parameter " << step.parameter << " at " << step.value << ": " << measured
                                        << " dB, not " << expected << " dB";
        }
        tarvo2::hostkit::closePlugin (effect);
    }
}

// With the editor open a refused rate has one alert: a second refused rate in a row replaces its
// text, which then reads as the alert of a fresh refusal of that rate (a picture of it from an
// instance of its own), and a rate the effect runs at takes it away.
TEST (VstHostSampleRates, ARefusedRateHasOneAlertThatFollowsTheHostsRate)
{
    using namespace tarvo2::testhost;
    ASSERT_TRUE (XConnection::available()) << "no X display";
    constexpr float kAbove = 500000.0f, kNone = 0.0f;
    const int appearMs = 10000 * tarvo2::test::emulatorFactor();

    // What an alert naming the rate reads: shown by an instance refused at it, then closed with
    // its OK button.
    const auto freshAlert = [&] (float rate)
    {
        Screenshot text;
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f,
                                                       kBlock, error);
        EXPECT_NE (effect, nullptr) << error;
        if (effect == nullptr)
            return text;
        {
            EditorWindow window (effect);
            EXPECT_TRUE (window.open());
            EXPECT_FALSE (window.capture().empty());
            restartAt (effect, rate);
            EXPECT_TRUE (eventually ([&] { return ! (text = alertMessage()).empty(); }, appearMs)) << "no alert for " << rate;
            unsigned long alertWindow = 0;
            const Screenshot alert = EditorWindow::grabTopLevel (kAlertTitle, &alertWindow);
            if (! alert.empty())
                runProgram ({ "xdotool", "mousemove", "--window", std::to_string (alertWindow),
                              std::to_string (alert.width - 43), std::to_string (alert.height - 20), "click", "1" });
            EXPECT_TRUE (eventually ([] { return windowsShownTitled (kAlertTitle) == 0; }, appearMs)) << "the alert stayed";
            window.close();
        }
        tarvo2::hostkit::closePlugin (effect);
        return text;
    };
    const Screenshot namingAbove = freshAlert (kAbove), namingNone = freshAlert (kNone);
    ASSERT_FALSE (namingAbove.empty());
    ASSERT_FALSE (namingNone.empty());
    ASSERT_FALSE (sameText (namingAbove, namingNone)) << "the two rates' alerts cannot be told apart";

    std::string error;
    AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f, kBlock, error);
    ASSERT_NE (effect, nullptr) << error;
    {
        EditorWindow window (effect);
        ASSERT_TRUE (window.open());
        ASSERT_FALSE (window.capture().empty());

        restartAt (effect, kAbove);
        EXPECT_TRUE (eventually ([&] { return sameText (alertMessage(), namingAbove); }, appearMs))
            << "no alert naming " << kAbove << " Hz";
        EXPECT_EQ (windowsShownTitled (kAlertTitle), 1);

        restartAt (effect, kNone);
        EXPECT_TRUE (eventually ([&] { return sameText (alertMessage(), namingNone); }, appearMs))
            << "the alert does not name " << kNone << " Hz";
        // Once the pump that shows alerts has run again, still one.
        EXPECT_TRUE (pumpRanWithTheEditorOpen (effect, window, appearMs)) << "the editor never showed a level set by the host";
        EXPECT_EQ (windowsShownTitled (kAlertTitle), 1) << "alerts stacked up";

        restartAt (effect, 48000.0f);
        EXPECT_TRUE (eventually ([] { return windowsShownTitled (kAlertTitle) == 0; }, appearMs))
            << windowsShownTitled (kAlertTitle) << " alerts stayed at a rate the effect runs at";
        window.close();
    }
    tarvo2::hostkit::closePlugin (effect);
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

// An alert of a refused rate that went with the editor's close was not read: the next editor
// shows it again while the rate is still refused. One the user answered with OK is told; so is
// one whose rate the host has left since.
TEST (VstHostSampleRates, ARefusedRatesAlertClosedWithTheEditorComesBackWithTheNext)
{
    using namespace tarvo2::testhost;
    ASSERT_TRUE (XConnection::available()) << "no X display";
    const int appearMs = 10000 * tarvo2::test::emulatorFactor();
    const auto alertComes = [&] { return eventually ([] { return ! alertMessage().empty(); }, appearMs); };
    // Looked for until the pump that would show it has run, and a moment for a window to be mapped.
    const auto noAlertComes = [&] (AEffect* effect, EditorWindow& window)
    {
        EXPECT_TRUE (pumpRanWithTheEditorOpen (effect, window, appearMs)) << "the editor never showed a level set by the host";
        return ! eventually ([] { return windowsShownTitled (kAlertTitle) > 0; }, 1000);
    };
    const auto reopen = [] (EditorWindow& window)
    {
        window.close();
        EXPECT_TRUE (eventually ([] { return windowsShownTitled (kAlertTitle) == 0; })) << "the alert stayed after the close";
        ASSERT_TRUE (window.open());
        ASSERT_FALSE (window.capture().empty());
    };

    for (const bool leftTheRate : { false, true })
    {
        SCOPED_TRACE (leftTheRate ? "the host left the rate while the editor was closed" : "the rate still refused");
        std::string error;
        AEffect* effect = tarvo2::hostkit::loadPlugin (TARVO2_VST_PATH, tarvo2::hostkit::versionOnlyCallback, 48000.0f,
                                                       kBlock, error);
        ASSERT_NE (effect, nullptr) << error;
        {
            EditorWindow window (effect);
            ASSERT_TRUE (window.open());
            ASSERT_FALSE (window.capture().empty());
            restartAt (effect, 500000.0f);
            ASSERT_TRUE (alertComes()) << "no alert at the refused rate";
            const auto told = alertMessage();

            // Closed with the editor, unanswered.
            window.close();
            EXPECT_TRUE (eventually ([] { return windowsShownTitled (kAlertTitle) == 0; })) << "the alert stayed after the close";
            if (leftTheRate)
                restartAt (effect, 48000.0f);
            ASSERT_TRUE (window.open());
            ASSERT_FALSE (window.capture().empty());
            if (leftTheRate)
            {
                EXPECT_TRUE (noAlertComes (effect, window)) << "an alert at a rate the effect runs at";
            }
            else
            {
                Screenshot again;
                EXPECT_TRUE (eventually ([&] { return ! (again = alertMessage()).empty(); }, appearMs))
                    << "the reopened editor does not tell the refused rate";
                EXPECT_TRUE (sameText (again, told)) << "the alert says something else now";
                EXPECT_EQ (windowsShownTitled (kAlertTitle), 1);

                // Answered with OK at its lower right: told, the next editor opens without it.
                unsigned long alertWindow = 0;
                const Screenshot alert = EditorWindow::grabTopLevel (kAlertTitle, &alertWindow);
                ASSERT_FALSE (alert.empty());
                runProgram ({ "xdotool", "mousemove", "--window", std::to_string (alertWindow),
                              std::to_string (alert.width - 43), std::to_string (alert.height - 20), "click", "1" });
                EXPECT_TRUE (eventually ([] { return windowsShownTitled (kAlertTitle) == 0; }, appearMs)) << "OK left it up";
                reopen (window);
                EXPECT_TRUE (noAlertComes (effect, window)) << "shown again after OK";
            }
            window.close();
        }
        tarvo2::hostkit::closePlugin (effect);
    }
}
