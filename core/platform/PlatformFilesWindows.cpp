#include "core/platform/PlatformFiles.h"

#if JUCE_WINDOWS

 #include <windows.h>

namespace PlatformFiles
{
namespace
{
const wchar_t* pathOf (const juce::File& file) { return file.getFullPathName().toWideCharPointer(); }

juce::String systemError (DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                             | FORMAT_MESSAGE_IGNORE_INSERTS,
                                         nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);
    juce::String message = length > 0 && text != nullptr ? juce::String (text, (size_t) length).trim()
                                                          : "system error " + juce::String ((juce::int64) error);
    if (text != nullptr)
        LocalFree (text);
    return message;
}

/** The path the system reaches through every link of the handle's path, without the "\\?\"
    that marks a long path; empty when it cannot say. */
juce::String finalPathOf (HANDLE h)
{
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
    if (got == 0 || got >= size)
        return {};
    auto path = juce::String (buffer.get(), (size_t) got);
    if (path.startsWith ("\\\\?\\UNC\\"))
        return "\\\\" + path.substring (8);
    if (path.startsWith ("\\\\?\\"))
        return path.substring (4);
    return path;
}

/** Opens what is at the path, through its links, for asking where it is; no access right is
    asked for, and a folder opens too. */
HANDLE openForQuery (const juce::File& file)
{
    return CreateFileW (pathOf (file), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/** The attribute bits a replacement keeps: never read-only (a read-only file is not replaced). */
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                                  | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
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
    a.permissions = (juce::uint32) attributes;
    return a;
}

juce::File followLinks (const juce::File& file, juce::String& error)
{
    juce::ignoreUnused (error);
    const DWORD attributes = file.getFullPathName().isEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW (pathOf (file));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return file;
    // Windows follows the whole chain on opening. A link it cannot follow (one to nothing) is
    // the result itself, and a save replaces the link by the file.
    HANDLE h = openForQuery (file);
    if (h == INVALID_HANDLE_VALUE)
        return file;
    const auto path = finalPathOf (h);
    CloseHandle (h);
    return path.isEmpty() ? file : juce::File (path);
}

bool moveFile (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return false;
    // MoveFileW never replaces: it fails when the target exists (unless it is the source
    // itself under another letter case, which it renames).
    return MoveFileW (pathOf (source), pathOf (target)) != 0;
}

juce::Result moveFileReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");
    // One call that replaces the target (a link itself, not what it leads to) or leaves both
    // files as they were. Write-through makes it return only once the move is on the disk; what
    // it flushes is a move done as a copy and a delete, while a rename within one volume is
    // left to the file system's own log. Another program that has the old file open for a
    // moment (a virus scanner, an indexer) makes it fail with a sharing or lock violation, or
    // with "access denied" where that program opened it without leave to delete: tried again
    // 100 ms later, a sharing or lock violation up to four times, as JUCE's TemporaryFile does.
    // "Access denied" is also what a file the user may not replace gives, which no wait
    // mends: it is tried again once only, so that a refusal keeps the message thread no
    // longer than 100 ms.
    const bool replacing = GetFileAttributesW (pathOf (target)) != INVALID_FILE_ATTRIBUTES;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
    DWORD error = 0;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            Sleep (100);
        if (MoveFileExW (pathOf (source), pathOf (target), flags))
            return juce::Result::ok();
        error = GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        if (! held && ! (error == ERROR_ACCESS_DENIED && attempt == 0))
            break;
    }
    return juce::Result::fail (systemError (error));
}

