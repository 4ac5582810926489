// The per-user preferences file as a user's system may leave it: read-only (say, made by a
// host once run with sudo), unreadable, a folder, or cut short by a crash. The effect always
// runs, with what could be read, and the user is told why settings will not be saved; a file
// that cannot be written is never touched. File permissions mean nothing to root, so when the
// tests run as root (as in CI) they run again, as the user "nobody", in a child process.

#include <gtest/gtest.h>

#include "../support/preferences_fixture.h"
#include "../support/this_test_again.h"
#include "core/PluginCore.h"
#include "core/PresetXml.h"
#include "processor/ParameterTable.h"
#include "temp_home.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** Runs this test again in a child process as the user "nobody"; its result is the child's. */
void runAsNobody()
{
    const auto* nobody = getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr) << "no user nobody to run the test as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    tarvo2::test::ThisTestAgain again;
    ASSERT_TRUE (again.valid());

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only calls that are safe between fork and exec.
        if (setgroups (0, nullptr) != 0 || setgid (gid) != 0 || setuid (uid) != 0)
            _exit (90);
        execv (again.argv()[0], again.argv());
        _exit (91);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the test run as nobody did not end normally";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the test run as nobody failed (90: no change of user, 91: no exec)";
}

juce::String factoryProgramName (PluginCore& core, int number)
{
    const auto program = PresetXml::parse (core.readPresetXml ("[Fact]/" + juce::String (number)));
    return program != nullptr ? program->getStringAttribute ("Name") : juce::String();
}

/** Byte for byte (replaceWithText would write CR LF line ends). */
bool writeBytes (const juce::File& f, const juce::String& text)
{
    return f.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::string modeOf (const juce::File& f)
{
    struct stat info {};
    if (stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return "missing";
    return std::to_string (info.st_mode);
}

class PreferencesAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::MessageManager::getInstance();
        dir = TempHome::makeFolder (juce::String ("access_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // As on a user's system: no file beside the plug-in, and no all-users place this user
        // may make (the folder for it lies below a regular file).
        const auto blocker = dir.getChildFile ("blocker");
        blocker.replaceWithText ("x");
        SharedPreferencesFile::setLocations ({ dir.getChildFile ("plug"), userFile(), blocker.getChildFile ("all/Tarvo2.xml") });
        dir.getChildFile ("lib").createDirectory();
    }

    void TearDown() override
    {
        chmod (userFile().getFullPathName().toRawUTF8(), 0644);
        SharedPreferencesFile::resetLocations();
    }

    juce::File userFile() const { return dir.getChildFile ("user/Tarvo2.xml"); }

    /** The text an earlier build wrote: the version last. */
    juce::String fileText() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
               "  <VALUE name=\"LibraryRoot\" val=\"" + dir.getChildFile ("lib").getFullPathName() + "\"/>\n"
               "  <VALUE name=\"Author\" val=\"Ann\"/>\n"
               "  <VALUE name=\"DefaultPreset\" val=\"[Fact]/12\"/>\n"
               "  <VALUE name=\"PresetCategories\" val=\"Mine\"/>\n"
               "  <VALUE name=\"OutputVolume_CC\" val=\"7\"/>\n"
               "  <VALUE name=\"Version\" val=\"2.2.3\"/>\n"
               "</PROPERTIES>\n";
    }

    juce::File dir;
};
} // namespace

