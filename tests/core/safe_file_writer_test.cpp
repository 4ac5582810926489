// Writing a file over another: only over a regular file (or where nothing is), never through a
// pipe, device, socket or folder in its place, and never leaving a half-written file beside it.
// (Cut short by a full disk: tests/presets/full_disk_saves_test.cpp.)

#include "core/SafeFileWriter.h"
#include "core/platform/PlatformFiles.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (SafeFileWriter, ReplacesRegularFilesOnlyAndLeavesNothingBeside)
{
    const auto dir = TempHome::makeFolder ("safe_writer");
    auto at = [&] (const char* name) { return dir.getChildFile (name); };
    ASSERT_TRUE (at ("old.xml").replaceWithText ("the old text, longer than the new one"));
    ASSERT_TRUE (at ("target.xml").replaceWithText ("linked"));
    ASSERT_EQ (symlink ("target.xml", at ("link.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("nowhere.xml", at ("dangling.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/dev/null", at ("null.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (mkfifo (at ("pipe.xml").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (at ("folder.xml").createDirectory().wasOk());

    struct Case
    {
        const char* name;
        bool written;
    };
    const Case cases[] = {
        { "new.xml", true },     { "old.xml", true },   { "link.xml", true },    { "dangling.xml", true },
        { "null.xml", false },   { "pipe.xml", false }, { "folder.xml", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = at (c.name);
        const auto before = PlatformFiles::attributesOf (file);
        const auto result = SafeFileWriter::replaceContents (file, "new text");
        EXPECT_EQ (result.wasOk(), c.written) << result.getErrorMessage();
        if (c.written)
            EXPECT_EQ (file.loadFileAsString(), "new text");
        else
        {
            const auto after = PlatformFiles::attributesOf (file);
            EXPECT_EQ (after.isLink, before.isLink);
            EXPECT_EQ (after.isFolder, before.isFolder);
            EXPECT_FALSE (after.isRegularFile);
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }
        EXPECT_EQ (dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*.saving-*").size(), 0);
    }
    EXPECT_EQ (at ("null.xml").getLinkedTarget(), juce::File ("/dev/null"));

    // A folder that is not there is not made.
    EXPECT_TRUE (SafeFileWriter::replaceContents (at ("no/such/folder.xml"), "x").failed());
    EXPECT_FALSE (at ("no").exists());
    dir.deleteRecursively();
}
