// The assembled core: start-up program, set-up failure, host state chunk, MIDI, transport,
// the program-change loader and the real-time rules of processBlock.

#include <gtest/gtest.h>
#include "tests/support/thread_state.h"
#include "tests/support/time_scale.h"

#include "core/FactoryData.h"
#include "engine/voice/mox_audiostream.h"
#include "core/ParameterChangeSet.h"
#include "core/PluginCore.h"
#include "core/PresetXml.h"
#include "core/StandalonePlayHead.h"
#include "editor/toolkit/TextEntry.h"
#include "processor/ParameterTable.h"
#include "temp_home.h"
#include "../support/alloc_counter.h"
#include "../support/preferences_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr int kOutputVolume = ParameterIndex::OutputVolume;

// Builds the smallest program text the tests need. The parameters text adds attributes beside
// OutputVolume, and extra goes in behind the Parameters element, which is where link lists are
// placed. Nothing is escaped, so the arguments must already be valid inside XML.
juce::String program (const juce::String& name, double volume, const juce::String& extra = {},
                      const juce::String& parameters = {})
{
    return "<Program Version=\"2\" Application=\"Tarvo2\" Name=\"" + name
           + "\" Author=\"\" Notes=\"\" Tags=\"\"><Parameters OutputVolume=\"" + juce::String (volume) + "\" "
           + parameters + "/>" + extra + "</Program>";
}

/** Forty factory programs "F1".."F40" with OutputVolume n / 100. */
bool fakeFactory (const char* name, const char*, juce::MemoryBlock& block)
{
    // Only the resource named "default" exists in this source; for other names it reports a
    // missing resource, as FactoryData expects of a source by returning false.
    if (std::strcmp (name, "default") != 0)
        return false;
    juce::String bank ("<Bank>");
    // Counting from 1 makes name, path and volume agree: "[Fact]/39" is "F39" with volume 0.39, so
    // a test can tell from the volume alone which program is loaded.
    for (int n = 1; n <= 40; ++n)
        bank += program ("F" + juce::String (n), n / 100.0);
    bank += "</Bank>";
    // Only the text's bytes are copied, without a terminating zero.
    block.replaceAll (bank.toRawUTF8(), bank.getNumBytesAsUTF8());
    return true;
}

// Stands for a build without any factory resources.
bool noFactory (const char*, const char*, juce::MemoryBlock&) { return false; }

// Builds a host state chunk: four bytes of magic, four bytes of text length, the text in UTF-8 and
// two zero bytes. Another magic can be given to make a chunk that must be refused.
juce::MemoryBlock makeChunk (const juce::String& text, uint32_t magic = PluginCore::kChunkMagic)
{
    // The ten extra bytes are the eight of the header and the two closing zeros; the true fills
    // the block with zeros, so those two need no writing.
    juce::MemoryBlock block (text.getNumBytesAsUTF8() + 10, true);
    auto* b = static_cast<uint8_t*> (block.getData());
    const auto n = (uint32_t) text.getNumBytesAsUTF8();
    for (int i = 0; i < 4; ++i)
    {
        // Both numbers are written lowest byte first whatever the machine's byte order. A length
        // of 300 becomes 2C 01 00 00.
        b[i] = (uint8_t) (magic >> (8 * i));
        b[4 + i] = (uint8_t) (n >> (8 * i));
    }
    std::memcpy (b + 8, text.toRawUTF8(), n);
    return block;
}

// A link list has one entry for each of the 128 MIDI program numbers, and an entry's position is
// its number. Slots that are not given get an empty Url, since leaving them out would shift the
// later ones.
juce::String linkList (const std::vector<std::pair<int, juce::String>>& slots)
{
    juce::String s ("<MIDIProgramChangeList Application=\"Tarvo2\" Version=\"1\"><Links>");
    for (int i = 0; i < 128; ++i)
    {
        juce::String url;
        // The search does not stop at a match, so the last pair wins if a slot is given twice.
        for (auto& [slot, u] : slots)
            if (slot == i)
                url = u;
        s += "<Link Name=\"\" Url=\"" + url + "\"/>";
    }
    return s + "</Links></MIDIProgramChangeList>";
}

/** Stops JUCE's timer thread and message manager before static destruction. */
class JuceShutdown final : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // Objects registered for deletion at shutdown go first, because their destructors may
        // still use the message manager that the next line deletes.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};

// Registered during static initialisation, before any test runs. GoogleTest owns the object and
// deletes it, so the pointer is never used again.
[[maybe_unused]] auto* const juceShutdown = ::testing::AddGlobalTestEnvironment (new JuceShutdown());

// A host's play head with settable answers. It hands out a copy of info, so a test changes info
// between blocks to move the host.
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! answer)
            return {};
        return info;
    }
    bool answer = true;
    PositionInfo info;
};

class CoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The folder carries the test's name, so files left by one test cannot be found by
        // another.
        dir = TempHome::makeFolder (juce::String ("core_") + test->name());
        // Points the preferences at this folder before a core exists; a core made earlier would
        // read the user's real settings.
        usePreferencesBelow (dir);
        presets = dir.getChildFile ("lib/Tarvo2/Presets");
        presets.createDirectory();
        FactoryData::setSource (&fakeFactory);
    }

    void TearDown() override
    {
        // The preference locations and the factory source are shared by the whole process, so they
        // must be put back or the next test would inherit them.
        SharedPreferencesFile::resetLocations();
        FactoryData::setSource (nullptr);
    }

    /** Writes the per-user preferences file with the library root and the given keys. */
    void writePreferences (const juce::StringPairArray& keys)
    {
        // Call this before making a core, which reads the file in its constructor. The ASSERT only
        // leaves this helper: the test is marked as failed but goes on.
        ASSERT_TRUE (writePreferencesFile (dir.getChildFile ("user/Tarvo2.xml"), dir.getChildFile ("lib"), keys));
    }

    static void prepare (PluginCore& core, int block = 256)
    {
        core.prepareToPlay (44100.0, block);
    }

    // The same sine goes to each channel, and start is counted in samples so that blocks join
    // without a jump. At 44100 Hz the step of 0.05 radians per sample is about 351 Hz, with a peak
    // of 0.5.
    static void fillSine (juce::AudioBuffer<float>& b, int start = 0)
    {
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.5f * std::sin ((float) (start + i) * 0.05f));
    }

    /** Plays blocks first to last - 1 of the sine; the MIDI, when given, goes with the first. */
    static void playSine (PluginCore& core, juce::AudioBuffer<float>& buffer, int first, int last,
                          juce::MidiBuffer* midi = nullptr)
    {
        // Later blocks get this empty buffer, so the given MIDI is heard once and not again with
        // each block.
        juce::MidiBuffer none;
        for (int b = first; b < last; ++b)
        {
            // Block b begins at sample b times the block length; a caller that goes on with a
            // later block number continues the same wave.
            fillSine (buffer, b * buffer.getNumSamples());
            core.processBlock (buffer, b == first && midi != nullptr ? *midi : none);
        }
    }

    juce::File dir, presets;
};

//==============================================================================
TEST_F (CoreTest, ANewCoreClearsTheTextEntryFlag)
{
    // Left set (a text field of an earlier instance, a dialog cut short): the host would lose
    // its space bar to an editor that types nowhere.
    setTextEntryActive (true);
    PluginCore core;
    EXPECT_FALSE (isTextEntryActive());
}

