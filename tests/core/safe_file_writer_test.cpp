// Writing a file over another: only over a regular file (or where nothing is), never through a
// pipe, device, socket or folder in its place, and never leaving a half-written file beside it;
// through a link to the file it leads to, keeping the file's permissions, never over a read-only
// file, and clearing away what unfinished saves of the file left.
// (Cut short by a full disk: tests/presets/full_disk_saves_test.cpp.)

#include "core/SafeFileWriter.h"
#include "core/platform/PlatformFiles.h"
#include "temp_home.h"
#include "tests/support/file_modes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>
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

using namespace FileModes;

namespace
{
/** The hidden files of saves left in the folder. */
int temporariesIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, "*.saving-*").size();
}
} // namespace

// What the user made of a file survives a save: a link stays a link (the file it leads to, in
// its own folder, is replaced), the permissions stay, and a read-only file is not replaced.
TEST (SafeFileWriter, KeepsTheUsersLinksPermissionsAndReadOnlyFiles)
{
    const auto dir = TempHome::makeFolder ("users_files");
    const auto kept = dir.getChildFile ("dotfiles"); // where the links lead: another folder
    ASSERT_TRUE (kept.createDirectory().wasOk());
    const auto at = [&] (const char* name) { return dir.getChildFile (name); };

    struct Case
    {
        const char* name;
        /** Where a link at name leads ("" for a plain file); relative to the link's folder. */
        const char* linkTo;
        /** The mode of the file at the end (0: none there before the save). */
        mode_t mode;
        /** The reason the save is refused; nullptr when it is written. */
        const char* refused;
    };
    const auto loop = std::strerror (ELOOP);
    const Case cases[] = {
        { "plain.xml", "", 0644, nullptr },
        { "private.xml", "", 0600, nullptr },
        { "group.xml", "", 0640, nullptr },
        { "relative-link.xml", "dotfiles/relative.xml", 0644, nullptr },
        { "private-link.xml", "dotfiles/private.xml", 0600, nullptr },
        { "absolute-link.xml", "", 0644, nullptr }, // made below: an absolute link to a link to a file
        { "link-to-nothing.xml", "dotfiles/new.xml", 0, nullptr },
        { "set-user-id.xml", "", 04755, nullptr },
        { "set-group-id-sticky.xml", "", 03664, nullptr },
        { "read-only.xml", "", 0444, SafeFileWriter::kReadOnlyReason },
        { "read-only-link.xml", "dotfiles/read-only.xml", 0400, SafeFileWriter::kReadOnlyReason },
        { "loop.xml", "loop.xml", 0, loop },
    };
    // An absolute link to a relative link to the file: the chain is followed to its end.
    ASSERT_TRUE (kept.getChildFile ("chained.xml").replaceWithText ("old text"));
    ASSERT_EQ (symlink ("chained.xml", kept.getChildFile ("chain.xml").getFullPathName().toRawUTF8()), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = at (c.name);
        const bool absolute = juce::String (c.name) == "absolute-link.xml";
        const bool linked = absolute || *c.linkTo != 0;
        const auto end = absolute ? kept.getChildFile ("chained.xml") : linked ? dir.getChildFile (c.linkTo) : file;
        if (absolute)
            ASSERT_EQ (symlink (kept.getChildFile ("chain.xml").getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        else if (linked)
            ASSERT_EQ (symlink (c.linkTo, file.getFullPathName().toRawUTF8()), 0);
        if (c.mode != 0)
        {
            ASSERT_TRUE (end.replaceWithText ("old text"));
            ASSERT_EQ (chmod (end.getFullPathName().toRawUTF8(), c.mode), 0);
        }

        const auto result = SafeFileWriter::replaceContents (file, "new text");

        EXPECT_EQ (isLink (file), linked) << "the link was replaced by a file";
        if (c.refused == nullptr)
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            EXPECT_EQ (end.loadFileAsString(), "new text");
            // A file made new gets the mode any new file gets; a file replaced keeps its
            // permission bits, never set-user-ID, set-group-ID or sticky.
            const mode_t mask = umask (0);
            umask (mask);
            const mode_t expected = c.mode != 0 ? (c.mode & 0777) : (0666 & ~mask);
            EXPECT_EQ (modeOf (end), expected) << "mode " << std::oct << modeOf (end);
        }
        else
        {
            EXPECT_EQ (result.getErrorMessage(), juce::String (c.refused));
            // The message names the file that is read-only, not a link to it.
            if (c.refused == SafeFileWriter::kReadOnlyReason)
                EXPECT_EQ (SafeFileWriter::saveFailedMessage ("Preset", file, result),
                           "Preset could not be saved: its file \"" + end.getFullPathName() + "\" is read-only. "
                           "The file was left as it was. Please ensure that the logged-in user may write to that file.");
            if (c.mode != 0)
            {
                EXPECT_EQ (end.loadFileAsString(), "old text");
                EXPECT_EQ (modeOf (end), c.mode);
            }
        }
        EXPECT_EQ (temporariesIn (dir) + temporariesIn (kept), 0);
    }
    for (const auto* name : { "read-only.xml", "dotfiles/read-only.xml" })
        chmod (dir.getChildFile (name).getFullPathName().toRawUTF8(), 0644);
    dir.deleteRecursively();
}

// As root: a link that another user owns is never followed, or root's save would write over
// whatever file that user's link names. The link itself is replaced by the saved file and the
// file it led to keeps its bytes, mode and owner. Links root owns are followed as ever.
TEST (SafeFileWriter, FollowsOnlyTheLinksOfTheUserSavingOrOfRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    const uid_t someoneElse = 65534; // "nobody"
    const auto dir = TempHome::makeFolder ("links_of_others");
    const auto system = dir.getChildFile ("system"); // root's files, which no other user may change
    const auto user = dir.getChildFile ("user");     // the folder the save is made in
    ASSERT_TRUE (system.createDirectory().wasOk());
    ASSERT_TRUE (user.createDirectory().wasOk());
    const auto far = system.getChildFile ("secret.conf");
    const juce::String farText ("root's own file");

    struct Case
    {
        const char* label;
        /** Owners of the links from the saved path on, each leading to the next; the last one
            leads to far (or, with dangling, to a file not there). */
        std::vector<uid_t> owners;
        bool dangling;
        bool followed;
    };
    const Case cases[] = {
        { "root's link", { 0 }, false, true },
        { "root's link to nothing", { 0 }, true, true },
        { "another user's link", { someoneElse }, false, false },
        { "another user's link to nothing", { someoneElse }, true, false },
        { "root's link to another user's link", { 0, someoneElse }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        far.deleteFile();
        ASSERT_TRUE (far.replaceWithText (farText));
        ASSERT_EQ (chmod (far.getFullPathName().toRawUTF8(), 0640), 0);
        const auto end = c.dangling ? system.getChildFile ("made.conf") : far;
        system.getChildFile ("made.conf").deleteFile();

        // The chain, made from its far end back to the saved path.
        const auto file = user.getChildFile ("Mine.xml");
        auto next = end;
        juce::File lastLink;
        for (size_t i = c.owners.size(); i-- > 0;)
        {
            const auto link = i == 0 ? file : user.getChildFile ("step" + juce::String ((int) i) + ".xml");
            if (lastLink == juce::File())
                lastLink = link;
            link.deleteFile();
            ASSERT_EQ (symlink (next.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
            ASSERT_EQ (lchown (link.getFullPathName().toRawUTF8(), c.owners[i], (gid_t) -1), 0);
            next = link;
        }
        struct stat farBefore {};
        ASSERT_EQ (stat (far.getFullPathName().toRawUTF8(), &farBefore), 0);

        const auto result = SafeFileWriter::replaceContents (file, "new text");

        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (file.loadFileAsString(), "new text");
        EXPECT_EQ (isLink (file), c.owners[0] == 0) << "root's link stays, another user's is replaced";
        EXPECT_EQ (isLink (lastLink), c.followed) << "root's link stays, another user's is replaced";
        EXPECT_EQ (end.existsAsFile(), c.followed || ! c.dangling) << "a file was made at the end of the link";
        struct stat farAfter {};
        ASSERT_EQ (stat (far.getFullPathName().toRawUTF8(), &farAfter), 0);
        if (! c.followed || c.dangling)
        {
            EXPECT_EQ (far.loadFileAsString(), farText) << "the file another user's link leads to was written";
            EXPECT_EQ (farAfter.st_ino, farBefore.st_ino);
        }
        EXPECT_EQ (farAfter.st_mode, farBefore.st_mode);
        EXPECT_EQ (farAfter.st_uid, farBefore.st_uid);
        EXPECT_EQ (farAfter.st_gid, farBefore.st_gid);
        EXPECT_EQ (temporariesIn (user) + temporariesIn (system), 0);
        for (const auto& f : user.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
    }
    dir.deleteRecursively();
}

namespace
{
/** What a folder holds, name by name with each file's bytes and inode: changed by any write,
    move, new or removed file in it. */
juce::String contentsOf (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
    {
        struct stat info {};
        lstat (f.getFullPathName().toRawUTF8(), &info);
        lines.add (f.getFileName() + " " + juce::String ((juce::int64) info.st_ino) + " "
                   + juce::String ((int) info.st_uid) + " " + juce::String ((int) (info.st_mode & 07777)) + " "
                   + (f.existsAsFile() ? f.loadFileAsString() : juce::String()));
    }
    lines.sort (false);
    return lines.joinIntoString ("\n");
}
} // namespace

// As root: a folder on the saved path that is a link another user owns is not followed either,
// wherever on the path it is and whether or not the file is there: the save is refused, says
// which link, and nothing is written, moved or made at its far end or in the user's folders.
// Replacing the link with a folder of root's would cut the user's own folder loose. Root's own
// folder links are followed as ever.
TEST (SafeFileWriter, FollowsOnlyTheFolderLinksOfTheUserSavingOrOfRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    const uid_t someoneElse = 65534; // "nobody"
    const auto dir = TempHome::makeFolder ("folder_links_of_others");
    const auto system = dir.getChildFile ("system"); // root's folder, which no other user may change
    const auto home = dir.getChildFile ("home");
    ASSERT_TRUE (system.getChildFile ("Presets").createDirectory().wasOk());
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_EQ (chmod (system.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (system.getChildFile ("Tarvo2.xml").replaceWithText ("root's own settings"));
    ASSERT_TRUE (system.getChildFile ("Presets/P.xml").replaceWithText ("root's own preset"));

    struct Case
    {
        const char* label;
        const char* link;  // below home, leading to system
        uid_t owner;
        const char* saved; // below home
        bool followed;
    };
    const Case cases[] = {
        { "the settings folder", ".Vesker", someoneElse, ".Vesker/Tarvo2.xml", false },
        { "a new file in it", ".Vesker", someoneElse, ".Vesker/New.xml", false },
        { "a folder above the file", ".Vesker", someoneElse, ".Vesker/Presets/P.xml", false },
        { "the preset folder", "Presets", someoneElse, "Presets/P.xml", false },
        { "root's settings folder", ".Vesker", 0, ".Vesker/Tarvo2.xml", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto link = home.getChildFile (c.link);
        const auto to = juce::String (c.link) == "Presets" ? system.getChildFile ("Presets") : system;
        ASSERT_EQ (symlink (to.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (lchown (link.getFullPathName().toRawUTF8(), c.owner, (gid_t) -1), 0);
        const auto systemBefore = contentsOf (system) + contentsOf (system.getChildFile ("Presets"));
        const auto file = home.getChildFile (c.saved);

        const auto checked = SafeFileWriter::checkBeforeSaving (file);
        const auto result = SafeFileWriter::replaceContents (file, "new text");

        EXPECT_EQ (checked.wasOk(), c.followed) << checked.getErrorMessage();
        EXPECT_EQ (result.wasOk(), c.followed) << result.getErrorMessage();
        if (c.followed)
            EXPECT_EQ (to.getChildFile (file.getFileName()).loadFileAsString(), "new text");
        else
        {
            for (const auto& why : { checked.reason, result.reason })
            {
                EXPECT_TRUE (why.contains (link.getFullPathName())) << "the link is named: " << why;
                EXPECT_TRUE (why.contains ("another user")) << why;
            }
            EXPECT_EQ (contentsOf (system) + contentsOf (system.getChildFile ("Presets")), systemBefore)
                << "written at the far end of another user's link";
            EXPECT_TRUE (isLink (link)) << "the user's link was replaced";
            EXPECT_TRUE (SafeFileWriter::saveFailedMessage ("Preset", file, result).contains (link.getFullPathName()));
        }
        link.deleteFile();
        EXPECT_EQ (home.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "made in the user's folder";
        system.getChildFile ("New.xml").deleteFile();
        ASSERT_TRUE (system.getChildFile ("Tarvo2.xml").replaceWithText ("root's own settings"));
    }
    dir.deleteRecursively();
}

// A folder of the path swapped for a link between the look at the file and the writing (here
// at that very moment, through the writer's hook): the save goes on in the folder it looked at,
// which the link's far end never sees, whoever owns the link.
TEST (SafeFileWriter, AFolderSwappedForALinkDuringTheSaveIsNotFollowed)
{
    const auto dir = TempHome::makeFolder ("swapped_folder");
    const auto system = dir.getChildFile ("system");
    const auto folder = dir.getChildFile ("home/.Vesker");
    const auto moved = dir.getChildFile ("home/.Vesker-moved");
    ASSERT_TRUE (system.createDirectory().wasOk());
    ASSERT_TRUE (system.getChildFile ("Tarvo2.xml").replaceWithText ("root's own settings"));

    for (const bool fileThere : { true, false })
    {
        SCOPED_TRACE (fileThere ? "over a file" : "a new file");
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto file = folder.getChildFile ("Tarvo2.xml");
        if (fileThere)
            ASSERT_TRUE (file.replaceWithText ("the user's settings"));
        const auto systemBefore = contentsOf (system);
        bool swapped = false;
        SafeFileWriter::setHookBeforeWriting ([&]
                                              {
                                                  swapped = folder.moveFileTo (moved)
                                                            && symlink (system.getFullPathName().toRawUTF8(),
                                                                        folder.getFullPathName().toRawUTF8())
                                                                   == 0;
                                              });
        const auto result = SafeFileWriter::replaceContents (file, "new text");
        SafeFileWriter::setHookBeforeWriting (nullptr);

        ASSERT_TRUE (swapped);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (contentsOf (system), systemBefore) << "written through the link swapped in";
        EXPECT_EQ (moved.getChildFile ("Tarvo2.xml").loadFileAsString(), "new text");
        EXPECT_EQ (temporariesIn (moved), 0);
        folder.deleteFile();
        moved.deleteRecursively();
    }
    dir.deleteRecursively();
}

// A relative link to a file not there yet, in a folder reached through a link: its ".." leaves
// the folder the link really is in, as the system would take it, not the linked path.
TEST (SafeFileWriter, ARelativeLinkToANewFileIsTakenFromTheFolderItReallyIsIn)
{
    const auto dir = TempHome::makeFolder ("linked_folder");
    const auto data = dir.getChildFile ("data");
    ASSERT_TRUE (data.getChildFile ("cfg").createDirectory().wasOk());
    ASSERT_TRUE (data.getChildFile ("store").createDirectory().wasOk());
    const auto home = dir.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    ASSERT_EQ (symlink (data.getChildFile ("cfg").getFullPathName().toRawUTF8(),
                        home.getChildFile ("cfg").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (symlink ("../store/p.xml", data.getChildFile ("cfg/prefs.xml").getFullPathName().toRawUTF8()), 0);

    const auto result = SafeFileWriter::replaceContents (home.getChildFile ("cfg/prefs.xml"), "new text");

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (data.getChildFile ("store/p.xml").loadFileAsString(), "new text");
    EXPECT_FALSE (home.getChildFile ("store").exists()) << "written beside the linked path";
    EXPECT_TRUE (isLink (data.getChildFile ("cfg/prefs.xml")));
    dir.deleteRecursively();
}

// A hidden file a save made and never moved (the program stopped in between) is removed at the
// next save of that file; nothing else is, however like one it looks.
TEST (SafeFileWriter, RemovesTheStaleFilesOfUnfinishedSavesOfTheFileOnly)
{
    const auto dir = TempHome::makeFolder ("stale_saves");
    const auto file = dir.getChildFile ("Mine.xml");
    ASSERT_TRUE (file.replaceWithText ("old"));
    const auto elsewhere = TempHome::makeFolder ("stale_saves_elsewhere").getChildFile ("kept.xml");
    ASSERT_TRUE (elsewhere.replaceWithText ("someone's file"));

    struct Case
    {
        const char* name;
        /** Made this long before the save. */
        int secondsOld;
        bool removed;
        bool asLink = false;
    };
    const int stale = SafeFileWriter::kStaleTemporarySeconds * 2;
    const Case cases[] = {
        { ".Mine.xml.saving-1a2b3c4d5e6f7a8b", stale, true },
        { ".Mine.xml.saving-f", stale, true },
        { ".Mine.xml.saving-0123456789abcdef", 0, false },         // another save may be under way
        { ".Mine.xml.saving-1a2b3c4d5e6f7a8b9", stale, false },    // 17 digits: not ours
        { ".Mine.xml.saving-notours", stale, false },
        { ".Mine.xml.saving-", stale, false },
        { ".Mine.xml.saving-ABCD", stale, false },                 // ours are lower case
        { "Mine.xml.saving-1a2b", stale, false },                  // not hidden
        { ".Other.xml.saving-1a2b", stale, false },                // another file's
        { ".Mine.xml.old-1a2b", stale, false },
        { ".Mine.xml.saving-abc", stale, false, true },            // a link, never followed
    };
    for (const auto& c : cases)
    {
        const auto f = dir.getChildFile (c.name);
        if (c.asLink)
            ASSERT_EQ (symlink (elsewhere.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
        else
            ASSERT_TRUE (f.replaceWithText ("left over"));
        // The time of the link's target is what the listing sees: the target is made old too.
        ASSERT_TRUE ((c.asLink ? elsewhere : f).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (c.secondsOld)));
    }

    ASSERT_TRUE (SafeFileWriter::replaceContents (file, "new").wasOk());

    EXPECT_EQ (file.loadFileAsString(), "new");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (! isLink (dir.getChildFile (c.name)) && ! dir.getChildFile (c.name).exists(), c.removed);
    }
    EXPECT_EQ (elsewhere.loadFileAsString(), "someone's file");
    dir.deleteRecursively();
    elsewhere.getParentDirectory().deleteRecursively();
}
