// A minimal VST 2.4 host: loads the built plug-in with dlopen and drives it through the
// dispatcher and processReplacing, as a host would.

#include <gtest/gtest.h>
#include "tests/support/time_scale.h"

#include <pluginterfaces/vst2.x/aeffectx.h>

#include "../support/tone_analysis.h"
#include "processor/ParameterTable.h"
#include "tools/hostkit/HostKit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif

namespace
{
using namespace tarvo2::hostkit;

// Taken from the plug-in's own table, so the loops over parameters follow it; ReportsIdentity
// holds the count to a literal number instead.
constexpr int kNumParameters = ParameterIndex::kNumParameters;
constexpr int kOutputVolume = ParameterIndex::OutputVolume;
constexpr int kBlockSize = 512;
constexpr double kSampleRate = 44100.0;

// A function-local static is built on first use, so the string is ready when HostEnvironment's
// constructor fills it during static initialisation.
std::string& homeDir()
{
    static std::string h;
    return h;
}

void writeFile (const std::string& path, const std::string& text)
{
    std::ofstream f (path, std::ios::binary | std::ios::trunc);
    f << text;
}

/** HOME is a fresh folder with a preferences file that maps controller 7 to OutputVolume and
    a user library holding one preset, set before the plug-in is first loaded. */
class HostEnvironment : public ::testing::Environment
{
public:
    // The work is done here rather than in SetUp because the constructor runs when the static
    // `environment` below is initialised, which is before any fixture creates its PluginLibrary.
    HostEnvironment()
    {
        homeDir() = makeTemporaryHome ("tarvo2_vsthost_");
        // With an empty path the folders below would be made at the root of the file system, so a
        // failed set-up writes nothing.
        if (! homeDir().empty())
        {
            const auto settings = homeDir() + "/.Vesker";
            // mkdir makes one level at a time, so parents come before their children down to
            // Presets.
            mkdir (settings.c_str(), 0755);
            const auto library = homeDir() + "/lib";
            mkdir (library.c_str(), 0755);
            mkdir ((library + "/Tarvo2").c_str(), 0755);
            mkdir ((library + "/Tarvo2/Presets").c_str(), 0755);
            // LibraryRoot leads the plug-in to the library folder made above. OutputVolume_CC is
            // the mapping that LearntControllerDrivesItsParameterWithoutAutomation relies on, as
            // that test sets up none itself.
            writeFile (settings + "/Tarvo2.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                       "  <VALUE name=\"Version\" val=\"2.2.3\"/>\n"
                       "  <VALUE name=\"LibraryRoot\" val=\"" + library + "\"/>\n"
                       "  <VALUE name=\"OutputVolume_CC\" val=\"7\"/>\n</PROPERTIES>\n");
            // The program-change tests link to this file as [User]/pc.xml and recognise it by the
            // name Linked and the volume 0.25, so these must change together.
            writeFile (library + "/Tarvo2/Presets/pc.xml",
                       "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Linked\" Author=\"\" Notes=\"\" "
                       "Tags=\"\"><Parameters OutputVolume=\"0.25\"/></Program>");
        }
    }

    void TearDown() override
    {
        removeTemporaryHome (homeDir());
    }
};

// The variable exists to make the call happen before main. GoogleTest takes ownership of the
// environment and deletes it, so nothing here may do so.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new HostEnvironment());

/** VstEvents with room for a few events. */
struct MidiBlock
{
    // The first three members follow the layout of VstEvents, since the address of a MidiBlock is
    // handed straight to effProcessEvents. Keep their order, and keep `storage` after them.
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[8] = {};
    VstMidiEvent storage[8] = {};

    // Stores the message in this object and points the next entry of `events` at it. A copied
    // block would therefore still point into the original, and one block takes at most eight
    // calls.
    void add (int frame, uint8_t status, uint8_t d1, uint8_t d2)
    {
        auto& e = storage[numEvents];
        e = {};
        e.type = kVstMidiType;
        e.byteSize = sizeof (VstMidiEvent);
        e.deltaFrames = frame;
        e.midiData[0] = (char) status;
        e.midiData[1] = (char) d1;
        e.midiData[2] = (char) d2;
        events[numEvents++] = reinterpret_cast<VstEvent*> (&e);
    }
};

// GoogleTest builds a new fixture for each test, so parameters set in one test don't reach the
// next. SetUp leaves the effect open but switched off; a test that processes audio calls start()
// first or sends the same opcodes itself.
class VstHost : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early and the test body is skipped, but TearDown still runs,
    // which is why it checks `effect` for null.
    void SetUp() override
    {
        // Never dlclose: JUCE's message thread may outlive effClose.
        ASSERT_TRUE (library.isLoaded()) << library.error();

        auto entry = library.entry();
        ASSERT_NE (entry, nullptr) << "VSTPluginMain not exported";

        effect = entry (versionOnlyCallback);
        ASSERT_NE (effect, nullptr);
        dispatch (effect, effOpen);

        // The channels differ in pitch and level, so swapped or merged channels can't pass for the
        // input. process() repeats these 512 samples, and 440 Hz makes about 5.11 cycles in them,
        // so the phase jumps at block edges; the pitch test builds its own continuous sine.
        for (int i = 0; i < kBlockSize; ++i)
        {
            inL[(size_t) i] = (float) (0.5 * std::sin (6.283185307179586 * 440.0 * i / kSampleRate));
            inR[(size_t) i] = (float) (0.25 * std::sin (6.283185307179586 * 660.0 * i / kSampleRate));
        }
    }