TEST_F (PreferencesAccess, AFileThatCannotBeWrittenNeverSilencesTheEffect)
{
    if (geteuid() == 0)
    {
        runAsNobody();
        return;
    }

    enum class State { readOnly, unreadable, folder };
    struct Case
    {
        const char* label;
        State state;
        bool settingsRead;   // the file's settings are used, else the defaults
        const char* reason;  // in the message
    };
    const Case cases[] = {
        { "read-only", State::readOnly, true, "is read-only" },
        { "unreadable", State::unreadable, false, "no permission to read" },
        { "a folder", State::folder, false, "is a folder" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        chmod (userFile().getFullPathName().toRawUTF8(), 0644);
        userFile().deleteRecursively();
        userFile().getParentDirectory().createDirectory();
        if (c.state == State::folder)
            ASSERT_TRUE (userFile().createDirectory());
        else
        {
            ASSERT_TRUE (writeBytes (userFile(), fileText()));
            ASSERT_EQ (chmod (userFile().getFullPathName().toRawUTF8(), c.state == State::readOnly ? 0444 : 0), 0);
        }
        const auto modeBefore = modeOf (userFile());
        const auto filesBefore = userFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false);

        testing::internal::CaptureStdout();
        {
            PluginCore core;
            const auto out = testing::internal::GetCapturedStdout();
            EXPECT_NE (out.find (c.reason), std::string::npos) << out;
            EXPECT_NE (out.find (userFile().getFullPathName().toStdString()), std::string::npos) << out;

            ASSERT_TRUE (core.isSetUp());
            EXPECT_EQ (core.getParameters().size(), 167);
            EXPECT_EQ (core.getProgramName(), factoryProgramName (core, c.settingsRead ? 12 : 39));
            EXPECT_EQ (core.getPreference ("Author"), c.settingsRead ? "Ann" : "");
            EXPECT_EQ (core.getMidiControllerFor (ParameterIndex::OutputVolume), c.settingsRead ? 7 : -1);

            // Sound comes out.
            core.prepareToPlay (44100.0, 256);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            float peak = 0.0f;
            for (int block = 0; block < 100; ++block)
            {
                for (int i = 0; i < 256; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, 0.5f * std::sin (0.06f * (float) (block * 256 + i)));
                core.processBlock (buffer, midi);
                peak = std::max (peak, buffer.getMagnitude (0, 256));
            }
            EXPECT_GT (peak, 0.01f);

            // Changes are kept for this run, and saving says it could not.
            core.setPreference ("Author", "Bob");
            EXPECT_EQ (core.getPreference ("Author"), "Bob");
            EXPECT_FALSE (core.savePreferences());
        }
        // Nothing was written, renamed or made.
        EXPECT_EQ (modeOf (userFile()), modeBefore);
        EXPECT_EQ (userFile().getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(),
                   filesBefore.size());
        if (c.state == State::readOnly)
            EXPECT_EQ (userFile().loadFileAsString(), fileText());
    }
}

TEST_F (PreferencesAccess, ACutFileKeepsItsSettingsAndItsStartupPreset)
{
    // Cut in the middle of the version's line: what was read is kept, the factory start-up
    // preset among it (a file without its version is no upgrade when it was cut short).
    const auto text = fileText();
    const auto cut = text.substring (0, text.indexOf ("2.2.3"));
    userFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (userFile(), cut));

    {
        testing::internal::CaptureStdout();
        PluginCore core;
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_NE (out.find ("could not read its preferences file"), std::string::npos) << out;
        ASSERT_TRUE (core.isSetUp());
        EXPECT_EQ (core.getDefaultPresetPath(), "[Fact]/12");
        EXPECT_EQ (core.getProgramName(), factoryProgramName (core, 12));
        EXPECT_EQ (core.getPreference ("Author"), "Ann");
    }

    // The cut file is kept as it was; the new one names its version first, so that it tells
    // its version even when it is cut short in turn.
    const auto kept = userFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "Tarvo2.xml.unreadable-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (kept[0].loadFileAsString(), cut);
    const auto written = userFile().loadFileAsString();
    EXPECT_TRUE (written.fromFirstOccurrenceOf ("<PROPERTIES>", false, false).trimStart().startsWith ("<VALUE name=\"Version\" val=\"2.2.3\"/>"))
        << written;
    EXPECT_TRUE (written.contains ("[Fact]/12"));
}

TEST_F (PreferencesAccess, VersionRuleForFilesWithoutAVersion)
{
    struct Case
    {
        const char* label;
        juce::String text;
        const char* defaultPreset; // after reading
    };
    const juce::String head ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                             "<VALUE name=\"DefaultPreset\" val=\"[Fact]/12\"/>\n");
    const Case cases[] = {
        { "complete, from 2.1", head + "<VALUE name=\"Version\" val=\"2.1.4\"/>\n</PROPERTIES>\n", "" },
        { "cut, from 2.1 with its version", head + "<VALUE name=\"Version\" val=\"2.1.4\"/>\n<VALUE name=\"Aut", "" },
        { "complete, without a version", head + "</PROPERTIES>\n", "" },
        { "cut, without a version", head + "<VALUE name=\"Aut", "[Fact]/12" },
        { "cut, this version", head + "<VALUE name=\"Version\" val=\"2.2.3\"/>\n<VALUE name=\"Aut", "[Fact]/12" },
    };
    for (const auto& c : cases)
    {
        userFile().getParentDirectory().deleteRecursively();
        userFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (writeBytes (userFile(), c.text));
        CorePreferences prefs;
        prefs.load();
        EXPECT_EQ (prefs.defaultPreset, c.defaultPreset) << c.label;
    }
}

