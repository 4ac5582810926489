#include "core/platform/PlatformFiles.h"

#if JUCE_WINDOWS

 #include <windows.h>

namespace PlatformFiles
{
namespace
{
const wchar_t* pathOf (const juce::File& file) { return file.getFullPathName().toWideCharPointer(); }
} // namespace

Attributes attributesOf (const juce::File& file)
{
    Attributes a;
    if (file.getFullPathName().isEmpty())
        return a;
    const DWORD attributes = GetFileAttributesW (pathOf (file));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return a;
    a.exists = true;
    a.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    a.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    a.isRegularFile = ! a.isFolder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    // The attribute means nothing on folders (Windows sets it on some special ones).
    a.readOnly = ! a.isFolder && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    return a;
}

bool moveFile (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return false;
    // MoveFileW never replaces: it fails when the target exists (unless it is the source
    // itself under another letter case, which it renames).
    return MoveFileW (pathOf (source), pathOf (target)) != 0;
}

bool moveFileReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return false;
    if (GetFileAttributesW (pathOf (target)) == INVALID_FILE_ATTRIBUTES)
        return MoveFileW (pathOf (source), pathOf (target)) != 0;
    // One call that replaces the target or leaves both files as they were.
    return MoveFileExW (pathOf (source), pathOf (target), MOVEFILE_REPLACE_EXISTING) != 0;
}

juce::File fileFromRoot (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path) && ! path.startsWithChar ('\\'))
        return juce::File (path);
    if (path.startsWith ("\\\\") || path.startsWith ("//"))
        return juce::File (path.replaceCharacter ('/', '\\'));
    if (! path.startsWithChar ('/') && ! path.startsWithChar ('\\'))
        return {};
    // The drive of the current folder ("C:"); a program started from a network share has none.
    const auto current = juce::File::getCurrentWorkingDirectory().getFullPathName();
    const auto drive = current.length() >= 2 && current[1] == ':' ? current.substring (0, 2) : juce::String ("C:");
    return juce::File (drive + path.replaceCharacter ('/', '\\'));
}

juce::String realPathOf (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return {};
    // Opening a folder needs the backup-semantics flag; no access right is asked for.
    HANDLE h = CreateFileW (pathOf (folder), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    juce::HeapBlock<wchar_t> buffer;
    DWORD size = MAX_PATH + 1, got = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        buffer.calloc (size + 1);
        got = GetFinalPathNameByHandleW (h, buffer.get(), size, FILE_NAME_NORMALIZED);
        if (got == 0 || got < size)
            break;
        size = got + 1; // too small: got is the size needed
    }
    CloseHandle (h);
    if (got == 0 || got >= size)
        return {};
    // Letter case does not tell folders apart here.
    return juce::String (buffer.get(), (size_t) got).toLowerCase();
}
} // namespace PlatformFiles

#endif