    void TearDown() override
    {
        // A test that closes the effect itself sets the pointer to null, so that it isn't closed a
        // second time here.
        if (effect != nullptr)
        {
            // Processing is switched off before the effect is closed, and just when start() or the
            // test recorded that it was switched on.
            if (running)
                dispatch (effect, effMainsChanged, 0, 0);
            dispatch (effect, effClose);
        }
    }

    // Rate and block size are given before switching on, the usual order for a host.
    // FollowsASampleRateSetAfterSwitchingOn sends the opcodes by hand to try another order.
    void start()
    {
        dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
        dispatch (effect, effSetBlockSize, 0, kBlockSize);
        dispatch (effect, effMainsChanged, 0, 1);
        running = true;
    }

    void process()
    {
        // Samples that the plug-in failed to write would stay at 7, far above the input's peak of
        // 0.5, so they can't be mistaken for the dry signal or for near silence.
        std::fill (outL.begin(), outL.end(), 7.0f);
        std::fill (outR.begin(), outR.end(), 7.0f);
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, inputs, outputs, kBlockSize);
    }

    // The full qualification is needed here and in setChunk: inside the class the plain name finds
    // the member, which hides the hostkit function.
    Chunk getChunk() { return tarvo2::hostkit::getChunk (effect); }

    void setChunk (const Chunk& chunk) { tarvo2::hostkit::setChunk (effect, chunk); }

    std::vector<float> allParameters()
    {
        std::vector<float> v;
        for (int i = 0; i < kNumParameters; ++i)
            v.push_back (effect->getParameter (effect, i));
        return v;
    }

    PluginLibrary library { TARVO2_VST_PATH };
    AEffect* effect = nullptr;
    bool running = false;
    // The parentheses matter: in braces, kBlockSize would become the single element of a vector of
    // length one.
    std::vector<float> inL = std::vector<float> (kBlockSize), inR = std::vector<float> (kBlockSize);
    std::vector<float> outL = std::vector<float> (kBlockSize), outR = std::vector<float> (kBlockSize);
};
} // namespace

TEST_F (VstHost, ReportsIdentity)
{
    EXPECT_EQ (effect->magic, kEffectMagic);
    EXPECT_EQ (effect->uniqueID, (VstInt32) CCONST ('V', 'k', 'r', 'a'));
    // One byte for each part, 2, 2 and 3: the same version as in the settings file that
    // HostEnvironment writes.
    EXPECT_EQ (effect->version, 0x00020203);
    EXPECT_EQ (effect->numInputs, 2);
    EXPECT_EQ (effect->numOutputs, 2);
    // A literal on purpose of the check: comparing with kNumParameters would let a parameter added
    // to or dropped from the table pass unnoticed, though hosts address parameters by index.
    EXPECT_EQ (effect->numParams, 167);
    EXPECT_EQ (effect->numPrograms, 1);
    EXPECT_NE (effect->flags & effFlagsProgramChunks, 0);
    EXPECT_NE (effect->flags & effFlagsCanReplacing, 0);
    EXPECT_NE (effect->processReplacing, nullptr);

    EXPECT_EQ (dispatchText (effect, effGetVendorString), "Vesker");
    EXPECT_EQ (dispatchText (effect, effGetProductString), "Tarvo2");
    EXPECT_EQ (dispatchText (effect, effGetEffectName), "Tarvo2");
    EXPECT_EQ (dispatch (effect, effCanDo, 0, 0, (void*) "receiveVstMidiEvent"), 1);
    // A plug-in may answer no with 0 or with -1, so anything but 1 is accepted.
    EXPECT_NE (dispatch (effect, effCanDo, 0, 0, (void*) "sendVstMidiEvent"), 1);
    EXPECT_EQ (dispatch (effect, effGetNumMidiOutputChannels), 0);
    EXPECT_GT (dispatch (effect, effGetNumMidiInputChannels), 0);
}