TEST_F (CoreTest, StartsWithFactoryProgram39AndWritesItAsTheDefault)
{
    writePreferences ({});
    {
        // The core lives in its own scope, so it is gone before the preferences file is read and
        // everything it writes is on disk.
        PluginCore core;
        ASSERT_TRUE (core.isSetUp());
        EXPECT_EQ (core.getProgramName(), "F39");
        EXPECT_EQ (core.getPresetPath(), "[Fact]/39");
        EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), 0.39f, 1e-6f);
        EXPECT_FALSE (core.isModified());
        EXPECT_EQ (core.getFactoryBankXml().substring (0, 6), "<Bank>");
    }
    auto prefs = juce::parseXML (dir.getChildFile ("user/Tarvo2.xml"));
    ASSERT_NE (prefs, nullptr);
    juce::String stored;
    // Preferences are stored as children with a name and a val attribute, so the key has to be
    // searched for instead of being read as an attribute of the root.
    for (auto* v : prefs->getChildIterator())
        if (v->getStringAttribute ("name") == "DefaultPreset")
            stored = v->getStringAttribute ("val");
    EXPECT_EQ (stored, "[Fact]/39");
}

TEST_F (CoreTest, StartupProgramThatCannotLoadLeavesTheDefaults)
{
    // One row for each way the start-up program can be unavailable. A program the user deleted is
    // no error and is passed over silently; the other two are reported with the path that failed.
    struct Case
    {
        const char* label;
        FactoryData::Source source;
        juce::StringPairArray keys;
        const char* reported; // in the message on standard output; empty: no message
    };
    // Program 39 is both the default and on the deleted list, and the list holds a second entry so
    // that it also has to be split correctly.
    juce::StringPairArray deleted;
    deleted.set ("DefaultPreset", "[Fact]/39");
    deleted.set ("DeletedFactoryPresets", "[Fact]/12,[Fact]/39");
    juce::StringPairArray missingFile;
    missingFile.set ("DefaultPreset", "[User]/gone.xml");
    const Case cases[] = {
        { "deleted factory start-up program", &fakeFactory, deleted, "" },
        { "no factory bank built in", &noFactory, {}, "[Fact]/39" },
        { "start-up file missing", &fakeFactory, missingFile, "[User]/gone.xml" },
    };
    for (const auto& c : cases)
    {
        // Source and preferences have to stand before the core is made, because the start-up
        // program is loaded in the constructor.
        FactoryData::setSource (c.source);
        writePreferences (c.keys);
        testing::internal::CaptureStdout();
        {
            PluginCore core;
            EXPECT_TRUE (core.isSetUp()) << c.label;
            EXPECT_EQ (core.getProgramName(), "untitled preset") << c.label;
            auto& pm = core.getParameterManager();
            // Each exposed parameter is compared exactly, so a load that failed halfway and left a
            // few values behind would show.
            for (int i = 0; i < pm.getNumExposed(); ++i)
                ASSERT_EQ (pm.getNormalised (i), pm.getDefaultValue (i)) << c.label << " " << i;
        }
        // Taken after the inner scope has ended the core, so a message printed while closing
        // counts as well.
        const auto out = testing::internal::GetCapturedStdout();
        if (*c.reported == 0)
            EXPECT_EQ (out, "") << c.label;
        else
        {
            EXPECT_NE (out.find (PluginCore::kStartupPresetMessage), std::string::npos) << c.label << ": " << out;
            EXPECT_NE (out.find (c.reported), std::string::npos) << c.label << ": " << out;
        }
    }
}

//==============================================================================
namespace
{
/** Dispatches messages until the condition holds, at most timeoutMs on a quiet machine (times
    the machine's time scale); whether it held. */
template <typename Condition>
bool dispatchUntil (Condition condition, int timeoutMs = 5000)
{
    // The limit is stretched by the machine's time scale, so a slow machine or emulator gets
    // longer without changing the tests.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (timeoutMs);
    while (! condition())
    {
        // The condition is looked at before the clock, so one that becomes true during the last
        // dispatch still counts as held. If it holds from the start, no message is dispatched at
        // all.
        if (juce::Time::getMillisecondCounter() > until)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); // the step between two looks, inside the wait
    }
    return true;
}

/** Dispatches messages until every message posted before the call has been handled (a message
    of its own, posted behind them, has), and those they posted in turn; whether it happened. */
bool dispatchPosted()
{
    // Messages are handled in the order they were posted. The first round's marker comes behind
    // all earlier messages; the second is posted after those have run, and so comes behind the
    // ones they posted themselves.
    for (int round = 0; round < 2; ++round)
    {
        // The flag is shared with the message, because after a timeout this function returns while
        // the message is still waiting and may run later.
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { handled->store (true); });
        if (! dispatchUntil ([handled] { return handled->load(); }))
            return false;
    }
    return true;
}

/** Ends the test program with a message when a command has not returned in time. */
class HangWatchdog
{
public:
    // Runs the watch on a thread of its own, since a command that hangs holds the test's thread.
    // The text is kept as a pointer only and must outlive the watch, which a string literal does.
    explicit HangWatchdog (const char* what)
    {
        // The thread holds its own reference to the state, so it may still look at the flag after
        // the watchdog object is gone. It is detached, and ends within about one 10 ms step of
        // done being set.
        std::thread ([state = state, what]
                     {
                         const auto until = std::chrono::steady_clock::now() + tarvo2::test::scaled (std::chrono::seconds (20));
                         while (! state->done && std::chrono::steady_clock::now() < until)
                             std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the watch's step
                         if (! state->done)
                         {
                             std::fprintf (stderr, "%s did not return\n", what);
                             // A failed expectation could not stop a thread that is stuck, so the
                             // whole program is ended.
                             std::abort();
                         }
                     })
            .detach();
    }
    ~HangWatchdog() { state->done = true; }

private:
    struct State { std::atomic<bool> done { false }; };
    std::shared_ptr<State> state = std::make_shared<State>();
};

constexpr int kPreviousPreset = 100004, kNextPreset = 100005, kInitialise = 100006, kCompare = 100025;

/** One editor gesture on a parameter, recorded for undo. */
void edit (PluginCore& core, int index, float to)
{
    // The old value has to be read before the parameter is set, or undo would return to the new
    // one. The finished gesture is recorded last, with both ends known.
    ParameterChangeSet gesture (1);
    gesture.beginFloat (index, core.getParameterValues().getParameterValue (index));
    core.setParameterNotifyingHost (index, to);
    gesture.updateFloat (index, to);
    core.recordChange (gesture, false);
}

float volumeOf (PluginCore& core) { return core.getParameterValues().getParameterValue (kOutputVolume); }
} // namespace

TEST_F (CoreTest, AParameterChangeMarksTheProgramAndBringsOneChangeMessage)
{
    // Counts the calls, so that a change told twice is noticed as well as one not told at all.
    struct Counter final : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    };
    writePreferences ({});
    PluginCore core;
    ASSERT_TRUE (core.isSetUp());
    Counter counter;
    core.addChangeListener (&counter);
    // The core first turns its pending flag into a change message, then JUCE delivers that message
    // to the listeners at once. The test therefore counts calls without running a message loop.
    auto pump = [&core]
    {
        core.deliverPendingChangeMessages();
        core.dispatchPendingMessages();
    };
    pump(); // what the start-up program's load raised
    counter.calls = 0;
    ASSERT_FALSE (core.isModified());

    // Goes in by the host's path and not through the editor's gesture, so nothing but the
    // parameter write itself can raise the flag.
    core.setParameter (kOutputVolume, 0.8f); // as a host writes it
    EXPECT_TRUE (core.isModified());
    pump();
    EXPECT_EQ (counter.calls, 1);
    pump(); // the flag was taken: nothing new to tell
    EXPECT_EQ (counter.calls, 1);

    core.setParameter (kOutputVolume, 0.39f); // back at the stored value: still modified
    EXPECT_TRUE (core.isModified());
    pump();
    EXPECT_EQ (counter.calls, 2);
    // The counter is declared after the core and destroyed before it, so it must be taken off the
    // list first.
    core.removeChangeListener (&counter);
}

