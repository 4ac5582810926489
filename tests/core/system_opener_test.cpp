// Opening the manual, the maker's web page and a library folder in the desktop's file manager:
// the path or address reaches the opener as one argument, and nothing of it is ever run.

#include "core/PluginCore.h"
#include "core/Preferences.h"
#include "core/platform/SystemOpener.h"
#include "presets/FolderActions.h"
#include "presets/FoundPresetsModel.h"
#include "tests/core/fake_opener.h"
#include "tests/support/library_tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>

namespace
{
/** Targets a shell would split, substitute or run; each must arrive unchanged. */
const juce::StringArray hostileTargets {
    "/tmp/My \"Pads\"; touch pwned",
    "/tmp/$(touch pwned)/and `touch pwned`",
    "/tmp/it's a 'folder' & touch pwned | cat",
    "https://example.com/?a=1&b=2;touch pwned#x",
    "-n not an option",
};

/** No file was made by a command smuggled in a target. */
bool nothingRanIn (const juce::File& dir)
{
    return ! dir.getChildFile ("pwned").exists();
}

/** No child of this process is left: neither a zombie nor a running opener. */
bool noChildLeft()
{
    int status = 0;
    return waitpid (-1, &status, WNOHANG) == -1 && errno == ECHILD;
}
} // namespace

TEST (SystemOpener, EachTargetReachesTheOpenerAsOneArgumentAndNothingRuns)
{
    FakeOpener opener;
    const auto previousDir = juce::File::getCurrentWorkingDirectory();
    opener.dir.setAsCurrentWorkingDirectory();
    for (const auto& target : hostileTargets)
    {
        SCOPED_TRACE (target);
        opener.clear();
        ASSERT_TRUE (SystemOpener::open (target));
        EXPECT_EQ (opener.waitForArguments(), juce::StringArray { target });
        EXPECT_TRUE (nothingRanIn (opener.dir));
        EXPECT_TRUE (nothingRanIn (opener.bin));
        EXPECT_TRUE (noChildLeft());
    }
    previousDir.setAsCurrentWorkingDirectory();
}

TEST (SystemOpener, AProgramThatCannotBeStartedIsReported)
{
    EXPECT_FALSE (SystemOpener::startDetached ({ "tarvo2-no-such-opener" }));
    EXPECT_FALSE (SystemOpener::startDetached ({}));
    EXPECT_FALSE (SystemOpener::open ({}));
    EXPECT_TRUE (noChildLeft());
}

//==============================================================================
namespace
{
struct ShowInExplorer : public ::testing::Test, public LibraryOnDisk
{
    FoundPresetsModel found { FoundPresetsModel::loadMode, &handler, "<Bank/>", "", library, hidden, asker };
    LibraryTreeContext ctx { library, found, &handler, nullptr, asker, names, nullptr, 0, &categories, &hidden, false };
    FolderActions folders { ctx };
    FakeOpener opener;
};
} // namespace

TEST_F (ShowInExplorer, OpensTheFolderByItsFullPathWhateverItsName)
{
    const juce::String name = "My \"Pads\"; touch pwned $(touch pwned) 'x'";
    const auto folder = presets.getChildFile (name);
    ASSERT_TRUE (folder.createDirectory());
    folders.showInExplorer (folderNode (name));
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray { folder.getFullPathName() });
    EXPECT_TRUE (nothingRanIn (juce::File::getCurrentWorkingDirectory()));
    EXPECT_TRUE (nothingRanIn (folder));
}

TEST_F (ShowInExplorer, OpensNothingForAFolderOutsideTheLibraryOrMissing)
{
    folders.showInExplorer (folderNode ("../../.."));
    folders.showInExplorer (folderNode ("Not There"));
    folders.showInExplorer ({ "Factory", "[Fact]", factoryNode });
    // An opener started all the same would have written its log within this while: an absence
    // can only be looked for for a time, here by design.
    juce::Thread::sleep (300);
    EXPECT_FALSE (opener.log.exists());
}

//==============================================================================
namespace
{
class OpenerCommands : public ::testing::Test
{
protected:
    OpenerCommands()
    {
        juce::MessageManager::getInstance(); // this thread is the message thread
        home = TempHome::makeFolder ("opener_commands");
        SharedPreferencesFile::setLocations (
            { home.getChildFile ("plugin"), home.getChildFile ("user/Tarvo2.xml"), home.getChildFile ("all/Tarvo2.xml") });
        core = std::make_unique<PluginCore>();
    }
    ~OpenerCommands() override
    {
        core.reset();
        SharedPreferencesFile::resetLocations();
    }

    FakeOpener opener;
    juce::File home;
    std::unique_ptr<PluginCore> core;
};
} // namespace

TEST_F (OpenerCommands, TheMakersWebPageOpensInTheDefaultBrowser)
{
    EXPECT_TRUE (core->handleUICommand (100024, 0));
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray { PluginCore::kMakerWebsite });
}

TEST_F (OpenerCommands, WithoutAnInstalledManualNothingOpens)
{
    ASSERT_EQ (PluginCore::findManual (PluginCore::getManualLocations()), juce::File())
        << "a manual is installed on this machine";
    EXPECT_TRUE (core->handleUICommand (100021, 0));
    juce::Thread::sleep (300); // an absence, looked for for a while by design (as above)
    EXPECT_FALSE (opener.log.exists());
}

TEST_F (OpenerCommands, TheManualIsTheFirstLocationThatHoldsAFile)
{
    const auto first = home.getChildFile ("Docs/Vesker/Tarvo2 Manual.pdf");
    const auto second = home.getChildFile ("Docs/Tarvo2 Manual.pdf");
    const juce::StringArray locations { first.getFullPathName(), second.getFullPathName() };
    EXPECT_EQ (PluginCore::findManual (locations), juce::File());
    ASSERT_TRUE (second.create().wasOk());
    EXPECT_EQ (PluginCore::findManual (locations), second);
    ASSERT_TRUE (first.create().wasOk());
    EXPECT_EQ (PluginCore::findManual (locations), first);
    // A folder of that name is no manual, and a relative location is never looked up.
    EXPECT_EQ (PluginCore::findManual ({ home.getChildFile ("Docs").getFullPathName(), "Tarvo2 Manual.pdf" }),
               juce::File());
    // The manual's own name holds a space: it reaches the opener whole.
    ASSERT_TRUE (SystemOpener::open (first.getFullPathName()));
    EXPECT_EQ (opener.waitForArguments(), juce::StringArray { first.getFullPathName() });
}