// Hosts send the opcodes by the numbers of the VST 2.4 interface, not by this build's names:
// each goes to the plug-in's handler.
TEST_F (VstHost, AnswersTheOpcodesHostsSendByTheirNumbers)
{
    start();
    const auto tail = dispatch (effect, 52); // effGetTailSize
    EXPECT_GT (tail, 0);
    EXPECT_EQ (tail, dispatch (effect, effGetTailSize)); // the plug-in's tail, as the test above reads it
    EXPECT_GT (dispatch (effect, 78), 0) << "effGetNumMidiInputChannels";
    EXPECT_EQ (dispatch (effect, 79), 0) << "effGetNumMidiOutputChannels";
    EXPECT_EQ (dispatch (effect, effCanDo, 0, 0, (void*) "bypass"), 1);

    // effSetBypass: bypassed, the input comes out as it went in; then the effect again.
    struct Case
    {
        VstIntPtr bypass;
        bool dry;
    };
    // Bypass is turned on first and then off, so the second case also shows that the effect comes
    // back.
    for (const auto& c : { Case { 1, true }, Case { 0, false } })
    {
        SCOPED_TRACE (c.bypass != 0 ? "bypassed" : "not bypassed");
        EXPECT_EQ (dispatch (effect, 44, 0, c.bypass), 1);
        // Stays true if all eight blocks equal the input exactly on both channels. The bypassed
        // case thus allows no deviation at all, while in the other case a single differing sample
        // is enough.
        bool sameAsInput = true;
        for (int block = 0; block < 8; ++block)
        {
            process();
            sameAsInput = sameAsInput && outL == inL && outR == inR;
        }
        EXPECT_EQ (sameAsInput, c.dry);
    }
}

TEST_F (VstHost, AcceptsMonoAndStereoLayoutsOnly)
{
    struct Case
    {
        int inType, inChannels, outType, outChannels;
        bool accepted;
    };
    const Case cases[] = {
        { kSpeakerArrMono, 1, kSpeakerArrMono, 1, true },
        { kSpeakerArrMono, 1, kSpeakerArrStereo, 2, true },
        { kSpeakerArrStereo, 2, kSpeakerArrStereo, 2, true },
        { kSpeakerArrStereo, 2, kSpeakerArrMono, 1, false },
    };
    for (const auto& c : cases)
    {
        VstSpeakerArrangement in {}, out {};
        in.type = c.inType;
        in.numChannels = c.inChannels;
        out.type = c.outType;
        out.numChannels = c.outChannels;
        // The opcode takes two pointers: the input arrangement travels in the integer argument,
        // hence the cast, and the output arrangement in the pointer argument. Any nonzero answer
        // counts as accepted.
        EXPECT_EQ (dispatch (effect, effSetSpeakerArrangement, 0, (VstIntPtr) &in, &out) != 0, c.accepted)
            << c.inChannels << " in " << c.outChannels << " out";
    }
}

TEST_F (VstHost, NamesValuesAndTextsOfParameters)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // These pairs pin the order of the table at several points. On1 at 1 and On2 at 27, for
    // example, put 26 parameters from one voice to the next, so an insertion within the first
    // voice would show.
    for (const auto& c : { Case { 0, "VisibleVoice" }, Case { 1, "On1" }, Case { 2, "DelayTime1" },
                           Case { 27, "On2" }, Case { 135, "TempoSync" }, Case { 139, "LFO1Shape" },
                           Case { 158, "DryVolume" }, Case { 165, "InputVolume" }, Case { 166, "OutputVolume" } })
        EXPECT_EQ (dispatchText (effect, effGetParamName, c.index), c.name) << c.index;

    for (int i = 0; i < kNumParameters; ++i)
    {
        const auto text = dispatchText (effect, effGetParamDisplay, i);
        EXPECT_FALSE (text.empty()) << i;
        EXPECT_LE (text.size(), 16u) << i;
    }

    // setParameter clamps to 0..1.
    effect->setParameter (effect, kOutputVolume, 2.0f);
    EXPECT_EQ (effect->getParameter (effect, kOutputVolume), 1.0f);
    effect->setParameter (effect, kOutputVolume, -1.0f);
    EXPECT_EQ (effect->getParameter (effect, kOutputVolume), 0.0f);
    effect->setParameter (effect, kOutputVolume, 0.5f);
    EXPECT_FLOAT_EQ (effect->getParameter (effect, kOutputVolume), 0.5f);
}

