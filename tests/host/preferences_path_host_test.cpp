// Something that is not a preferences file where the preferences file belongs (a pipe, a
// folder, a device through a link, a socket, a file far too large to be one): the host makes
// the plug-in within a bounded time, with the default settings, and the user is told why
// settings are not saved; nothing at the path is written over or moved. Each case runs in a
// child process of its own (as the user "nobody" when the tests run as root, so that the
// all-users place is not writable, as on a user's system), which the test ends when it takes
// too long: a plug-in that waits forever would otherwise stop the whole run.

#include "tools/hostkit/HostKit.h"
#include "tests/support/this_test_again.h"
#include "tests/support/time_scale.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef TARVO2_VST_PATH
 #error "TARVO2_VST_PATH must name the built VST .so"
#endif
#ifndef TARVO2_TEST_EMULATOR
 #define TARVO2_TEST_EMULATOR ""
#endif

using namespace tarvo2::hostkit;

namespace
{
constexpr const char* kCaseVariable = "TARVO2_PREFERENCES_CASE";
constexpr const char* kHomeVariable = "TARVO2_PREFERENCES_HOME";
/** Far longer than making two instances takes, even under an emulator. */
constexpr int kTimeLimitSeconds = 120;

struct Case
{
    const char* label;
    /** Puts the thing at the path. */
    std::function<bool (const std::string& path)> make;
    /** In the message printed while the plug-in is made. */
    const char* told;
    /** The thing stays where it is, as it was; otherwise it is moved aside, never written over. */
    bool staysInPlace;
};

bool makeHugeFile (const std::string& path)
{
    // Larger than any preferences file may be; sparse, so it costs no disk.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::ftruncate (fd, 64L * 1024 * 1024) == 0;
    if (fd >= 0)
        ::close (fd);
    return ok;
}

bool makeSocket (const std::string& path)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.c_str(), sizeof (address.sun_path) - 1);
    const bool ok = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    if (fd >= 0)
        ::close (fd); // the socket file stays
    return ok;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> c {
        { "a pipe", [] (const std::string& p) { return ::mkfifo (p.c_str(), 0644) == 0; }, "is not a file", true },
        { "a folder", [] (const std::string& p) { return ::mkdir (p.c_str(), 0755) == 0; }, "is a folder", true },
        { "a device through a link", [] (const std::string& p) { return ::symlink ("/dev/null", p.c_str()) == 0; },
          "is not a file", true },
        { "a socket", makeSocket, "is not a file", true },
        { "a file too large to read", makeHugeFile, "could not read its preferences file", false },
    };
    return c;
}

/** The file type and, for a link, its target; what must not change. */
std::string describe (const std::string& path)
{
    struct stat info {};
    if (::lstat (path.c_str(), &info) != 0)
        return "nothing";
    std::string kind = S_ISFIFO (info.st_mode)  ? "pipe"
                       : S_ISDIR (info.st_mode) ? "folder"
                       : S_ISLNK (info.st_mode) ? "link"
                       : S_ISSOCK (info.st_mode) ? "socket"
                       : S_ISREG (info.st_mode)  ? "file"
                                                 : "other";
    if (S_ISLNK (info.st_mode))
    {
        char target[4096] = {};
        if (::readlink (path.c_str(), target, sizeof (target) - 1) > 0)
            kind += std::string (" to ") + target;
    }
    if (S_ISREG (info.st_mode))
        kind += " of " + std::to_string ((long long) info.st_size) + " bytes";
    return kind;
}

std::vector<std::string> namesIn (const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir (folder.c_str()))
    {
        while (const dirent* e = ::readdir (d))
            if (std::strcmp (e->d_name, ".") != 0 && std::strcmp (e->d_name, "..") != 0)
                names.emplace_back (e->d_name);
        ::closedir (d);
    }
    return names;
}