// Stepping skips programs that cannot be loaded, so a folder in which none can be loaded must
// still bring the search to an end.
TEST_F (CoreTest, PresetSteppingAlwaysReturns)
{
    // A row gives the command and the state of the folder. With the files gone the search goes on
    // to the factory bank, F1 going forward and F40 going back; with unreadable files left, the
    // program in memory stays.
    struct Case
    {
        const char* label;
        int command;
        bool initialiseFirst;  // the current path is empty, the folder list stale
        const char* expectedProgram;
    };
    const Case cases[] = {
        { "next after initialise, every listed file gone", kNextPreset, true, "F1" },
        { "previous after initialise, every listed file gone", kPreviousPreset, true, "F40" },
        { "next, current file gone, the rest of the folder unreadable", kNextPreset, false, "A" },
        { "previous, current file gone, the rest of the folder unreadable", kPreviousPreset, false, "A" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each row starts from an empty preset folder and a new core, so neither files nor a
        // folder list carry over.
        presets.deleteRecursively();
        presets.createDirectory();
        writePreferences ({});
        PluginCore core;
        for (auto* name : { "a", "b", "c" })
            presets.getChildFile (juce::String (name) + ".xml").replaceWithText (program (juce::String (name).toUpperCase(), 0.5));
        // Loading a, stepping to b and loading a again leaves the core on a with a folder list
        // that still names all three files. The deletions below then make that list stale.
        ASSERT_TRUE (core.loadPreset ("[User]/a.xml", true));
        ASSERT_TRUE (core.handleUICommand (kNextPreset, 0)); // builds the folder list
        ASSERT_EQ (core.getProgramName(), "B");
        ASSERT_TRUE (core.loadPreset ("[User]/a.xml", true));

        presets.getChildFile ("a.xml").deleteFile();
        if (c.initialiseFirst)
        {
            presets.getChildFile ("b.xml").deleteFile();
            presets.getChildFile ("c.xml").deleteFile();
            core.handleUICommand (kInitialise, 0);
        }
        else
        {
            // The files still exist and are listed, but one is plain text and the other is cut
            // off, so each attempt to load fails.
            presets.getChildFile ("b.xml").replaceWithText ("not a program");
            presets.getChildFile ("c.xml").replaceWithText ("<Program");
        }

        {
            // The inner scope limits the watch to the command itself; the slower set-up of each
            // row does not count.
            const HangWatchdog watchdog (c.label);
            core.handleUICommand (c.command, 0);
        }
        EXPECT_EQ (core.getProgramName(), c.expectedProgram);
    }
}

TEST_F (CoreTest, CompareMovesTheUndoPositionWithTheProgram)
{
    writePreferences ({});
    PluginCore core;
    // Factory program 10 has volume 0.10, so the stored value and the edit to 0.8 cannot be
    // mistaken for one another.
    ASSERT_TRUE (core.loadPreset ("[Fact]/10", true));
    edit (core, kOutputVolume, 0.8f);
    ASSERT_TRUE (core.canUndo());

    core.handleUICommand (kCompare, 0); // the stored program: nothing of it to undo
    EXPECT_NEAR (volumeOf (core), 0.10f, 1e-6f);
    EXPECT_FALSE (core.canUndo());
    // Undo with nothing to undo must leave the shown program alone and must not reach into the
    // edited one kept aside.
    core.undo();
    EXPECT_NEAR (volumeOf (core), 0.10f, 1e-6f);

    core.handleUICommand (kCompare, 0); // the edit is back, and undoable again
    EXPECT_NEAR (volumeOf (core), 0.8f, 1e-6f);
    EXPECT_TRUE (core.isModified());
    ASSERT_TRUE (core.canUndo());
    // Undoing the only edit also clears the modified mark, since the program is again what was
    // loaded.
    core.undo();
    EXPECT_NEAR (volumeOf (core), 0.10f, 1e-6f);
    EXPECT_FALSE (core.isModified());
    core.redo();
    EXPECT_NEAR (volumeOf (core), 0.8f, 1e-6f);
}

TEST_F (CoreTest, ASavedProgramIsUnmodifiedAndCompareReturnsToIt)
{
    writePreferences ({});
    PluginCore core;
    ASSERT_TRUE (core.loadPreset ("[Fact]/10", true));
    edit (core, kOutputVolume, 0.8f);
    ASSERT_TRUE (core.isModified());

    // The text is taken after the edit, so the file is written with volume 0.8.
    auto xml = core.getCurrentProgramXml();
    ASSERT_TRUE (core.savePreset ("[User]/saved.xml", xml, "Saved", "me", "", ""));
    EXPECT_FALSE (core.isModified());
    // Saving starts a new history: the edit that led to the saved state can no longer be undone.
    EXPECT_FALSE (core.canUndo());
    core.handleUICommand (kCompare, 0); // nothing to compare with: the saved program stays
    EXPECT_NEAR (volumeOf (core), 0.8f, 1e-6f);

    // Three values are in play: 0.10 from the factory, 0.8 as saved and 0.3 as edited. Compare
    // must switch between the last two; seeing 0.10 would mean that saving did not move the stored
    // program.
    edit (core, kOutputVolume, 0.3f);
    EXPECT_TRUE (core.isModified());
    core.handleUICommand (kCompare, 0); // shows the saved program, not the one before the save
    EXPECT_NEAR (volumeOf (core), 0.8f, 1e-6f);
    core.handleUICommand (kCompare, 0);
    EXPECT_NEAR (volumeOf (core), 0.3f, 1e-6f);
}

TEST_F (CoreTest, FactoryResourcesAreFoundByExactNameAndExtension)
{
    // A null source goes back to the resources built into the program, so these names are looked
    // up in the real table and not in the fake bank.
    FactoryData::setSource (nullptr);
    juce::MemoryBlock block;
    EXPECT_TRUE (FactoryData::loadFactoryResource ("default", "xml", block));
    EXPECT_TRUE (FactoryData::loadFactoryResource ("tracking", "xml", block));
    // A difference in case is enough for a miss, in the name as in the extension, even on systems
    // whose files ignore case.
    EXPECT_FALSE (FactoryData::loadFactoryResource ("Default", "xml", block));
    EXPECT_FALSE (FactoryData::loadFactoryResource ("default", "XML", block));
    EXPECT_FALSE (FactoryData::loadFactoryResource ("bank", "xml", block));
}

TEST_F (CoreTest, WithoutAPlaceForPreferencesTheEffectStillRuns)
{
    // No usable place: every candidate lies below a regular file. The settings cannot be
    // saved, and the user is told so, but that never silences the effect.
    const auto blocker = dir.getChildFile ("blocker");
    blocker.replaceWithText ("x");
    // All three candidates need a folder where a regular file stands, so creating them fails even
    // for a user with full rights.
    SharedPreferencesFile::Locations l;
    l.pluginFolder = blocker.getChildFile ("plug");
    l.perUserFile = blocker.getChildFile ("user/Tarvo2.xml");
    l.allUsersFile = blocker.getChildFile ("all/Tarvo2.xml");
    SharedPreferencesFile::setLocations (l);

    testing::internal::CaptureStdout();
    auto core = std::make_unique<PluginCore>();
    const auto out = testing::internal::GetCapturedStdout();
    // Compared as a whole, so the message must come exactly once and with nothing else beside it.
    EXPECT_EQ (out, juce::String (CorePreferences::kNoFileMessage) + "\n");
    ASSERT_TRUE (core->isSetUp());
    EXPECT_EQ (core->getDefaultPresetPath(), "[Fact]/39");
    EXPECT_EQ (core->getProgramName(), "F39");

    prepare (*core, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    // The highest level over 200 blocks of 64 samples, about 0.29 seconds, is what counts; a start
    // that is silent at first does not fail the test.
    for (int block = 0; block < 200; ++block)
    {
        fillSine (buffer);
        core->processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 64));
    }
    EXPECT_GT (peak, 1.0e-3f);
    // The failure is reported to the caller here, while the core goes on working with the settings
    // in memory.
    EXPECT_FALSE (core->savePreferences());
    core.reset();
    EXPECT_FALSE (l.perUserFile.exists());
    EXPECT_FALSE (l.allUsersFile.exists());
}