TEST_F (VstHost, WholeNumberTextsTruncateAndDiatonicTuneShowsItsNearestItem)
{
    // Positions where the whole number truncated toward zero and the nearest one differ: every
    // parameter shown as a whole number truncates, DiatonicTune alone shows its nearest cent.
    auto index = [this] (const char* name)
    {
        const int i = parameterNamed (effect, name);
        // ADD_FAILURE records the missing name and goes on; an ASSERT can't be used in a lambda
        // that returns a value.
        if (i < 0)
            ADD_FAILURE() << name;
        // A name that isn't found gives -1, which is raised to 0 so that the calls that follow
        // still get a valid index.
        return std::max (i, 0);
    };
    // The number beside each case is the value before it becomes whole. Pan1: 0.323 x 200 = 64.6,
    // cut to 64, which is 36 below the centre at 100, so L 36%; rounding would give 65 and L 35%.
    // DiatonicTune3: 0.518286 x 1400 - 700 = 25.6, whose nearest is 26, so Unis+26; truncation
    // would give 25.
    const struct
    {
        const char* name;
        float value;
        const char* text;
    } cases[] = {
        { "Pan1", 0.323f, "L 36%" },          // 64.6
        { "Pan2", 0.6535f, "R 30%" },         // 130.7
        { "Pan3", 0.4999f, "L 1%" },          // 99.98
        { "Pan4", 0.0049f, "L 100%" },        // 0.98
        { "Pan5", 0.9999f, "R 99%" },         // 199.98
        { "GrainSize", 0.51f, "55ms" },       // 55.9
        { "GrainRange", 0.5f, "50ms" },       // 50.5
        { "GrainShape", 0.999f, "99%" },      // 99.9
        { "TrackSpeed", 0.406f, "40%" },      // 40.6
        { "TrackHP", 0.0079f, "0%" },         // 0.79
        { "DiatonicTune1", 0.2142857f, "-Fifth" },   // -399.99998
        { "DiatonicTune2", 0.2145714f, "-Fifth" },   // -399.6
        { "DiatonicTune3", 0.518286f, "Unis+26" },   // 25.6
        { "DiatonicTune4", 0.478143f, "Unis-31" },   // -30.6
        { "DiatonicTune5", 0.9999999f, "+Octave" },  // 699.99986
        { "DiatonicTune1", 0.5714285f, "+Second" },  // 99.9999
        { "DiatonicTune2", 0.5357142f, "Unis+50" },  // 49.99988
    };
    for (const auto& c : cases)
    {
        const int i = index (c.name);
        effect->setParameter (effect, i, c.value);
        EXPECT_EQ (dispatchText (effect, effGetParamDisplay, i), c.text) << c.name << " at " << c.value;
    }
}