/** Gives the folder and everything in it (links themselves, not what they name) to the user. */
void giveTo (const std::string& path, uid_t uid, gid_t gid)
{
    ::lchown (path.c_str(), uid, gid);
    struct stat info {};
    if (::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode))
        for (const auto& name : namesIn (path))
            giveTo (path + "/" + name, uid, gid);
}

/** The child's part: make two instances and close them, with the message on standard output. */
void makeInstancesWithTheCase (const Case& c, const std::string& home)
{
    // The host tests' shared home was set when this process started; this case has its own.
    ::setenv ("HOME", home.c_str(), 1);
    const auto path = home + "/.Vesker/Tarvo2.xml";

    testing::internal::CaptureStdout();
    std::string error;
    AEffect* first = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE (first, nullptr) << error;

    // The default settings: the start-up program is factory program 39.
    char name[256] = {};
    first->dispatcher (first, effGetProgramName, 0, 0, name, 0.0f);
    EXPECT_STREQ (name, "Stereo Pitch Echo");
    EXPECT_NE (printed.find (c.told), std::string::npos) << printed;
    EXPECT_NE (printed.find (path), std::string::npos) << printed;

    // Another instance of the same process is made and closed while the first is open.
    AEffect* second = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 48000.0f, 256, error);
    ASSERT_NE (second, nullptr) << error;
    closePlugin (second);
    closePlugin (first);
}

/** Runs this test again in a child process for the case; true when it passed in time. As root
    the child runs as "nobody" unless asRoot. */
void runCaseInChild (const std::string& caseValue, const std::string& home, bool asRoot = false)
{
    tarvo2::test::ThisTestAgain again;
    ASSERT_TRUE (again.valid());

    const bool root = ::geteuid() == 0 && ! asRoot;
    uid_t uid = 0;
    gid_t gid = 0;
    if (root)
    {
        const auto* nobody = ::getpwnam ("nobody");
        ASSERT_NE (nobody, nullptr) << "no user nobody to run the test as";
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        giveTo (home, uid, gid);
    }
    ::setenv (kCaseVariable, caseValue.c_str(), 1);
    ::setenv (kHomeVariable, home.c_str(), 1);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        // Only calls that are safe between fork and exec.
        if (root && (::setgroups (0, nullptr) != 0 || ::setgid (gid) != 0 || ::setuid (uid) != 0))
            _exit (90);
        ::execv (again.argv()[0], again.argv());
        _exit (91);
    }
    ::unsetenv (kCaseVariable);
    ::unsetenv (kHomeVariable);

    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid (child, &status, WNOHANG)) == 0
           && std::chrono::steady_clock::now() - started < tarvo2::test::scaled (std::chrono::seconds (kTimeLimitSeconds)))
        std::this_thread::sleep_for (std::chrono::milliseconds (50)); // the step between two looks, inside the wait
    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        FAIL() << "the plug-in was not made and closed within " << kTimeLimitSeconds * tarvo2::test::timeScale() << " s";
    }
    ASSERT_TRUE (WIFEXITED (status)) << "the child did not end normally";
    EXPECT_EQ (WEXITSTATUS (status), 0) << "the instances were not made as expected (90: no change of user, 91: no exec)";
}
} // namespace