TEST_F (CoreTest, SetupFailureIsReportedAndTheCoreStaysSafe)
{
    writePreferences ({});
    // The switch is static and would make each later core fail too, so it is put back directly
    // after the construction and before the first check.
    PluginCore::failSetupForTesting = true;
    testing::internal::CaptureStdout();
    auto core = std::make_unique<PluginCore>();
    const auto out = testing::internal::GetCapturedStdout();
    PluginCore::failSetupForTesting = false;
    EXPECT_EQ (out, juce::String (PluginCore::kSetupFailedMessage) + "\n");
    EXPECT_FALSE (core->isSetUp());
    // The host still sees every parameter (hosts keep the count with their sessions), and a
    // write to one reaches a core without a graph harmlessly.
    ASSERT_EQ (core->getParameters().size(), 167);
    // Takes the route of a host's automation, which may write a parameter at any time, whether or
    // not the set-up worked.
    core->getParameters()[kOutputVolume]->setValueNotifyingHost (0.3f);

    prepare (*core, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    fillSine (buffer);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    core->processBlock (buffer, midi);
    // The output is silence and not the input passed through, so the buffer must have been
    // cleared.
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);

    juce::MemoryBlock state;
    core->getStateInformation (state);
    // An empty block is given rather than a chunk without a program, which would replace a good
    // state in the host's session.
    EXPECT_EQ (state.getSize(), 0u);
    const auto chunk = makeChunk (program ("X", 0.5));
    core->setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Loading is refused, whereas initialising still succeeds, as it needs neither a file nor a
    // graph.
    EXPECT_FALSE (core->loadPreset ("[Fact]/1", true));
    EXPECT_TRUE (core->initialiseProgram());
    EXPECT_EQ (core->getProgramName (0), "untitled preset");
    core.reset();
}

//==============================================================================
TEST_F (CoreTest, StateChunkIsMagicLengthTextAndTwoZeroBytes)
{
    writePreferences ({});
    PluginCore core;
    juce::MemoryBlock block;
    core.getStateInformation (block);
    const auto* b = static_cast<const uint8_t*> (block.getData());
    ASSERT_GT (block.getSize(), 10u);
    // Written out as a number rather than taken from kChunkMagic, so a change of the constant
    // fails here. Chunks saved with the old value would otherwise be refused unnoticed.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b), 0x21324356u);
    const auto n = juce::ByteOrder::littleEndianInt (b + 4);
    // The length counts the text's bytes only; the header of eight and the two zeros bring the
    // block to n + 10.
    ASSERT_EQ (block.getSize(), (size_t) n + 10);
    EXPECT_EQ (b[8 + n], 0);
    EXPECT_EQ (b[9 + n], 0);
    const auto text = juce::String::fromUTF8 ((const char*) b + 8, (int) n);
    EXPECT_EQ (text, core.getPresetStore().writeProgramXml (true));
    EXPECT_TRUE (text.startsWith ("<Program "));

    juce::MemoryBlock again;
    // There is a single program, so the state of the current program and the whole state must be
    // byte for byte the same.
    core.getCurrentProgramStateInformation (again);
    EXPECT_EQ (again, block);
}

TEST_F (CoreTest, ChunkRoundTripRestoresTheProgramAsHost)
{
    writePreferences ({});
    auto linked = presets.getChildFile ("linked.xml");
    linked.replaceWithText (program ("Linked", 0.2));
    PluginCore core;
    // Slot 4 is linked to a file that exists, so the list can be followed through both loads up to
    // the cached program.
    const auto chunkIn = makeChunk (program ("Mine", 0.7, linkList ({ { 4, "[User]/linked.xml" } })));
    core.setStateInformation (chunkIn.getData(), (int) chunkIn.getSize());
    ASSERT_EQ (core.getProgramName(), "Mine");
    // Changed after the load, so the saved chunk must hold the live values and not the text that
    // came in.
    core.setParameter (3, 0.123f);
    juce::MemoryBlock saved;
    core.getStateInformation (saved);

    // Puts the defaults back first; without this the checks below would pass even if the second
    // load did nothing.
    core.initialiseProgram();
    ASSERT_EQ (core.getProgramName(), "untitled preset");
    core.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (core.getProgramName(), "Mine");
    EXPECT_EQ (core.getPresetPath(), "[Host]");
    EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), 0.7f, 1e-6f);
    EXPECT_NEAR (core.getParameterValues().getParameterValue (3), 0.123f, 1e-6f);
    EXPECT_EQ (core.getPresetStore().getProgramChangeLinks()[4].url, "[User]/linked.xml");
    // A link is not only kept as text: the program behind it is read while the chunk loads, so a
    // later program change does not depend on finding it then.
    EXPECT_TRUE (core.getPresetStore().hasCachedProgram (4));
}

TEST_F (CoreTest, LoadsAreTakenInBeforeBlocksResume)
{
    // The engine takes a load's events on the loading thread, so the first block after it does
    // not carry the whole load.
    writePreferences ({});
    presets.getChildFile ("mine.xml").replaceWithText (program ("Mine", 0.4));
    PluginCore core;
    prepare (core, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // Two blocks let the engine work off what the set-up and preparation queued, so that pending
    // events seen later can only come from a load.
    playSine (core, buffer, 0, 2);
    ASSERT_FALSE (core.getEngine()->hasPendingEvents());

    const auto chunk = makeChunk (program ("Chunk", 0.6));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // No block has run since the load, so the engine can only have taken the events on this
    // thread.
    EXPECT_FALSE (core.getEngine()->hasPendingEvents());
    EXPECT_EQ (core.getProgramName(), "Chunk");

    ASSERT_TRUE (core.loadPreset ("[User]/mine.xml", false));
    EXPECT_FALSE (core.getEngine()->hasPendingEvents());
    EXPECT_EQ (core.getProgramName(), "Mine");

    core.initialiseProgram();
    EXPECT_FALSE (core.getEngine()->hasPendingEvents());

    // Sound after the loads shows that the events were really applied and not just thrown away to
    // empty the queue.
    playSine (core, buffer, 2, 4);
    EXPECT_GT (buffer.getMagnitude (0, 256), 0.0f);
}

TEST_F (CoreTest, ChunksThatCannotBeLoadedAreOneFailedLoad)
{
    // Whether the chunk cannot be read at all or reads as something else than a program or a
    // bank, the load fails one way: nothing is loaded, the program stays as it was, and the
    // user is told.
    writePreferences ({});
    PluginCore core;
    core.setParameter (kOutputVolume, 0.31f);
    const auto name = core.getProgramName();

    juce::MemoryBlock good;
    core.getStateInformation (good);
    auto wrongMagic = good;
    // Byte 3 is the highest byte of the magic, as the number is stored lowest byte first.
    static_cast<uint8_t*> (wrongMagic.getData())[3] = 0;
    auto zeroLength = good;
    // Bytes 4 to 7 hold the text length; the text behind them stays, so only the zero length can
    // be the reason for the refusal.
    std::memset (static_cast<uint8_t*> (zeroLength.getData()) + 4, 0, 4);
    // Eight bytes are a complete header and nothing more, which catches a reader that looks for
    // text without checking the size.
    const juce::MemoryBlock eight (good.getData(), 8);
    // The header is intact and still announces the full length, but at most 22 bytes follow it. A
    // reader that trusts the length would read past the end of the block.
    const juce::MemoryBlock truncated (good.getData(), 30);

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", eight },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "truncated", truncated },
        { "not xml", makeChunk ("<Program <<< broken") },
        { "neither program nor bank", makeChunk ("<Preset Name=\"P\"/>") },
        { "program in other case", makeChunk ("<program Name=\"P\"/>") },
    };
    for (const auto& [label, chunk] : cases)
    {
        core.setParameter (kOutputVolume, 0.31f);
        // Empties the flag before each row, so the check after the load sees only what that row
        // raised.
        core.fetchAndClearStateFlag (2);
        testing::internal::CaptureStdout();
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (testing::internal::GetCapturedStdout(), std::string (PluginCore::kLoadFailedMessage) + "\n") << label;
        EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), 0.31f, 1e-6f) << label;
        EXPECT_EQ (core.getProgramName(), name) << label;
        // The flag comes up after a failed load too, so the editor learns of it although the
        // program is unchanged.
        EXPECT_TRUE (core.fetchAndClearStateFlag (2)) << label;
        // Processing is held up during a load, and the failing path has to release it as well or
        // the effect would stay silent.
        EXPECT_FALSE (core.isSuspended()) << label;
    }
}