TEST_F (VstHost, StateChunkIsTheProgramTextWithTwoZeroBytes)
{
    const auto chunk = getChunk();
    // Ten bytes are the frame alone, so past this check the header can be read without running off
    // the chunk.
    ASSERT_GT (chunk.size(), 10u);
    // Read as little-endian, this means the bytes 56 43 32 21 in hex, the same four that
    // BadChunksChangeNothing writes by hand.
    EXPECT_EQ (readLE32 (chunk.data()), 0x21324356u);
    const auto n = readLE32 (chunk.data() + 4);
    // Four bytes of magic, four of length, n of text and two zeros make n + 10. This has to hold
    // before the two closing bytes are indexed.
    ASSERT_EQ (chunk.size(), (size_t) n + 10);
    EXPECT_EQ (chunk[8 + n], 0);
    EXPECT_EQ (chunk[9 + n], 0);

    // The string is built with an explicit length, so a zero byte inside the text would be kept
    // and the search for it below would find it.
    const std::string text (reinterpret_cast<const char*> (chunk.data() + 8), n);
    EXPECT_EQ (text.rfind ("<Program ", 0), 0u) << text.substr (0, 40);
    EXPECT_EQ (text.find ("<?xml"), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_NE (text.find ("OutputVolume=\""), std::string::npos);
}

TEST_F (VstHost, ChunkRoundTripRestoresEveryParameter)
{
    // Every seventh parameter gets a value of its own, such as 0.59 for index 7 (7 x 37 = 259,
    // modulo 100); the others keep what they started with.
    for (int i = 0; i < kNumParameters; i += 7)
        effect->setParameter (effect, i, (float) ((i * 37) % 100) / 100.0f);
    // Read back from the plug-in, so the comparison is with what it holds rather than with what
    // was sent.
    const auto saved = allParameters();
    const auto chunk = getChunk();

    // Mirrors the values about 0.5, so 0.59 becomes 0.41. Without this step a chunk that restored
    // nothing would still match.
    for (int i = 0; i < kNumParameters; ++i)
        effect->setParameter (effect, i, 1.0f - saved[(size_t) i]);
    setChunk (chunk);

    const auto restored = allParameters();
    for (int i = 0; i < kNumParameters; ++i)
        EXPECT_NEAR (restored[(size_t) i], saved[(size_t) i], 1e-6f) << i;
}

TEST_F (VstHost, BadChunksChangeNothing)
{
    effect->setParameter (effect, kOutputVolume, 0.3f);
    const auto before = allParameters();
    const auto good = getChunk();

    std::vector<std::vector<uint8_t>> bad;
    bad.push_back ({});                                                   // empty
    bad.push_back ({ 0x56, 0x43, 0x32, 0x21, 0, 0, 0, 0 });               // header only
    // The 8 header bytes and 32 of text remain, while the header still gives the full length.
    bad.push_back (std::vector<uint8_t> (good.begin(), good.begin() + 40)); // truncated text
    auto wrongMagic = good;
    wrongMagic[0] ^= 0xFF;
    bad.push_back (wrongMagic);
    bad.push_back (chunkOf ("<Program <<< not xml"));
    // A fixed pattern rather than random bytes, so a failure can be repeated. It begins 7, 138,
    // 13, 144 and so doesn't carry the magic.
    std::vector<uint8_t> garbage (300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = (uint8_t) (i * 131 + 7);
    bad.push_back (garbage);
    auto hugeLength = good;
    // Byte 7 is the highest byte of the little-endian length, so the claimed size is at least
    // 0x7F000000, yet still positive as a signed 32-bit number.
    hugeLength[7] = 0x7F; // length far past the block
    bad.push_back (hugeLength);

    // The chunks are loaded one after another with no reset between them, so once one of them
    // changes a parameter, the later ones are likely to be reported too. Look at the first index
    // that fails.
    for (size_t i = 0; i < bad.size(); ++i)
    {
        setChunk (bad[i]);
        EXPECT_EQ (allParameters(), before) << "chunk " << i;
    }
}

TEST_F (VstHost, BankChunkLoadsItsCurrentProgram)
{
    auto program = [] (const char* name, const char* volume)
    {
        return std::string ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"") + name
               + "\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters OutputVolume=\"" + volume + "\"/></Program>";
    };
    // CurrentProgram counts from zero, so 2 picks the third program, with volume 0.3 and the name
    // C. Counting from one would give 0.2 and B.
    setChunk (chunkOf ("<Bank CurrentProgram=\"2\">" + program ("A", "0.1") + program ("B", "0.2")
                         + program ("C", "0.3") + "</Bank>"));
    EXPECT_NEAR (effect->getParameter (effect, kOutputVolume), 0.3f, 1e-6f);

    char name[64] = {};
    dispatch (effect, effGetProgramName, 0, 0, name);
    EXPECT_STREQ (name, "C");
}

TEST_F (VstHost, ProcessesAudioThatIsFiniteAndNotSilent)
{
    start();
    double energy = 0.0;
    // Forty blocks are 20480 samples, about 0.46 s. The ASSERTs inside stop at the first bad
    // sample instead of reporting thousands.
    for (int block = 0; block < 40; ++block)
    {
        process();
        for (int i = 0; i < kBlockSize; ++i)
        {
            ASSERT_TRUE (std::isfinite (outL[(size_t) i]) && std::isfinite (outR[(size_t) i])) << block << ":" << i;
            ASSERT_LT (std::abs (outL[(size_t) i]), 16.0f);
            energy += (double) outL[(size_t) i] * outL[(size_t) i] + (double) outR[(size_t) i] * outR[(size_t) i];
        }
    }
    EXPECT_GT (energy, 1e-3);
}

TEST_F (VstHost, LearntControllerDrivesItsParameterWithoutAutomation)
{
    start();
    // Starts well away from both ends, so that the 0 and later the 1 can be put down to the
    // controller.
    effect->setParameter (effect, kOutputVolume, 0.9f);
    MidiBlock midi;
    // 0xB0 is a control change on the first channel: controller 7, value 0. Frame 100 lies within
    // the block of 512 that process() plays next.
    midi.add (100, 0xB0, 7, 0);
    dispatch (effect, effProcessEvents, 0, 0, &midi);
    process();
    EXPECT_EQ (effect->getParameter (effect, kOutputVolume), 0.0f);

    // Output at the lowest volume (-70 dB) is far quieter than the input.
    for (int block = 0; block < 20; ++block)
        process();
    // outL holds just the last of the blocks played, so what sounded right after the change isn't
    // measured. An input peak of 0.5 lowered by 70 dB is about 0.00016, well under the limit of
    // 0.01.
    float peak = 0.0f;
    for (float v : outL)
        peak = std::max (peak, std::abs (v));
    EXPECT_LT (peak, 0.01f);

    // A second block is used because `midi` still contains the first message and would send it
    // again.
    MidiBlock up;
    up.add (0, 0xB0, 7, 127);
    dispatch (effect, effProcessEvents, 0, 0, &up);
    process();
    EXPECT_EQ (effect->getParameter (effect, kOutputVolume), 1.0f);
}

TEST_F (VstHost, ProgramChangeLoadsTheLinkedPresetOnTheLoaderThread)
{
    // The list has 128 entries, one for each MIDI program number, and an entry's position is its
    // number. Only entry 5, counted from zero, has a link.
    std::string links = "<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links>";
    for (int i = 0; i < 128; ++i)
        links += i == 5 ? "<Link Name=\"Linked\" Url=\"[User]/pc.xml\"/>" : "<Link Name=\"\" Url=\"\"/>";
    links += "</Links></MIDIProgramChangeList>";
    // The program starts at 0.9, so the preset's 0.25 can be told apart once it arrives.
    setChunk (chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Host\" Author=\"\" Notes=\"\" "
                         "Tags=\"\"><Parameters OutputVolume=\"0.9\"/>" + links + "</Program>"));
    ASSERT_NEAR (effect->getParameter (effect, kOutputVolume), 0.9f, 1e-6f);

    start();
    MidiBlock midi;
    // 0xC3 is a program change on the fourth channel to program 5. The message has a single data
    // byte, so the last argument is just filler.
    midi.add (10, 0xC3, 5, 0);
    dispatch (effect, effProcessEvents, 0, 0, &midi);
    process();

    const auto deadline = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::seconds (5));
    // The load finishes at a time the test can't know, so it is polled for, with blocks played
    // meanwhile as in a running host. Reaching the deadline merely ends the loop; the check after
    // it reports the failure.
    while (std::abs (effect->getParameter (effect, kOutputVolume) - 0.25f) > 1e-6f
           && std::chrono::steady_clock::now() < deadline)
    {
        process();
        std::this_thread::sleep_for (std::chrono::milliseconds (2)); // the step between two looks, inside the wait
    }
    EXPECT_NEAR (effect->getParameter (effect, kOutputVolume), 0.25f, 1e-6f);
    char name[64] = {};
    dispatch (effect, effGetProgramName, 0, 0, name);
    EXPECT_STREQ (name, "Linked");
}

