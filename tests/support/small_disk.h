#pragma once
// A small disk for tests of saving when it is full: a tmpfs of a few hundred kilobytes, mounted
// by the test itself and filled until only a given number of bytes is free.
//
// Mounting needs a mount namespace of the test's own, so that nothing outside ever sees the
// disk: runInOwnMountNamespace() starts the running test again in a child process that has one
// (as root a mount namespace; as any other user a user namespace too, in which the child may
// mount), and the test, finding itself there (inOwnMountNamespace()), mounts what it needs. The
// namespace and its mounts go away with the child.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace SmallDisk
{
constexpr const char* kMarker = "TARVO2_OWN_MOUNT_NAMESPACE";

inline bool inOwnMountNamespace()
{
    const char* v = std::getenv (kMarker);
    return v != nullptr && std::strcmp (v, "1") == 0;
}

/** Writes the whole text to a file of /proc; between fork and exec, so system calls only. */
inline bool writeProcFile (const char* path, const char* text)
{
    const int fd = ::open (path, O_WRONLY);
    if (fd < 0)
        return false;
    const auto length = (ssize_t) std::strlen (text);
    const bool ok = ::write (fd, text, (size_t) length) == length;
    return ::close (fd) == 0 && ok;
}

/** Runs the current test again in a child process with a mount namespace of its own; its
    result is the child's. */
inline void runInOwnMountNamespace()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string ("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096] = {};
    const auto length = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    ASSERT_GT (length, 0);
    std::vector<char*> args { self, const_cast<char*> (filter.c_str()), nullptr };

    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, kMarker, std::strlen (kMarker)) != 0)
            environment.emplace_back (*e);
    environment.push_back (std::string (kMarker) + "=1");
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    // Everything the child writes is made now: after fork only system calls are safe.
    const bool root = geteuid() == 0;
    char uidMap[64], gidMap[64];
    std::snprintf (uidMap, sizeof (uidMap), "0 %u 1\n", (unsigned) geteuid());
    std::snprintf (gidMap, sizeof (gidMap), "0 %u 1\n", (unsigned) getegid());

    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        if (::unshare (root ? CLONE_NEWNS : (CLONE_NEWUSER | CLONE_NEWNS)) != 0)
            _exit (90);
        if (! root
            && (! writeProcFile ("/proc/self/setgroups", "deny") || ! writeProcFile ("/proc/self/uid_map", uidMap)
                || ! writeProcFile ("/proc/self/gid_map", gidMap)))
            _exit (91);
        // Mounts made from now on stay in this namespace.
        if (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            _exit (92);
        execve (args[0], args.data(), envp.data());
        _exit (93);
    }
    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status)) << "the test in its own mount namespace did not end normally";
    EXPECT_EQ (WEXITSTATUS (status), 0)
        << "the test in its own mount namespace failed (90: no namespace, 91: no user mapping, "
           "92: mounts not private, 93: no exec)";
}

/** Mounts a tmpfs of the size at the folder, which is made when missing. */
inline ::testing::AssertionResult mount (const juce::File& folder, size_t bytes)
{
    if (! folder.createDirectory().wasOk())
        return ::testing::AssertionFailure() << "cannot make " << folder.getFullPathName();
    const auto options = "size=" + std::to_string (bytes) + ",mode=0755";
    if (::mount ("tarvo2-small-disk", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) != 0)
        return ::testing::AssertionFailure() << "mount: " << std::strerror (errno);
    return ::testing::AssertionSuccess();
}

inline void unmount (const juce::File& folder) { ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH); }

/** The bytes free on the disk of the folder. */
inline size_t bytesFree (const juce::File& folder)
{
    struct statvfs info;
    if (::statvfs (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (size_t) info.f_bavail * (size_t) info.f_frsize;
}

/** Fills the disk of the folder with the file until exactly bytesLeft (whole pages of it) are
    free. */
inline ::testing::AssertionResult fill (const juce::File& filler, size_t bytesLeft)
{
    const int fd = ::open (filler.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return ::testing::AssertionFailure() << "cannot make " << filler.getFullPathName();
    std::vector<char> block (4096, 'f');
    off_t size = 0;
    for (;;)
    {
        const auto written = ::write (fd, block.data(), block.size());
        if (written <= 0)
            break;
        size += written;
    }
    const bool cut = ::ftruncate (fd, size - (off_t) bytesLeft) == 0;
    ::close (fd);
    const auto left = bytesFree (filler.getParentDirectory());
    if (! cut || left != bytesLeft)
        return ::testing::AssertionFailure() << "the disk has " << left << " bytes free, not " << bytesLeft;
    return ::testing::AssertionSuccess();
}
} // namespace SmallDisk
