// The POSIX side of the platform layer's file calls: links, dangling links and pipes, which
// the preset readers and the preferences must tell from plain files.

#include "core/platform/PlatformFiles.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

TEST (PlatformFilesPosix, LinksAndPipes)
{
    const auto dir = TempHome::makeFolder (juce::String::fromUTF8 ("links Ökö"));
    const auto file = dir.getChildFile (juce::String::fromUTF8 ("ä file.xml"));
    ASSERT_TRUE (file.replaceWithText ("x"));
    const auto folder = dir.getChildFile ("folder");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto link = dir.getChildFile ("link.xml");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    const auto folderLink = dir.getChildFile ("folder link");
    ASSERT_TRUE (folder.createSymbolicLink (folderLink, true));
    const auto dangling = dir.getChildFile ("dangling.xml");
    ASSERT_EQ (symlink ("nowhere.xml", dangling.getFullPathName().toRawUTF8()), 0);
    const auto fifo = dir.getChildFile ("pipe.xml");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    const auto noWriteBits = dir.getChildFile ("no write bits.xml");
    ASSERT_TRUE (noWriteBits.replaceWithText ("x"));
    ASSERT_EQ (chmod (noWriteBits.getFullPathName().toRawUTF8(), 0444), 0); // read-only even for root

    struct Case
    {
        juce::File f;
        bool exists, isFolder, isLink, isRegularFile, readOnly;
    };
    const Case cases[] = {
        { link, true, false, true, true, false },
        { folderLink, true, true, true, false, false },
        { dangling, true, false, true, false, false },
        { fifo, true, false, false, false, false },
        { noWriteBits, true, false, false, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.f.getFullPathName());
        const auto a = PlatformFiles::attributesOf (c.f);
        EXPECT_EQ (a.exists, c.exists);
        EXPECT_EQ (a.isFolder, c.isFolder);
        EXPECT_EQ (a.isLink, c.isLink);
        EXPECT_EQ (a.isRegularFile, c.isRegularFile);
        EXPECT_EQ (a.readOnly, c.readOnly);
    }

    // Every way of reaching a folder has one real path.
    EXPECT_EQ (PlatformFiles::realPathOf (folderLink), PlatformFiles::realPathOf (folder));
    EXPECT_EQ (PlatformFiles::realPathOf (dangling), "");

    // A dangling link is something: nothing is moved onto it.
    EXPECT_FALSE (PlatformFiles::moveFile (file, dangling));
    EXPECT_TRUE (file.existsAsFile());

    EXPECT_EQ (PlatformFiles::fileFromRoot ("/Library/Documentation/Tarvo2 Manual.pdf"),
               juce::File ("/Library/Documentation/Tarvo2 Manual.pdf"));
    dir.deleteRecursively();
}
