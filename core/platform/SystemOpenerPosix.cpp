#include "core/platform/SystemOpener.h"

#if ! JUCE_WINDOWS

 #include <cerrno>
 #include <fcntl.h>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>

namespace SystemOpener
{
bool open (const juce::String& target)
{
    if (target.isEmpty())
        return false;
    return startDetached ({ kOpenerProgram, target });
}

bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;

    // Everything the children use is prepared here: between fork and exec only plain system
    // calls run.
    std::vector<std::string> storage;
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    // The exec's errno comes back through this pipe; its write end closes on a successful exec.
    int status[2] = { -1, -1 };
    if (pipe2 (status, O_CLOEXEC) != 0)
        return false;
    const int devNull = ::open ("/dev/null", O_RDWR | O_CLOEXEC);

    // Two forks: the middle process ends at once and is reaped here, so the program is adopted
    // by init and never stays behind as a zombie of the host's process.
    const pid_t middle = fork();
    if (middle == 0)
    {
        setsid();
        const pid_t program = fork();
        if (program == 0)
        {
            if (devNull >= 0)
            {
                dup2 (devNull, STDIN_FILENO);
                dup2 (devNull, STDOUT_FILENO);
                dup2 (devNull, STDERR_FILENO);
            }
            execvp (argv[0], argv.data());
            const int error = errno;
            [[maybe_unused]] const auto written = write (status[1], &error, sizeof (error));
            _exit (127);
        }
        _exit (program < 0 ? 1 : 0);
    }

    close (status[1]);
    if (devNull >= 0)
        close (devNull);
    if (middle < 0)
    {
        close (status[0]);
        return false;
    }

    int middleStatus = 0;
    while (waitpid (middle, &middleStatus, 0) < 0 && errno == EINTR)
    {
    }

    int execError = 0;
    ssize_t got = 0;
    do
        got = read (status[0], &execError, sizeof (execError));
    while (got < 0 && errno == EINTR);
    close (status[0]);

    return WIFEXITED (middleStatus) && WEXITSTATUS (middleStatus) == 0 && got == 0;
}
} // namespace SystemOpener

#endif