TEST (PreferencesPathInHost, SomethingThatIsNoFileThereNeverStopsThePlugin)
{
    if (const char* index = std::getenv (kCaseVariable))
    {
        const auto i = (size_t) std::atoi (index);
        ASSERT_LT (i, cases().size());
        makeInstancesWithTheCase (cases()[i], std::getenv (kHomeVariable));
        return;
    }

    for (size_t i = 0; i < cases().size(); ++i)
    {
        const auto& c = cases()[i];
        SCOPED_TRACE (c.label);
        char pattern[] = "/tmp/tarvo2_prefs_path_XXXXXX";
        const char* made = ::mkdtemp (pattern);
        ASSERT_NE (made, nullptr);
        const std::string home = made;
        ::chmod (home.c_str(), 0755);
        const auto settings = home + "/.Vesker";
        ASSERT_EQ (::mkdir (settings.c_str(), 0755), 0);
        const auto path = settings + "/Tarvo2.xml";
        ASSERT_TRUE (c.make (path));
        const auto before = describe (path);

        runCaseInChild (std::to_string (i), home);

        const auto names = namesIn (settings);
        if (c.staysInPlace)
        {
            EXPECT_EQ (describe (path), before);
            EXPECT_EQ (names, std::vector<std::string> { "Tarvo2.xml" });
        }
        else
        {
            // Kept aside as it was; the settings went to a new file.
            bool kept = false;
            for (const auto& n : names)
                kept = kept || (n.rfind ("Tarvo2.xml.unreadable-", 0) == 0 && describe (settings + "/" + n) == before);
            EXPECT_TRUE (kept);
            EXPECT_EQ (describe (path).rfind ("file of", 0), 0u) << describe (path);
            EXPECT_EQ (names.size(), 2u);
        }
        std::system (("rm -rf '" + home + "'").c_str());
    }
}

// As root with a user's home (as "sudo -E" gives): the user's settings folder is a link of the
// user's own to a folder of root's, holding root's own settings file, one that cannot be read.
// The plug-in, made and closed in the host, reads nothing through the link and renames, writes
// and makes nothing at its far end; it runs on the default settings and says why.
TEST (PreferencesPathInHost, AsRootTheSettingsFolderLinkOfAnotherUserIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a link to another user";
    if (const char* value = std::getenv (kCaseVariable))
    {
        ASSERT_STREQ (value, "root");
        const std::string home = std::getenv (kHomeVariable);
        ::setenv ("HOME", home.c_str(), 1);
        testing::internal::CaptureStdout();
        std::string error;
        AEffect* plugin = loadPlugin (TARVO2_VST_PATH, versionOnlyCallback, 44100.0f, 512, error);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE (plugin, nullptr) << error;
        char name[256] = {};
        plugin->dispatcher (plugin, effGetProgramName, 0, 0, name, 0.0f);
        EXPECT_STREQ (name, "Stereo Pitch Echo");
        EXPECT_NE (printed.find ("another user"), std::string::npos) << printed;
        EXPECT_NE (printed.find (home + "/.Vesker"), std::string::npos) << printed;
        closePlugin (plugin);
        return;
    }

    const auto* nobody = ::getpwnam ("nobody");
    ASSERT_NE (nobody, nullptr) << "no user nobody to own the link";
    char homePattern[] = "/tmp/tarvo2_user_home_XXXXXX";
    char farPattern[] = "/tmp/tarvo2_root_folder_XXXXXX";
    ASSERT_NE (::mkdtemp (homePattern), nullptr);
    ASSERT_NE (::mkdtemp (farPattern), nullptr);
    const std::string home = homePattern, far = farPattern;
    ::chmod (home.c_str(), 0755);
    const auto rootsFile = far + "/Tarvo2.xml";
    {
        const int fd = ::open (rootsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE (fd, 0);
        const std::string cut = "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"Author\" val=\"root";
        ASSERT_EQ (::write (fd, cut.data(), cut.size()), (ssize_t) cut.size());
        ::close (fd);
    }
    const auto link = home + "/.Vesker";
    ASSERT_EQ (::symlink (far.c_str(), link.c_str()), 0);
    ASSERT_EQ (::lchown (link.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ (::lchown (home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    struct stat before {};
    ASSERT_EQ (::stat (rootsFile.c_str(), &before), 0);

    runCaseInChild ("root", home, true);

    EXPECT_EQ (namesIn (far), std::vector<std::string> { "Tarvo2.xml" }) << "renamed or made beside root's own file";
    struct stat after {};
    ASSERT_EQ (::stat (rootsFile.c_str(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino) << "root's own file was replaced";
    EXPECT_EQ (after.st_size, before.st_size);
    EXPECT_EQ (describe (link), "link to " + far);
    std::system (("rm -rf '" + home + "' '" + far + "'").c_str());
}