TEST_F (CoreTest, BankChunksLoadTheirCurrentProgram)
{
    writePreferences ({});
    PluginCore core;
    // Makes a bank of three programs with volumes 0.1, 0.2 and 0.3; the tag name and the attribute
    // text are open, so that their spelling can be varied.
    const auto bank = [] (const juce::String& tag, const juce::String& current)
    {
        return "<" + tag + current + ">" + program ("A", 0.1) + program ("B", 0.2) + program ("C", 0.3) + "</" + tag + ">";
    };
    struct Case
    {
        const char* label;
        juce::String text;
        juce::String name;
        float volume;
        juce::String output;
    };
    // The rows run on one core and build on each other: the two rows that load nothing expect "A"
    // because the row before them loaded it. Programs count from 0, so "2" is C. In the last row D
    // is child 0, the text is child 1 and E is child 2.
    const Case cases[] = {
        { "current 2", bank ("Bank", " CurrentProgram=\"2\""), "C", 0.3f, "" },
        { "attribute name in other case", bank ("Bank", " currentprogram=\"1\""), "B", 0.2f, "" },
        { "missing current loads the first", bank ("Bank", ""), "A", 0.1f, "" },
        { "past the end loads nothing", bank ("Bank", " CurrentProgram=\"3\""), "A", 0.1f, "" },
        { "lower-case bank is refused and changes nothing", bank ("bank", " CurrentProgram=\"0\""), "A", 0.1f,
          "Preset could not be loaded.\n" },
        // Text between programs counts as a child; the one it names is not a program.
        { "current names text between programs", "<Bank CurrentProgram=\"1\">" + program ("D", 0.4) + "Notes &lt;Program/&gt;"
              + program ("E", 0.5) + "</Bank>", "untitled preset", -1.0f, "Preset could not be loaded.\n" },
    };
    for (const auto& c : cases)
    {
        const auto chunk = makeChunk (c.text);
        testing::internal::CaptureStdout();
        core.setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_EQ (testing::internal::GetCapturedStdout(), c.output.toStdString()) << c.label;
        EXPECT_EQ (core.getProgramName(), c.name) << c.label;
        // A negative volume in the table stands for the parameter's default, which is asked of the
        // manager instead of being repeated here.
        const float expected = c.volume >= 0 ? c.volume : core.getParameterManager().getDefaultValue (kOutputVolume);
        EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), expected, 1e-6f) << c.label;
    }
    EXPECT_TRUE (core.getPresetStore().getHostBankXml().isEmpty() == false);
}

TEST_F (CoreTest, ProgramChangeLinksInAChunkStayInsideTheLibrary)
{
    writePreferences ({});
    // The file is a valid program that exists, two folders above Presets, where the link in slot 0
    // leads. Only the rule against leaving the folder can keep it from being loaded.
    dir.getChildFile ("lib/outside.xml").replaceWithText (program ("Outside", 0.9));
    PluginCore core;
    const auto chunk = makeChunk (program ("P", 0.5, linkList ({ { 0, "[User]/../../outside.xml" },
                                                                   { 1, "[User]/../outside.xml" },
                                                                   { 2, juce::String ("[User]") + dir.getChildFile ("lib/outside.xml").getFullPathName() } })));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_FALSE (core.getPresetStore().hasCachedProgram (slot)) << slot;
}

TEST_F (CoreTest, HostTextsAndProgramNamesAreCut)
{
    writePreferences ({});
    PluginCore core;
    // Hosts give the display text little room, so the limit of 16 characters is checked for each
    // exposed parameter.
    for (int i = 0; i < core.getParameterManager().getNumExposed(); ++i)
        EXPECT_LE (core.getParameterHostText (i).length(), 16) << i;
    // The parameters run from 0 to 166, so these are the first index behind them and the one
    // before; both give an empty text.
    EXPECT_EQ (core.getParameterHostText (167), "");
    EXPECT_EQ (core.getParameterHostText (-1), "");

    const juce::String longName ("A program name of thirty chars");
    ASSERT_EQ (longName.length(), 30);
    const auto chunk = makeChunk (program (longName, 0.5));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    // Only the name given to the host is cut to 23 characters; getProgramName without an index
    // still gives all 30, as the check after the renaming shows.
    EXPECT_EQ (core.getProgramName (0), longName.substring (0, 23));
    // The host's renaming is accepted without effect, and the program keeps its own name.
    core.changeProgramName (0, "Renamed");
    EXPECT_EQ (core.getProgramName(), longName);
    EXPECT_EQ (core.getNumPrograms(), 1);
    // Channel names count from 1 while the index counts from 0; an index past the channels gives
    // an empty name.
    EXPECT_EQ (core.getInputChannelName (0), "1");
    EXPECT_EQ (core.getInputChannelName (5), "");
    EXPECT_FALSE (core.isOutputChannelStereoPair (9));
}

