// The POSIX side of the platform layer's file calls: links, dangling links, pipes, devices and
// sockets, which the preset readers and the preferences must tell from plain files, and reading
// a file that must be a regular one without ever waiting on something else.

#include "core/platform/PlatformFiles.h"
#include "tests/support/time_scale.h"
#include "temp_home.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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

namespace
{
/** Runs the call on a thread of its own; false when it has not returned within the time (the
    thread is then left blocked, and the test fails instead of hanging). */
bool returnsWithin (int ms, std::function<void()> call)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread ([done, call] { call(); done->set_value(); }).detach();
    return finished.wait_for (std::chrono::milliseconds (tarvo2::test::scaledMs (ms))) == std::future_status::ready;
}

/** A Unix socket bound at the path; -1 when it cannot be made. */
int bindSocketAt (const juce::File& f)
{
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, f.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
    if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
        return -1;
    return fd;
}
} // namespace

TEST (PlatformFilesPosix, ReadsOnlyRegularFilesAndNeverWaits)
{
    const auto dir = TempHome::makeFolder ("reading");
    auto at = [&] (const char* name) { return dir.getChildFile (name); };
    ASSERT_TRUE (at ("file.xml").replaceWithText ("0123456789"));
    ASSERT_TRUE (at ("empty.xml").create().wasOk());
    ASSERT_EQ (mkfifo (at ("pipe.xml").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (at ("folder.xml").createDirectory().wasOk());
    ASSERT_EQ (symlink ("/dev/null", at ("null.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("/dev/zero", at ("zero.xml").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("file.xml", at ("link.xml").getFullPathName().toRawUTF8()), 0);
    const int socketFd = bindSocketAt (at ("socket.xml"));
    ASSERT_GE (socketFd, 0);

    using Status = PlatformFiles::ReadResult::Status;
    struct Case
    {
        const char* name;
        size_t maxBytes;
        Status status;
        bool complete;
        const char* data;
    };
    const Case cases[] = {
        { "file.xml", 100, Status::read, true, "0123456789" },
        { "file.xml", 10, Status::read, true, "0123456789" },
        { "file.xml", 4, Status::read, false, "0123" },
        { "link.xml", 100, Status::read, true, "0123456789" },
        { "empty.xml", 100, Status::read, true, "" },
        { "missing.xml", 100, Status::missing, false, "" },
        { "pipe.xml", 100, Status::notAFile, false, "" },
        { "folder.xml", 100, Status::notAFile, false, "" },
        { "null.xml", 100, Status::notAFile, false, "" },
        { "zero.xml", 100, Status::notAFile, false, "" },
        { "socket.xml", 100, Status::notAFile, false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " at most " + juce::String ((int) c.maxBytes));
        auto result = std::make_shared<PlatformFiles::ReadResult>();
        auto data = std::make_shared<juce::MemoryBlock>();
        const auto file = at (c.name);
        const auto max = c.maxBytes;
        ASSERT_TRUE (returnsWithin (5000, [=] { *result = PlatformFiles::readRegularFile (file, max, *data); }))
            << "reading waited";
        EXPECT_EQ ((int) result->status, (int) c.status);
        EXPECT_EQ (result->complete, c.complete);
        EXPECT_EQ (data->toString(), c.data);
    }
    close (socketFd);
    // Nothing at the path was changed by reading it.
    EXPECT_TRUE (PlatformFiles::attributesOf (at ("pipe.xml")).exists);
    EXPECT_EQ (at ("null.xml").getLinkedTarget(), juce::File ("/dev/null"));
    dir.deleteRecursively();
}

// Files the kernel makes as they are read (/proc, /sys) are no settings or presets: refused on
// the open handle, nothing read, however the path reaches them.
TEST (PlatformFilesPosix, ReadsNothingFromAFileTheKernelMakes)
{
    const auto dir = TempHome::makeFolder ("kernel_files");
    int tried = 0;
    for (const auto* path : { "/proc/version", "/proc/self/comm", "/sys/kernel/mm/transparent_hugepage/enabled" })
    {
        SCOPED_TRACE (path);
        if (access (path, R_OK) != 0)
            continue; // no such file here (/sys may not be mounted)
        ++tried;
        const auto link = dir.getChildFile ("Tarvo2.xml");
        link.deleteFile();
        ASSERT_EQ (symlink (path, link.getFullPathName().toRawUTF8()), 0);
        for (const auto& file : { juce::File (path), link })
        {
            juce::MemoryBlock data;
            const auto result = PlatformFiles::readRegularFile (file, 4096, data);
            EXPECT_EQ ((int) result.status, (int) PlatformFiles::ReadResult::Status::refused) << file.getFullPathName();
            EXPECT_EQ (data.getSize(), 0u);
            EXPECT_TRUE (result.error.contains ("system makes")) << result.error;
        }
    }
    ASSERT_GT (tried, 0) << "no file of /proc could be read here";
    dir.deleteRecursively();
}

// As root: a link another user owns, at the file's name or on a folder of its path, is not
// followed by a read (the file could be root's own, one only root may read); root's own links
// and the user's own are followed as ever.
TEST (PlatformFilesPosix, ReadsNothingThroughAnotherUsersLink)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    const uid_t someoneElse = 65534; // "nobody"
    const auto dir = TempHome::makeFolder ("read_links_of_others");
    const auto system = dir.getChildFile ("system");
    ASSERT_TRUE (system.createDirectory().wasOk());
    ASSERT_EQ (chmod (system.getFullPathName().toRawUTF8(), 0700), 0);
    ASSERT_TRUE (system.getChildFile ("secret.conf").replaceWithText ("root's own"));
    ASSERT_EQ (chmod (system.getChildFile ("secret.conf").getFullPathName().toRawUTF8(), 0600), 0);
    auto linkAt = [&] (const char* name, const juce::File& to, uid_t owner)
    {
        const auto link = dir.getChildFile (name);
        EXPECT_EQ (symlink (to.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (lchown (link.getFullPathName().toRawUTF8(), owner, (gid_t) -1), 0);
        return link;
    };
    const auto theirFile = linkAt ("theirs.xml", system.getChildFile ("secret.conf"), someoneElse);
    const auto theirFolder = linkAt ("their folder", system, someoneElse);
    const auto rootsFile = linkAt ("roots.xml", system.getChildFile ("secret.conf"), 0);
    const auto rootsFolder = linkAt ("root folder", system, 0);
    const auto rootsToTheirs = linkAt ("roots to theirs.xml", theirFile, 0);

    using Status = PlatformFiles::ReadResult::Status;
    struct Case
    {
        juce::File file;
        Status status;
        const char* why; // in the reason given
    };
    const Case cases[] = {
        { theirFile, Status::refused, "link that another user owns" },
        { theirFolder.getChildFile ("secret.conf"), Status::refused, "a folder on its path" },
        { theirFolder.getChildFile ("none.conf"), Status::refused, "a folder on its path" },
        { rootsToTheirs, Status::refused, "link that another user owns" },
        { rootsFile, Status::read, "" },
        { rootsFolder.getChildFile ("secret.conf"), Status::read, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFullPathName());
        juce::MemoryBlock data;
        const auto result = PlatformFiles::readRegularFile (c.file, 4096, data);
        EXPECT_EQ ((int) result.status, (int) c.status) << result.error;
        EXPECT_EQ (data.toString(), c.status == Status::read ? "root's own" : "");
        EXPECT_TRUE (result.error.contains (c.why)) << result.error;
        if (c.file.getFullPathName().contains ("their folder"))
            EXPECT_TRUE (result.error.contains (theirFolder.getFullPathName())) << "the link is named: " << result.error;
    }
    dir.deleteRecursively();
}