TEST_F (VstHost, ProgramChangeToAnUnlinkedSlotLoadsNothing)
{
    start();
    // Differs from the 0.25 in pc.xml, so a load of that preset would be seen.
    effect->setParameter (effect, kOutputVolume, 0.4f);
    MidiBlock midi;
    midi.add (0, 0xC0, 9, 0);
    dispatch (effect, effProcessEvents, 0, 0, &midi);
    process();
    // A while in which a load the change set off all the same would have come: an absence is
    // looked for for a time, by design.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    // One more block, so that a load which takes effect during processing would show as well.
    process();
    EXPECT_NEAR (effect->getParameter (effect, kOutputVolume), 0.4f, 1e-6f);
}

TEST_F (VstHost, ClosesPromptlyWhileAProgramChangeIsPending)
{
    std::string links = "<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links>";
    // Here all the slots link to the preset, so the change to program 1 sent below has something
    // to load.
    for (int i = 0; i < 128; ++i)
        links += "<Link Name=\"Linked\" Url=\"[User]/pc.xml\"/>";
    links += "</Links></MIDIProgramChangeList>";
    setChunk (chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Host\" Author=\"\" Notes=\"\" "
                         "Tags=\"\"><Parameters/>" + links + "</Program>"));
    start();
    MidiBlock midi;
    midi.add (0, 0xC0, 1, 0);
    dispatch (effect, effProcessEvents, 0, 0, &midi);
    // One block lets the plug-in take the message in. There is no wait after it, so closing can
    // fall while the load is still under way.
    process();

    const auto t0 = std::chrono::steady_clock::now();
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);
    // The test has closed the effect itself; TearDown would otherwise use it after that.
    effect = nullptr;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT (ms, tarvo2::test::scaledMs (1000));
}