//==============================================================================
TEST_F (CoreTest, LearntControllerLandsOnTheGranularityInsideTheBlock)
{
    juce::StringPairArray keys;
    // A learnt controller is stored under the parameter's name with "_CC" behind it, so the
    // mapping exists as soon as the core has read its preferences.
    keys.set ("OutputVolume_CC", "7");
    writePreferences (keys);
    PluginCore core;
    ASSERT_EQ (core.getMidiControllerFor (kOutputVolume), 7);
    prepare (core, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    core.setParameter (kOutputVolume, 0.0f);
    // A volume change is not instant, so forty blocks pass before the level is taken as settled
    // near silence.
    playSine (core, buffer, 0, 40);
    ASSERT_LT (buffer.getMagnitude (0, 512), 0.01f);

    // Controller at 200 lands at 192 (granularity 16): quiet before, loud from there on.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 127), 200);
    // Continues the sine at the sample where the forty blocks ended, so that no jump in the input
    // is mistaken for the volume change.
    fillSine (buffer, 40 * 512);
    core.processBlock (buffer, midi);
    EXPECT_EQ (core.getParameterValues().getParameterValue (kOutputVolume), 1.0f);
    EXPECT_TRUE (midi.isEmpty());
    // The position 200 is rounded down to a multiple of 16, 12 times 16 being 192. The first 192
    // samples must still be quiet, and the next 320 must already carry sound.
    EXPECT_LT (buffer.getMagnitude (0, 0, 192), 0.01f);
    EXPECT_GT (buffer.getMagnitude (0, 192, 320), 0.05f);
    // Reading a flag also clears it, so the second read gives false. The parameter change raises
    // flag 0 only.
    EXPECT_TRUE (core.fetchAndClearStateFlag (0));
    EXPECT_FALSE (core.fetchAndClearStateFlag (0));
    EXPECT_FALSE (core.fetchAndClearStateFlag (1));
    EXPECT_FALSE (core.fetchAndClearStateFlag (3));
}

TEST_F (CoreTest, LearntControllerIsHeardWhileTheEngineQueueIsFull)
{
    juce::StringPairArray keys;
    keys.set ("OutputVolume_CC", "7");
    writePreferences (keys);
    PluginCore core;
    prepare (core, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    core.setParameter (kOutputVolume, 1.0f);

    // 9000 events far in the future fill the engine's active queue.
    std::vector<EngineEvent> far (9000);
    for (auto& e : far)
    {
        e.type = EngineEventType::SetValue;
        e.chainId = kChainMain;
        e.moduleId = 250;
        // The time is over a thousand million samples ahead, so none of these events comes due
        // during the test and the queue stays full.
        e.time = 1 << 30;
    }
    core.getEngine()->postEvents (far.data(), (int) far.size());
    // Playing with the full queue first shows that sound comes through, so the silence at the end
    // must come from the controller.
    playSine (core, buffer, 0, 4);
    ASSERT_GT (buffer.getMagnitude (0, 512), 0.05f);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 0);
    // The controller goes with block 4 only; the other thirty-nine give the volume time to fall.
    playSine (core, buffer, 4, 44, &midi);
    EXPECT_EQ (core.getParameterValues().getParameterValue (kOutputVolume), 0.0f);
    EXPECT_LT (buffer.getMagnitude (0, 512), 0.01f); // the volume change reached the audio
}

TEST_F (CoreTest, MidiLearnMapsEveryControllerOfTheBlockInTurn)
{
    writePreferences ({});
    PluginCore core;
    prepare (core);
    core.setMidiLearnActive (true);
    core.setMidiLearnTarget (kOutputVolume);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear(); // JUCE leaves a new buffer's samples uninitialised
    juce::MidiBuffer midi;
    // Each controller replaces the mapping of the one before, 20, then 64, then 21, so the last
    // one stays. The late position of 900 in a block of 256 must not lose the event.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 10), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 123, 0), 5); // all notes off: not learnt
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 9);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, 10), 900); // past the block: clamped
    core.processBlock (buffer, midi);
    EXPECT_EQ (core.getMidiControllerFor (kOutputVolume), 21);
    core.setMidiLearnActive (false);
}

TEST_F (CoreTest, ProcessBlockNeitherAllocatesNorKeepsMidi)
{
    juce::StringPairArray keys;
    // One controller drives two parameters, so each message causes several changes in the same
    // block.
    keys.set ("OutputVolume_CC", "7");
    keys.set ("DryVolume_CC", "7");
    writePreferences (keys);
    PluginCore core;
    prepare (core, 512);
    TestPlayHead head;
    head.info.setBpm (100.0);
    head.info.setIsPlaying (true);
    core.setPlayHead (&head);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    for (int b = 0; b < 60; ++b)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 10);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 20);
        // The value differs from block to block, 13 steps further modulo 128, so the controller
        // always has a real change to carry out.
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (b * 13) % 128), 100 + b);
        midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 200);
        midi.addEvent (juce::MidiMessage::channelPressureChange (1, 50), 300);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 400);
        fillSine (buffer, b * 512);
        head.info.setPpqPosition (b * 0.5);

        // Opened after the test has filled its own buffers, so only what processBlock allocates is
        // counted.
        AllocationScope scope;
        core.processBlock (buffer, midi);
        // The first ten blocks may still allocate while things settle; from the eleventh on, a
        // single allocation is a failure, as it could block the audio thread.
        if (b >= 10)
            ASSERT_EQ (scope.count(), 0u) << "block " << b;
    }
    // The play head is destroyed before the core, so the core must let go of it first.
    core.setPlayHead (nullptr);
}

//==============================================================================
TEST_F (CoreTest, TransportFollowsTheHostAndRunsFreeWhenItStalls)
{
    writePreferences ({});
    PluginCore core;
    TestPlayHead head;
    core.setPlayHead (&head);
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    auto& t = core.getEngine()->getTransport();

    // Before prepareToPlay the free-running clock divides by 1000 samples per second.
    head.info.setBpm (60.0);
    head.info.setIsPlaying (false);
    // At 60 BPM a beat lasts a second. The first block starts at 0, the second 441 samples later,
    // which is 0.441 beats at the assumed 1000 samples per second.
    core.processBlock (buffer, midi);
    core.processBlock (buffer, midi);
    EXPECT_DOUBLE_EQ (core.getBlockPosition(), 441.0 / 1000.0);

    prepare (core, 441);
    core.setInternalClockRunning (true); // resets the anchor at the next block

    // Each step is one block: what the host reports, and the position and tempo the core must come
    // to.
    struct Step
    {
        const char* label;
        juce::Optional<double> bpm;
        bool playing;
        double ppq;
        double expectedPosition;
        float expectedTempo;
    };
    // The rows depend on their order. While the host stands still the position is counted from the
    // last anchor: at 90 BPM a block of 0.01 s is 0.015 beats, so 8.5 becomes 8.515, then 8.53.
    // Without a tempo the three blocks since the anchor count at 2 beats a second, which gives
    // 8.56.
    const Step steps[] = {
        { "reset, not playing", 120.0, false, 0.0, 0.0, 120.0f },
        { "free running", 120.0, false, 0.0, 0.02, 120.0f },         // 2 beats/s x 441/44100
        { "host plays at 8", 120.0, true, 8.0, 8.0, 120.0f },
        { "host moves", 90.0, true, 8.5, 8.5, 90.0f },
        { "host stalls", 90.0, true, 8.5, 8.5 + 1.5 * 441 / 44100.0, 90.0f },
        { "still stalled", 90.0, true, 8.5, 8.5 + 1.5 * 882 / 44100.0, 90.0f },
        // The whole span since the anchor counts at the fallback tempo of 120.
        { "tempo missing", {}, false, 0.0, 8.5 + 2.0 * 1323 / 44100.0, 120.0f },
    };
    for (const auto& s : steps)
    {
        // Starts from an empty answer, so that a step without a tempo really has none and does not
        // keep the one before.
        head.info = {};
        if (s.bpm)
            head.info.setBpm (*s.bpm);
        head.info.setIsPlaying (s.playing);
        head.info.setPpqPosition (s.ppq);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
        head.info.setIsLooping (true);
        head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 4.0, 12.0 });
        core.processBlock (buffer, midi);
        EXPECT_NEAR (core.getBlockPosition(), s.expectedPosition, 1e-9) << s.label;
        EXPECT_NEAR (t.ppqPosition, s.expectedPosition, 1e-9) << s.label;
        EXPECT_EQ (t.tempo, s.expectedTempo) << s.label;
        EXPECT_EQ (t.numerator, 7) << s.label;
        EXPECT_EQ (t.denominator, 8) << s.label;
        EXPECT_EQ (t.playing, s.playing) << s.label;
        // The play head reports a loop in each step, but the engine may only see it while the host
        // plays; otherwise the loop's end is 0 too.
        EXPECT_EQ (t.looping, s.playing) << s.label;
        EXPECT_EQ (t.loopEnd, s.playing ? 12.0 : 0.0) << s.label;
        EXPECT_EQ (core.isFollowingHost(), s.playing) << s.label;
    }

    core.setTempo (90.0f);
    EXPECT_EQ (core.getTempo(), 90.0f);
    core.processBlock (buffer, midi);
    EXPECT_EQ (t.tempo, 120.0f); // the engine follows the play head, not ITransport
    core.setPlayHead (nullptr);
}