juce::StringArray namesStartingWith (const juce::File& folder, const juce::String& prefix)
{
    juce::StringArray names;
    if (folder.getFullPathName().isEmpty())
        return names;
    // Windows' names hold no "*" or "?", so the prefix is no pattern beyond its end; the system
    // matches it ignoring case, as its names do, and hands the attributes out with the names.
    const auto pattern = folder.getChildFile (prefix + "*").getFullPathName();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW (pattern.toWideCharPointer(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                      nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        const juce::String name (found.cFileName);
        if (name != "." && name != ".." && name.startsWithIgnoreCase (prefix))
            names.add (name);
    } while (FindNextFileW (search, &found));
    FindClose (search);
    return names;
}

bool flushFolder (const juce::File&)
{
    // Windows has no call that flushes a folder's entries: MoveFileExW's write-through flushes
    // a move done as a copy, and a rename within one volume rests on the file system's log.
    return false;
}

ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    ReadResult result;
    data.reset();
    if (file.getFullPathName().isEmpty())
        return result;
    const DWORD attributes = GetFileAttributesW (pathOf (file));
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return result;
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
    {
        result.status = ReadResult::Status::notAFile;
        return result;
    }
    HANDLE h = CreateFileW (pathOf (file), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
    {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return result;
        result.status = ReadResult::Status::failed;
        result.error = systemError (error);
        return result;
    }
    // A name such as "NUL" or a pipe opens as a character device or a pipe, not a disk file.
    if (GetFileType (h) != FILE_TYPE_DISK)
    {
        CloseHandle (h);
        result.status = ReadResult::Status::notAFile;
        return result;
    }

    result.status = ReadResult::Status::read;
    char piece[16384];
    size_t total = 0;
    for (;;)
    {
        const DWORD wanted = (DWORD) juce::jmin (sizeof (piece), maxBytes + 1 - total);
        DWORD got = 0;
        if (! ReadFile (h, piece, wanted, &got, nullptr))
        {
            result.status = ReadResult::Status::failed;
            result.error = systemError (GetLastError());
            break;
        }
        if (got == 0)
        {
            result.complete = true;
            break;
        }
        data.append (piece, juce::jmin ((size_t) got, maxBytes - total));
        total += (size_t) got;
        if (total > maxBytes)
            break;
    }
    CloseHandle (h);
    return result;
}

juce::Result writeNewFile (const juce::File& file, const void* data, size_t size, const Attributes* like)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");
    const DWORD kept = like != nullptr ? (DWORD) like->permissions & kKeptAttributes : 0;
    HANDLE h = CreateFileW (pathOf (file), GENERIC_WRITE, 0, nullptr, CREATE_NEW, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL,
                            nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return juce::Result::fail (systemError (GetLastError()));

    DWORD error = 0;
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < size && error == 0;)
    {
        const DWORD wanted = (DWORD) juce::jmin (size - done, (size_t) (1u << 30));
        DWORD written = 0;
        if (! WriteFile (h, bytes + done, wanted, &written, nullptr))
            error = GetLastError();
        else if (written == 0)
            error = ERROR_DISK_FULL; // the system took nothing and named no reason
        else
            done += written;
    }
    if (error == 0 && ! FlushFileBuffers (h))
        error = GetLastError();
    if (! CloseHandle (h) && error == 0)
        error = GetLastError();
    if (error == 0)
        return juce::Result::ok();
    DeleteFileW (pathOf (file));
    return juce::Result::fail (systemError (error));
}

//==============================================================================
// Windows follows every link and junction on a path as it opens it, and asks nothing of a
// link's owner: the folder is kept by its path, and a link at the name followed to its end.
Place::Place (const juce::File& file, bool followLinkAtName)
{
    if (file.getFullPathName().isEmpty())
    {
        problem = "no file name";
        return;
    }
    juce::String error;
    const auto reached = followLinkAtName ? followLinks (file, error) : file;
    if (reached == juce::File())
    {
        problem = error;
        return;
    }
    folder = reached.getParentDirectory();
    name = reached.getFileName();
    if (! PlatformFiles::attributesOf (folder).isFolder)
    {
        folderMissing = ! PlatformFiles::attributesOf (folder).exists;
        problem = systemError (folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_DIRECTORY);
        folder = juce::File();
    }
}

Place::~Place() = default;
Place::Place (Place&&) noexcept = default;
Place& Place::operator= (Place&&) noexcept = default;

bool Place::isOpen() const noexcept { return folder != juce::File(); }

bool Place::folderBelongsToUser() const { return true; }

Attributes Place::attributesOf (const juce::String& child) const
{
    return isOpen() && child.isNotEmpty() ? PlatformFiles::attributesOf (folder.getChildFile (child)) : Attributes();
}

bool Place::canWrite (const juce::String& child) const { return isOpen() && folder.getChildFile (child).hasWriteAccess(); }

juce::Time Place::modificationTimeOf (const juce::String& child) const
{
    return isOpen() ? folder.getChildFile (child).getLastModificationTime() : juce::Time();
}

juce::StringArray Place::namesStartingWith (const juce::String& prefix) const
{
    return isOpen() ? PlatformFiles::namesStartingWith (folder, prefix) : juce::StringArray();
}

juce::Result Place::writeNewFile (const juce::String& child, const void* data, size_t size, const Attributes* like) const
{
    if (! isOpen() || child.isEmpty())
        return juce::Result::fail ("no file name");
    return PlatformFiles::writeNewFile (folder.getChildFile (child), data, size, like);
}

juce::Result Place::moveReplacing (const juce::String& from, const juce::String& to) const
{
    if (! isOpen() || from.isEmpty() || to.isEmpty())
        return juce::Result::fail ("no file name");
    return moveFileReplacing (folder.getChildFile (from), folder.getChildFile (to));
}

bool Place::move (const juce::String& from, const juce::String& to) const
{
    return isOpen() && from.isNotEmpty() && to.isNotEmpty() && moveFile (folder.getChildFile (from), folder.getChildFile (to));
}

bool Place::remove (const juce::String& child) const
{
    return isOpen() && child.isNotEmpty() && DeleteFileW (pathOf (folder.getChildFile (child))) != 0;
}

bool Place::flush() const { return flushFolder (folder); }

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
    HANDLE h = openForQuery (folder);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    const auto path = finalPathOf (h);
    CloseHandle (h);
    // Letter case does not tell folders apart here.
    return path.toLowerCase();
}
} // namespace PlatformFiles

#endif