TEST_F (PreferencesAccess, ARelativeLibraryRootLiesBesideTheFileThatNamesIt)
{
    // Whatever the host's working folder is.
    const auto elsewhere = dir.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    const auto previous = juce::File::getCurrentWorkingDirectory();
    elsewhere.setAsCurrentWorkingDirectory();

    userFile().getParentDirectory().createDirectory();
    ASSERT_TRUE (writeBytes (userFile(), fileText().replace (dir.getChildFile ("lib").getFullPathName(), "my library")));
    {
        testing::internal::CaptureStdout();
        PluginCore core;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE (core.isSetUp());
        auto xml = core.getCurrentProgramXml();
        testing::internal::CaptureStdout();
        EXPECT_TRUE (core.savePreset ("[User]/Mine.xml", xml, "Mine", "Ann", "", ""));
        EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    }
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (userFile().getSiblingFile ("my library/Tarvo2/Presets/Mine.xml").existsAsFile());
    EXPECT_EQ (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 0);
}

TEST_F (PreferencesAccess, AReadOnlyUserFileIsReadAndNoOtherFileIsMadeInItsPlace)
{
    if (geteuid() == 0)
    {
        runAsNobody();
        return;
    }

    // An all-users place this user may write, as on Windows (ProgramData); both search orders:
    // the per-user file first (Linux) and an existing all-users file first (Windows).
    const auto common = dir.getChildFile ("all/Tarvo2.xml");
    for (const bool allUsersFirst : { false, true })
    {
        SCOPED_TRACE (allUsersFirst ? "all-users file first" : "per-user file first");
        SharedPreferencesFile::Locations places;
        places.pluginFolder = dir.getChildFile ("plug");
        places.perUserFile = userFile();
        places.allUsersFile = common;
        places.allUsersFirst = allUsersFirst;
        SharedPreferencesFile::setLocations (places);
        common.getParentDirectory().deleteRecursively();
        chmod (userFile().getFullPathName().toRawUTF8(), 0644);
        userFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (writeBytes (userFile(), fileText()));
        ASSERT_EQ (chmod (userFile().getFullPathName().toRawUTF8(), 0444), 0);

        // Read-only: the user's settings and start-up program, the reason given, nothing made.
        {
            testing::internal::CaptureStdout();
            PluginCore core;
            const auto out = testing::internal::GetCapturedStdout();
            EXPECT_NE (out.find ("is read-only"), std::string::npos) << out;
            EXPECT_NE (out.find (userFile().getFullPathName().toStdString()), std::string::npos) << out;
            ASSERT_TRUE (core.isSetUp());
            EXPECT_EQ (core.getProgramName(), factoryProgramName (core, 12));
            EXPECT_EQ (core.getPreference ("Author"), juce::String ("Ann"));
            core.setPreference ("Author", "Bob");
            EXPECT_FALSE (core.savePreferences());
        }
        EXPECT_FALSE (common.exists());
        EXPECT_FALSE (common.getParentDirectory().exists());
        EXPECT_EQ (userFile().loadFileAsString(), fileText());

        // Writable again: the user's file is used and saved to, and still nothing else is made.
        ASSERT_EQ (chmod (userFile().getFullPathName().toRawUTF8(), 0644), 0);
        {
            testing::internal::CaptureStdout();
            PluginCore core;
            const auto out = testing::internal::GetCapturedStdout();
            EXPECT_EQ (out.find ("cannot"), std::string::npos) << out;
            ASSERT_TRUE (core.isSetUp());
            EXPECT_EQ (core.getPreference ("Author"), juce::String ("Ann"));
            core.setPreference ("Mark", "written again");
            EXPECT_TRUE (core.savePreferences());
        }
        EXPECT_FALSE (common.exists());
        EXPECT_TRUE (userFile().loadFileAsString().contains ("written again"));
    }

    // Where the user's place cannot hold a file at all, the all-users file is made and used.
    SharedPreferencesFile::Locations places;
    places.perUserFile = dir.getChildFile ("blocker/user/Tarvo2.xml");
    places.allUsersFile = common;
    SharedPreferencesFile::setLocations (places);
    {
        CorePreferences prefs;
        EXPECT_TRUE (prefs.load());
        ASSERT_NE (prefs.getFile(), nullptr);
        EXPECT_EQ (prefs.getFile()->getFile(), common);
    }
}