/** The standalone program's window as the core sees it: a play head that hears positions. */
struct StandaloneWindow final : public juce::AudioPlayHead, public IStandalonePlayHead
{
    // Answers with the position last set by setPosition, so the core reads back what it wrote, as
    // it does with the real window.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (tempoSet);
        info.setIsPlaying (true);
        info.setPpqPosition (position);
        return info;
    }
    // Each position is kept in order, so a test can check how many there were as well as their
    // values.
    void setPosition (double q) override { positions.push_back (q); position = q; }
    void setTempo (float bpm) override { tempoSet = bpm; }
    void setPlaying (bool) override {}
    std::vector<double> positions;
    double position = 0.0;
    double tempoSet = 120.0;
};

TEST_F (CoreTest, StandaloneWindowHearsResetsPositionsAndTempo)
{
    StandaloneWindow window;

    writePreferences ({});
    PluginCore core;
    core.setPlayHead (&window);
    prepare (core, 441);
    core.setTempo (60.0f);
    // The tempo reaches the window from setTempo itself, before any block has run.
    EXPECT_EQ (window.tempoSet, 60.0);
    core.setInternalClockRunning (true);
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    core.processBlock (buffer, midi);
    core.processBlock (buffer, midi);
    // Reset to 0, then the end of each block: 0.01 and 0.02 beats at 60 BPM.
    ASSERT_EQ (window.positions.size(), 3u);
    EXPECT_EQ (window.positions[0], 0.0);
    EXPECT_NEAR (window.positions[1], 0.01, 1e-12);
    EXPECT_NEAR (window.positions[2], 0.02, 1e-12);
    core.setPlayHead (nullptr);
}

TEST_F (CoreTest, OnlyTheStandaloneWindowHearsPositionsAsPlayHeadsChange)
{
    writePreferences ({});
    PluginCore core;
    prepare (core, 441);
    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    TestPlayHead host;
    auto window = std::make_unique<StandaloneWindow>();

    // Each row: the play head set before two blocks, and how many positions the window has after.
    struct Step
    {
        const char* label;
        juce::AudioPlayHead* head;
        size_t positionsAfter;
    };
    // The window gains two positions for each turn in which it is the play head and none
    // otherwise. Setting it a second time must neither drop it nor make it hear each block twice.
    const Step steps[] = {
        { "a host's play head", &host, 0 },
        { "the window", window.get(), 2 },
        { "a host's play head again", &host, 2 },
        { "no play head", nullptr, 2 },
        { "the window again", window.get(), 4 },
        { "the window set twice", window.get(), 6 },
    };
    for (const auto& s : steps)
    {
        core.setPlayHead (s.head);
        core.processBlock (buffer, midi);
        core.processBlock (buffer, midi);
        EXPECT_EQ (window->positions.size(), s.positionsAfter) << s.label;
    }

    // A window made where a host's play head was: same address, and it hears every block.
    union Storage
    {
        // The union's own constructor and destructor do nothing, because its members have to be
        // built and destroyed by hand. Both share one piece of storage, which gives the two play
        // heads the same address.
        Storage() {}
        ~Storage() {}
        TestPlayHead host;
        StandaloneWindow window;
    } at;
    new (&at.host) TestPlayHead();
    core.setPlayHead (&at.host);
    core.processBlock (buffer, midi);
    // The host's play head ends before the window is built in its place. No block runs in between,
    // so the core does not use the pointer while nothing lives there.
    at.host.~TestPlayHead();
    new (&at.window) StandaloneWindow();
    // A core that only compares the new pointer with the old would see no change here and would
    // never learn that this one hears positions.
    core.setPlayHead (&at.window);
    core.processBlock (buffer, midi);
    EXPECT_EQ (at.window.positions.size(), 1u);
    // The core lets go of the window before its destructor is called by hand.
    core.setPlayHead (nullptr);
    at.window.~StandaloneWindow();
}

TEST_F (CoreTest, FreeRunningPositionWrapsAt262144Beats)
{
    writePreferences ({});
    PluginCore core;
    TestPlayHead head;
    // One beat per sample makes 512 beats a block, so the limit of 262144 is reached after 512
    // blocks. The 600 rounds of the loop leave room for that without running long.
    head.info.setBpm (60.0 * 44100.0); // 44100 beats a second: one beat per sample
    core.setPlayHead (&head);
    prepare (core, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double last = 0.0;
    bool wrapped = false;
    for (int b = 0; b < 600 && ! wrapped; ++b)
    {
        core.processBlock (buffer, midi);
        // The position otherwise only grows, so a value smaller than the last one is the wrap.
        wrapped = core.getBlockPosition() < last;
        last = core.getBlockPosition();
        ASSERT_LT (last, 262144.0);
    }
    EXPECT_TRUE (wrapped);
    EXPECT_NEAR (last, 512.0 * 512.0 - 262144.0, 1e-6); // block 513 starts at 262656 beats
    core.setPlayHead (nullptr);
}

//==============================================================================
TEST_F (CoreTest, ProgramChangesLoadOnTheLoaderWhileBlocksAreSkipped)
{
    writePreferences ({});
    presets.getChildFile ("three.xml").replaceWithText (program ("Three", 0.3));
    presets.getChildFile ("seven.xml").replaceWithText (program ("Seven", 0.7));
    PluginCore core;
    const auto chunk = makeChunk (program ("Host", 0.5, linkList ({ { 3, "[User]/three.xml" }, { 7, "[User]/seven.xml" } }),
                                           "DryVolume=\"0.795454562\""));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (core.getPresetStore().hasCachedProgram (7));
    prepare (core, 256);
    core.fetchAndClearStateFlag (2);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // Two program changes in one block, on different channels: the later one decides, so "Seven"
    // must be loaded in the end and not "Three".
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    midi.addEvent (juce::MidiMessage::programChange (2, 7), 10);
    core.processBlock (buffer, midi);

    // From here the loader waits for this (the message) thread: blocks skip the engine and pass what
    // the dry path gives (the input at the dry signal's 0 dB and the lower output level), MIDI kept.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (2000);
    // Sleeps without dispatching messages. If the message loop ran here, the loader could finish
    // and there would be no skipped block to look at.
    while (! core.getPresetLoader().isBusy() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1); // the step between two looks, inside the wait
    ASSERT_TRUE (core.getPresetLoader().isBusy());
    fillSine (buffer);
    // A copy of the input is kept, as processBlock writes its result into the same buffer.
    juce::AudioBuffer<float> copy (buffer);
    juce::MidiBuffer kept;
    kept.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 5);
    core.processBlock (buffer, kept);
    // Sample 17 is taken because the sine starts at 0, where a ratio would be meaningless; at 17
    // it is about 0.38.
    const float gain = buffer.getSample (0, 17) / copy.getSample (0, 17);
    EXPECT_GT (gain, 0.01f);
    EXPECT_LT (gain, 0.9f);
    // One gain must fit each sample of both channels, which rules out a ramp, a delay or leftover
    // sound from the engine.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (buffer.getSample (ch, i), gain * copy.getSample (ch, i), 1.0e-6f) << ch << ", " << i;
    EXPECT_EQ (kept.getNumEvents(), 1);

    // The loader ends its load on this thread once it may.
    EXPECT_TRUE (dispatchUntil ([&core] { return ! core.getPresetLoader().isBusy(); })) << "the load never ended";
    EXPECT_FALSE (core.getEngine()->hasPendingEvents()); // taken in by the loader, not by a block
    EXPECT_EQ (core.getProgramName(), "Seven");
    EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), 0.7f, 1e-6f);
    EXPECT_TRUE (core.fetchAndClearStateFlag (2));
    // The flag was taken by the line before, and two program changes answered by one load must not
    // raise it again.
    EXPECT_FALSE (core.fetchAndClearStateFlag (2));
}