TEST_F (VstHost, ShiftsASineDownCleanlyInEveryShiftMode)
{
    // Voice 1 alone, wet only, no delay: a 415.3 Hz sine (G#) an octave and a fifth down. In the Diatonic
    // mode the key is G# major and the interval seven or four degrees down.
    auto index = [this] (const char* name)
    {
        const int i = parameterNamed (effect, name);
        if (i < 0)
            ADD_FAILURE() << name;
        return std::max (i, 0);
    };
    const int shiftMode = index ("ShiftMode1"), tune = index ("Tune1"), diatonic = index ("DiatonicTune1");
    const double hz = 415.3;
    // Each case plays 1.6 s and measures the last second. The first 0.6 s lets the remains of the
    // previous case die out, as the plug-in isn't restarted between cases.
    const int n = (int) (1.6 * kSampleRate), settle = (int) (0.6 * kSampleRate);
    std::vector<float> in ((size_t) n), left ((size_t) n), right ((size_t) n);
    for (int i = 0; i < n; ++i)
        in[(size_t) i] = (float) (0.5 * std::sin (2.0 * tone::kPi * hz * i / kSampleRate));

    start();
    // the initial program's other voice, dry signal, feedback, filter and modulation off
    for (const char* name : { "DryVolume", "On2", "On3", "On4", "On5", "TempoSync", "DelayTime1", "Feedback1", "FilterType1",
                              "TimeModSrc1", "FeedbackModSrc1", "TuneModSrc1", "CutoffModSrc1", "ResModSrc1", "PanModSrc1",
                              "VolModSrc1" })
        effect->setParameter (effect, index (name), 0.0f);
    // Half a step is added to land in the middle of a choice, away from the borders: (8 + 0.5) /
    // 12 = 0.708 is step 8 of 12 counted from C, which is G#. The scale is likewise the middle of
    // the first of ten.
    effect->setParameter (effect, index ("TrackKey"), 8.5f / 12.0f);
    effect->setParameter (effect, index ("TrackScale"), 0.5f / 10.0f);
    for (int mode = 0; mode < 3; ++mode)
        for (int semitones : { -12, -7 })
        {
            // Gives 1/6, 1/2 and 5/6, the middle of each third.
            effect->setParameter (effect, shiftMode, ((float) mode + 0.5f) / 3.0f);
            // Both tuning parameters are set in every case, so whichever the mode uses is right.
            // For -7 semitones this one is (-700 + 1200) / 2400 = 0.208 and the diatonic one 300 /
            // 1400 = 0.214, four degrees down; for -12 both are 0.
            effect->setParameter (effect, tune, (float) (semitones * 100 + 1200) / 2400.0f);
            effect->setParameter (effect, diatonic, (semitones == -12 ? 0.0f : 300.0f) / 1400.0f);
            for (int done = 0; done < n; done += kBlockSize)
            {
                float* inputs[] = { in.data() + done, in.data() + done };
                float* outputs[] = { left.data() + done, right.data() + done };
                // The 70560 samples aren't a multiple of 512, so the last call passes the 416 that
                // are left and stays within the buffers.
                effect->processReplacing (effect, inputs, outputs, std::min (kBlockSize, n - done));
            }
            // An octave down gives 207.65 Hz, and seven semitones down about 277.2 Hz.
            const double expected = hz * std::pow (2.0, semitones / 12.0);
            const auto fit = tone::fitTone (left, settle, n - settle, expected, kSampleRate);
            const std::string at = "mode " + std::to_string (mode) + ", " + std::to_string (semitones) + " semitones";
            EXPECT_GE (fit.toneDb, 30.0) << at;
            EXPECT_NEAR (tone::cents (fit.freq, expected), 0.0, 2.0) << at;
            EXPECT_LT (tone::envelopeRippleDb (left, settle, n - settle, fit.freq, kSampleRate), 1.0) << at;
        }
}

//==============================================================================
namespace
{
/** Voice 1 alone: a free (not synced) delay of 500 ms with the given feedback, dry signal off. */
std::vector<uint8_t> echoProgram (const std::string& feedback)
{
    return chunkOf ("<Program Version=\"2\" Application=\"Tarvo2\" Name=\"Echo\" Author=\"\" Notes=\"\" Tags=\"\">"
                      "<Parameters TempoSync=\"0\" On1=\"1\" DelayTime1=\"0.5\" Feedback1=\"" + feedback
                      + "\" DryVolume=\"0\"/></Program>");
}

/** Plays a 2 ms burst, then silence, for the given number of blocks; returns the left output. */
std::vector<float> playBurst (AEffect* effect, double sampleRate, int numBlocks)
{
    std::vector<float> inL (kBlockSize), inR (kBlockSize), outL (kBlockSize), outR (kBlockSize), all;
    // Two cycles of the 1000 Hz tone: 88 samples at 44100 Hz, 96 at 48000 Hz. Time starts from
    // zero at each call, so each call plays its own burst.
    const int burst = (int) (sampleRate * 0.002);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            const int n = b * kBlockSize + i;
            inL[(size_t) i] = inR[(size_t) i]
                = n < burst ? (float) (0.5 * std::sin (6.283185307179586 * 1000.0 * n / sampleRate)) : 0.0f;
        }
        float* inputs[] = { inL.data(), inR.data() };
        float* outputs[] = { outL.data(), outR.data() };
        effect->processReplacing (effect, inputs, outputs, kBlockSize);
        all.insert (all.end(), outL.begin(), outL.end());
    }
    return all;
}

// Covers `from` up to but not including `to`, cut to the length of v. An empty range gives 0.
float peakBetween (const std::vector<float>& v, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        peak = std::max (peak, std::abs (v[i]));
    return peak;
}

