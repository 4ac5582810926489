// Saving a partset under a typed name as the core does it for command 100031: the file lands
// in the kind's folder, holds one line, and loads back into any voice.

#include "presets/PartsetMessages.h"
#include "tests/support/library_tree_fixture.h"
#include "tests/support/partset_core_fixture.h"

namespace
{
// Each test starts a core in SetUp, scripts the typed names and the answer to the replace
// question, calls savePartset, and then looks at the kind's folder. ScriptedNames stands in for
// the name dialog and records its titles and initial texts; FakeAsker records reports and
// questions. A refused name or a declined replacement leads to the next scripted name, and running
// out of names counts as cancelling, which makes save return false. Kind 0 saves to Grain, 1 to
// Tracking, and the voice kinds share the folder Voice.
struct PartsetSaving : public ::testing::Test, public PartsetCoreFolder
{
    void SetUp() override
    {
        core = make();
        ASSERT_TRUE (core->isSetUp());
    }
    // Members are destroyed in reverse order, so without this the core would outlive names and
    // asker.
    void TearDown() override { core.reset(); }

    void set (int index, float value) { core->setParameter (index, value); }
    bool save (int kind) { return core->savePartset (kind, names, asker); }

    std::unique_ptr<PluginCore> core;
    ScriptedNames names;
    FakeAsker asker;
};

// A voice's kind is its number plus one.
constexpr int voice2 = 3, voice4 = 5; // partset kinds of voices 2 and 4
} // namespace

TEST_F (PartsetSaving, WritesOneLineInTheKindsFolderThatLoadsBackIntoAnyVoice)
{
    const int pan2 = voiceParameter (2, VoiceParameter::Pan), delay2 = voiceParameter (2, VoiceParameter::DelayTime);
    set (pan2, 0.25f);
    set (delay2, 0.75f);
    names.typed = { "Wide Left" };
    ASSERT_TRUE (save (voice2));
    EXPECT_EQ (names.titles, juce::StringArray ({ PartsetMessages::kSaveTitle }));
    EXPECT_EQ (names.initialTexts, juce::StringArray ({ "" }));
    EXPECT_TRUE (asker.reports.isEmpty());

    const auto file = kindFolder ("Voice").getChildFile ("Wide Left.xml");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    // Not even a line break at the end is allowed.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_FALSE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("Name=\"Wide Left\""));

    // Moves pan away from the saved value, so that 0.25 afterwards can come from nothing but the
    // load.
    set (pan2, 0.9f);
    ASSERT_TRUE (core->loadPartset (voice2, "[Part]/Voice/Wide Left.xml"));
    EXPECT_NEAR (valueOf (*core, pan2), 0.25f, 1e-6f);
    // The file was saved from voice 2; its values must land in the parameters of voice 4, which
    // this test never set.
    ASSERT_TRUE (core->loadPartset (voice4, "[Part]/Voice/Wide Left.xml"));
    EXPECT_NEAR (valueOf (*core, voiceParameter (4, VoiceParameter::Pan)), 0.25f, 1e-6f);
    EXPECT_NEAR (valueOf (*core, voiceParameter (4, VoiceParameter::DelayTime)), 0.75f, 1e-6f);
}

TEST_F (PartsetSaving, ANameThatLeavesTheFolderIsRefusedAndTheDialogStaysOpen)
{
    // One save call goes through all four names: three are refused with one report each, in this
    // order, and the fourth is written.
    names.typed = { "../Escape", "a/b", "", "Kept" };
    ASSERT_TRUE (save (0));
    EXPECT_EQ (asker.reports, juce::StringArray ({ PartsetMessages::kBadName, PartsetMessages::kBadName,
                                                   PartsetMessages::kNoName }));
    EXPECT_TRUE (kindFolder ("Grain").getChildFile ("Kept.xml").existsAsFile());
    // This is where "../Escape" would land when taken from the Grain folder: one level up, beside
    // the kinds' folders.
    EXPECT_FALSE (kindFolder ("Escape.xml").exists());
    EXPECT_FALSE (kindFolder ("Grain").getChildFile ("a").exists());
    EXPECT_EQ (kindFolder ("Grain").findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (PartsetSaving, AnExistingPartsetIsReplacedOnlyAfterTheUserSaysSo)
{
    const auto file = kindFolder ("Tracking").getChildFile ("Mine.xml");
    // The text is no partset, so any write to the file shows up in the comparison below.
    ASSERT_TRUE (file.replaceWithText ("the user's own text"));

    asker.answer = false; // "Cancel" keeps the dialog open; then the dialog is cancelled
    names.typed = { "Mine" };
    EXPECT_FALSE (save (1));
    EXPECT_EQ (asker.questions, juce::StringArray ({ PartsetMessages::kNameExists }));
    EXPECT_EQ (file.loadFileAsString(), "the user's own text");

    asker.answer = true;
    names.typed = { "Mine" };
    EXPECT_TRUE (save (1));
    // The old text is gone from the start of the file, not appended to.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<Partset"));
}

TEST_F (PartsetSaving, AFolderThatWentMissingIsReportedNotHidden)
{
    // Removed after the core was set up. The name is valid, so it is the writing that fails.
    ASSERT_TRUE (kindFolder ("Grain").deleteRecursively());
    names.typed = { "Lost" };
    EXPECT_FALSE (save (0));
    EXPECT_EQ (asker.reports, juce::StringArray ({ PartsetMessages::kSaveFailed }));
    EXPECT_FALSE (kindFolder ("Grain").exists()); // not made here
}

TEST_F (PartsetSaving, AnUnknownKindAsksNothing)
{
    names.typed = { "Anything" };
    EXPECT_FALSE (save (42));
    // No title recorded means that the name dialog was never opened.
    EXPECT_TRUE (names.titles.isEmpty());
    core->savePartset (0); // no editor: nothing is asked and nothing written
    EXPECT_EQ (kindFolder ("Grain").findChildFiles (juce::File::findFiles, false).size(), 0);
}