TEST_F (CoreTest, ClosingDuringALoadReturnsPromptly)
{
    writePreferences ({});
    presets.getChildFile ("three.xml").replaceWithText (program ("Three", 0.3));
    auto core = std::make_unique<PluginCore>();
    const auto chunk = makeChunk (program ("Host", 0.5, linkList ({ { 3, "[User]/three.xml" } })));
    core->setStateInformation (chunk.getData(), (int) chunk.getSize());
    prepare (*core);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    core->processBlock (buffer, midi);
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (2000);
    while (! core->getPresetLoader().isBusy() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (1); // the step between two looks, inside the wait
    ASSERT_TRUE (core->getPresetLoader().isBusy()); // waiting for the message-manager lock

    // The message thread itself closes the plug-in: the loader gives up its lock attempt.
    const auto t0 = juce::Time::getMillisecondCounter();
    // The core is closed on the very thread the loader waits for. If closing waited for the loader
    // while the loader waited for the messages, neither would ever go on.
    core.reset();
    // The difference of two unsigned counters stays right even when the counter wraps between
    // them.
    EXPECT_LT (juce::Time::getMillisecondCounter() - t0, (juce::uint32) tarvo2::test::scaledMs (500));
}

namespace
{
/** Wake-ups (voluntary context switches) of this process's threads of the given name so far. */
long wakeUpsOfThreads (const juce::String& name)
{
    long total = 0;
    // Linux lists each thread of the process as a folder here. Where there is no such folder the
    // loop finds nothing and the total is 0.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // The file ends in a line break, hence the trim. Linux keeps only 15 characters of a
        // thread's name, so a longer one would never match.
        if (task.getChildFile ("comm").loadFileAsString().trim() != name)
            continue;
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());
        // Only a line that begins with this word counts; the one for involuntary switches contains
        // it too, but further in. The number stands behind the colon and a tab.
        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                total += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }
    return total;
}
} // namespace

TEST_F (CoreTest, AnIdleLoaderSleepsUntilAProgramChangeComes)
{
    writePreferences ({});
    presets.getChildFile ("three.xml").replaceWithText (program ("Three", 0.3));
    PluginCore core;
    prepare (core); // the loader waits for program changes from now on
    // The count may start only when the loader has gone to sleep, or its own start-up would be
    // counted as wake-ups.
    EXPECT_TRUE (tarvo2::test::waitUntilBlocked ([] { return tarvo2::test::threadIdNamed ("preset_loader"); }));
    const long before = wakeUpsOfThreads ("preset_loader");
    juce::Thread::sleep (500); // a stretch of time in which the wake-ups are counted: time by design
    // Two wake-ups are allowed for chance ones; a loop that looks every few milliseconds would be
    // far above that in half a second.
    EXPECT_LE (wakeUpsOfThreads ("preset_loader") - before, 2); // was about 100 when it polled

    // A program change posted by the audio thread still wakes it at once.
    const auto chunk = makeChunk (program ("Host", 0.5, linkList ({ { 3, "[User]/three.xml" } })));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    core.processBlock (buffer, midi);
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) tarvo2::test::scaledMs (2000);
    // Messages are dispatched while waiting, because the loader needs this thread to finish its
    // load.
    while (core.getProgramName() != "Three" && juce::Time::getMillisecondCounter() < until)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5); // the step between two looks, inside the wait
    EXPECT_EQ (core.getProgramName(), "Three");
}

TEST_F (CoreTest, ProgramChangeWithoutLinksStartsNothing)
{
    writePreferences ({});
    PluginCore core;
    prepare (core);
    core.setParameter (kOutputVolume, 0.4f);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 9), 0);
    core.processBlock (buffer, midi);
    // With no program behind slot 9 the audio thread must not even leave a request; -1 means that
    // none is waiting.
    EXPECT_EQ (core.getPresetLoader().getPendingProgram(), -1);
    // Nothing is pending; a load that came all the same would end in a message posted by now.
    EXPECT_TRUE (dispatchPosted());
    EXPECT_NEAR (core.getParameterValues().getParameterValue (kOutputVolume), 0.4f, 1e-6f);
}

//==============================================================================
TEST_F (CoreTest, ParameterWritesFromSeveralThreadsWhileBlocksRun)
{
    juce::StringPairArray keys;
    keys.set ("InputVolume_CC", "1");
    writePreferences (keys);
    presets.getChildFile ("p.xml").replaceWithText (program ("P", 0.6));
    PluginCore core;
    const auto chunk = makeChunk (program ("Host", 0.5, linkList ({ { 1, "[User]/p.xml" } })));
    core.setStateInformation (chunk.getData(), (int) chunk.getSize());
    prepare (core, 128);

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 128);
                           juce::MidiBuffer midi;
                           for (int b = 0; ! stop; ++b)
                           {
                               // The lock is held for the whole round, as a plug-in host does, so
                               // suspension cannot change between the look at it and the block.
                               const juce::ScopedLock sl (core.getCallbackLock());
                               midi.clear();
                               midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, b % 128), 0);
                               // Every fiftieth block asks for the linked program, so the loader
                               // competes with the chunks that the host thread loads.
                               if (b % 50 == 0)
                                   midi.addEvent (juce::MidiMessage::programChange (1, 1), 1);
                               fillSine (buffer, b * 128);
                               if (! core.isSuspended())
                                   core.processBlock (buffer, midi);
                           }
                       });
    std::thread host ([&]
                      {
                          for (int i = 0; i < 300; ++i)
                          {
                              // 300 rounds pass each of the 167 parameters at least once.
                              core.setParameter (i % 167, (float) (i % 10) / 10.0f);
                              // Five chunk loads, at rounds 0, 60, 120, 180 and 240, fall among
                              // twelve saves, so loading and saving overlap with running blocks.
                              if (i % 60 == 0)
                                  core.setStateInformation (chunk.getData(), (int) chunk.getSize());
                              juce::MemoryBlock block;
                              if (i % 25 == 0)
                                  core.getStateInformation (block);
                          }
                      });
    for (int i = 0; i < 300; ++i)
    {
        // Steps of 7 modulo 167 reach each parameter before one repeats, in another order than the
        // host thread, so the two meet on the same ones only now and then.
        core.setParameter ((i * 7) % 167, 0.5f);
        core.getParameterHostText (i % 167);
        core.fetchAndClearStateFlag (i % 3);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // a turn of the loop in each round, by design
    }
    // The host thread is joined before stop is set, so blocks keep running until its last write.
    // The audio thread would never end without the flag.
    host.join();
    stop = true;
    audio.join();
    // A load under way ends on this thread, with what it posted.
    EXPECT_TRUE (dispatchUntil ([&core] { return ! core.getPresetLoader().isBusy(); })) << "the load never ended";
    EXPECT_TRUE (dispatchPosted());

    // The core still serves a whole program: the host's or the one linked to the program change.
    juce::MemoryBlock state;
    core.getStateInformation (state);
    ASSERT_GT (state.getSize(), 10u);
    const auto* bytes = static_cast<const char*> (state.getData());
    // The text starts behind the eight header bytes and ends before the two zeros, hence the size
    // less 10.
    const auto xml = PresetXml::parse (juce::String::fromUTF8 (bytes + 8, (int) state.getSize() - 10));
    ASSERT_NE (xml, nullptr);
    const auto name = xml->getStringAttribute ("Name");
    // Either name is right, as it depends on whether a chunk or a program change was loaded last.
    EXPECT_TRUE (name == "Host" || name == "P") << name;
    EXPECT_NE (PresetXml::findChild (*xml, "Parameters"), nullptr);
}
} // namespace
