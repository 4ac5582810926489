#include "core/platform/PlatformFiles.h"

#if ! JUCE_WINDOWS

 #include <cerrno>
 #include <climits>
 #include <cstdio>
 #include <cstdlib>
 #include <fcntl.h>
 #include <sys/stat.h>

namespace PlatformFiles
{
namespace
{
const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }
} // namespace

Attributes attributesOf (const juce::File& file)
{
    Attributes a;
    if (file.getFullPathName().isEmpty())
        return a;
    struct stat own;
    if (::lstat (pathOf (file), &own) != 0)
        return a;
    a.exists = true;
    a.isLink = S_ISLNK (own.st_mode);
    struct stat target = own;
    if (a.isLink && ::stat (pathOf (file), &target) != 0)
        return a; // a dangling link: there, but neither file nor folder
    a.isFolder = S_ISDIR (target.st_mode);
    a.isRegularFile = S_ISREG (target.st_mode);
    a.readOnly = (target.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return a;
}

bool moveFile (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return false;
   #if defined(RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, pathOf (source), AT_FDCWD, pathOf (target), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif
    // A file system without the no-replace form: rename() would replace an empty folder or a
    // file of that name, so make sure there is none.
    if (attributesOf (target).exists)
        return false;
    return std::rename (pathOf (source), pathOf (target)) == 0;
}

bool moveFileReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return false;
    return std::rename (pathOf (source), pathOf (target)) == 0;
}

juce::File fileFromRoot (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String realPathOf (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return {};
    char buffer[PATH_MAX];
    if (::realpath (pathOf (folder), buffer) == nullptr)
        return {};
    return juce::String::fromUTF8 (buffer);
}
} // namespace PlatformFiles

#endif