/** Sample index of the loudest output after the first 100 ms. */
size_t echoPosition (const std::vector<float>& v, double sampleRate)
{
    // The search skips 100 ms so that the burst itself, if it comes through, isn't taken for the
    // echo. Of equal peaks the earliest wins, and 0 comes back when nothing later is louder than
    // the first sample.
    size_t best = 0;
    for (size_t i = (size_t) (sampleRate * 0.1); i < v.size(); ++i)
        if (std::abs (v[i]) > std::abs (v[best]))
            best = i;
    return best;
}
} // namespace

TEST_F (VstHost, FollowsASampleRateSetAfterSwitchingOn)
{
    constexpr double trackRate = 48000.0;
    // 65 blocks, about 0.69 s, which is long enough to contain the echo at 0.5 s.
    const int blocks = (int) (trackRate * 0.7) / kBlockSize;

    // The usual order: rate and block size, then on.
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) trackRate);
    dispatch (effect, effSetBlockSize, 0, kBlockSize);
    dispatch (effect, effMainsChanged, 0, 1);
    running = true;
    setChunk (echoProgram ("0"));
    const auto usual = echoPosition (playBurst (effect, trackRate, blocks), trackRate);
    EXPECT_NEAR ((double) usual / trackRate, 0.5, 0.01);
    // The first instance is closed by hand because `effect` is about to be replaced. `running`
    // stays true, so TearDown switches off and closes the second one.
    dispatch (effect, effMainsChanged, 0, 0);
    dispatch (effect, effClose);

    // Audacity's order: switched on at the default rate, the track's rate set afterwards. This
    // instance comes through the older entry name "main", which is the same entry point.
    ASSERT_EQ (library.symbol ("main"), library.symbol ("VSTPluginMain"));
    auto entry = reinterpret_cast<PluginMain> (library.symbol ("main"));
    effect = entry (versionOnlyCallback);
    ASSERT_NE (effect, nullptr);
    dispatch (effect, effOpen);
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) kSampleRate);
    dispatch (effect, effSetBlockSize, 0, kBlockSize);
    dispatch (effect, effMainsChanged, 0, 1);
    setChunk (echoProgram ("0"));
    // The new rate arrives while the effect is on, with no switching off and on. A plug-in that
    // kept 44100 Hz would put the echo at 22050 samples, 459 ms at the track's rate, instead of
    // 24000.
    dispatch (effect, effSetSampleRate, 0, 0, nullptr, (float) trackRate);
    dispatch (effect, effSetBlockSize, 0, kBlockSize);
    const auto audacity = echoPosition (playBurst (effect, trackRate, blocks), trackRate);
    // Compared in samples with the first instance, which is much stricter than the 10 ms allowed
    // against the nominal delay above.
    EXPECT_NEAR ((double) audacity, (double) usual, 2.0) << "echo at " << audacity / trackRate * 1000.0 << " ms";
}

TEST_F (VstHost, ReportsATailThatHoldsEveryAudibleEcho)
{
    start();
    setChunk (echoProgram ("0"));
    const auto dryTail = dispatch (effect, effGetTailSize);
    // The tail is counted in samples, so half a second is 22050.
    EXPECT_GE ((double) dryTail, 0.5 * kSampleRate); // at least the delay itself

    setChunk (echoProgram ("0.50505054")); // feedback 50 %
    const auto tail = dispatch (effect, effGetTailSize);
    ASSERT_GT (tail, dryTail);
    // Also bounds the work: the whole tail is rendered below.
    ASSERT_LT (tail, (VstIntPtr) (60 * kSampleRate));

    // Plays about a second beyond the tail. The cast applies to the sum before the integer
    // division, so the length is rounded down to whole blocks, which loses less than one block.
    const auto out = playBurst (effect, kSampleRate, (int) ((double) tail + kSampleRate) / kBlockSize);
    // A window of 0.1 s either side of the first echo at 0.5 s. Its peak is the reference: at 50 %
    // the echo at 4 s has been halved seven times, to about 0.8 % of it, and ten halvings bring it
    // below a thousandth, which is -60 dB.
    const float first = peakBetween (out, (size_t) (0.4 * kSampleRate), (size_t) (0.6 * kSampleRate));
    // Without a clear first echo the relative limits below would compare silence with silence.
    ASSERT_GT (first, 0.01f);
    // Echoes still sound four seconds on, which a host that believed "no tail" would cut ...
    EXPECT_GT (peakBetween (out, (size_t) (3.9 * kSampleRate), (size_t) (4.1 * kSampleRate)), first * 1e-3f);
    // ... and after the reported tail they have faded below -60 dB.
    EXPECT_LT (peakBetween (out, (size_t) tail, out.size()), first * 1e-3f);
}
