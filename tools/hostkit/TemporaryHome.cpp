/*
 * Redirects HOME for the whole process, so the folder must be made before the plug-in looks HOME
 * up; on Windows the path is empty and removal does nothing.
 */
#include "TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace tarvo2::hostkit
{
std::string makeTemporaryHome (const std::string& prefix)
{
#ifdef _WIN32
    (void) prefix;
    return {};
#else
    const std::string pattern = "/tmp/" + prefix + "XXXXXX";
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back ('\0');
    // mkdtemp fills in the X's in place, hence the writable, terminated copy.
    if (mkdtemp (path.data()) == nullptr)
        return {};
    setenv ("HOME", path.data(), 1);
    return path.data();
#endif
}

bool removeTemporaryHome (const std::string& path)
{
    if (path.empty())
        return true;
    std::error_code error;
    std::filesystem::remove_all (path, error);
    return ! error;
}
} // namespace tarvo2::hostkit
