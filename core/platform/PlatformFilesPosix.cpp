#include "core/platform/PlatformFiles.h"

#if ! JUCE_WINDOWS

 #include <cerrno>
 #include <climits>
 #include <cstdio>
 #include <cstdlib>
 #include <cstring>
 #include <dirent.h>
 #include <fcntl.h>
 #include <string>
 #include <utility>
 #include <sys/stat.h>
 #include <unistd.h>
 #include <vector>
 #if defined(__linux__)
  #include <linux/magic.h>
  #include <sys/vfs.h>
 #endif

namespace PlatformFiles
{
namespace
{
const char* pathOf (const juce::File& file) { return file.getFullPathName().toRawUTF8(); }

juce::String systemError (int error) { return juce::String::fromUTF8 (std::strerror (error)); }

 #if defined(O_PATH)
constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
 #else
constexpr int kFolderOnly = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
 #endif

/** Whose links are followed: the effective user's own and root's. Another user's link could
    point a save or a read by this user (root above all) at any file of that user's choosing. */
bool isTrustedOwner (uid_t owner) { return owner == ::geteuid() || owner == 0; }

/** The names of a path, the last one first, so that the next one is at the back. */
void pushNamesOf (const char* path, std::vector<std::string>& pending)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* c = path;; ++c)
    {
        if (*c == '/' || *c == 0)
        {
            if (! name.empty())
                names.push_back (name);
            name.clear();
            if (*c == 0)
                break;
        }
        else
            name += *c;
    }
    pending.insert (pending.end(), names.rbegin(), names.rend());
}

/** A file the kernel makes as it is read (/proc, /sys and their like): no file on a disk, and
    reading one can take what no one else then sees (/proc/kmsg) or wait for good. */
bool isMadeByTheKernel (int fd)
{
 #if defined(__linux__)
    struct statfs where;
    if (::fstatfs (fd, &where) != 0)
        return false;
    switch ((unsigned long) where.f_type)
    {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case EFIVARFS_MAGIC:
        case PSTOREFS_MAGIC:
            return true;
        default:
            return false;
    }
 #else
    juce::ignoreUnused (fd);
    return false;
 #endif
}

/** Makes the new file at the name in the folder (AT_FDCWD: a path), as writeNewFile says. */
juce::Result writeNewFileAt (int folder, const char* name, const void* data, size_t size, const Attributes* like)
{
    // Copying another file's permissions, it is made private to its owner, so no one else
    // can open it before they are set.
    const int fd = ::openat (folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, like != nullptr ? 0600 : 0666);
    if (fd < 0)
        return juce::Result::fail (systemError (errno));

    int error = 0;
    if (like != nullptr)
    {
        // The owner first (only root may give a file away; anyone else keeps it as it is,
        // which is no failure), then the mode, which a change of owner may clear bits of.
        if (::fchown (fd, (uid_t) like->owner, (gid_t) like->group) != 0)
            (void) ::fchown (fd, (uid_t) -1, (gid_t) like->group);
        // The permission bits only: set-user-ID and set-group-ID on the new contents would run
        // them with the owner's or the group's rights (the system clears both when anyone but
        // root writes to such a file), and the sticky bit means nothing on a file. A file system
        // that keeps no modes (some network and FUSE mounts) refuses the change: the file then
        // stays private to its owner, which is no failure.
        if (::fchmod (fd, (mode_t) (like->permissions & 0777)) != 0 && errno != EPERM && errno != ENOTSUP
            && errno != EOPNOTSUPP)
            error = errno;
    }
    const auto* bytes = static_cast<const char*> (data);
    for (size_t done = 0; done < size && error == 0;)
    {
        const ssize_t written = ::write (fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            error = errno;
        else if (written == 0)
            error = ENOSPC; // the system took nothing and named no reason
        else
            done += (size_t) written;
    }
    if (error == 0 && ::fsync (fd) != 0)
        error = errno;
    // Linux lets the descriptor go even when close reports EINTR, and fsync has already
    // seen the bytes to the disk: that one report is no failure.
    if (::close (fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0)
        return juce::Result::ok();
    ::unlinkat (folder, name, 0);
    return juce::Result::fail (systemError (error));
}

} // namespace

//==============================================================================
Place::Place (const juce::File& file, bool followLinkAtName)
{
    const auto full = file.getFullPathName();
    if (! full.startsWithChar ('/'))
    {
        problem = "no file name";
        return;
    }
    std::vector<std::string> pending;
    pushNamesOf (full.toRawUTF8(), pending);
    std::string walked; // the path of the open folder, as it was reached ("" for the root)
    int fd = ::open ("/", kFolderOnly);
    auto fail = [&] (const juce::String& why, bool missing = false)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
        problem = why;
        folderMissing = missing;
    };
    if (fd < 0)
    {
        fail (systemError (errno));
        return;
    }
    int links = 0;
    while (! pending.empty())
    {
        const auto part = pending.back();
        pending.pop_back();
        const bool last = pending.empty();
        if (last)
            name = juce::String::fromUTF8 (part.c_str());
        if (part == "." || part == "..")
        {
            if (last)
            {
                fail ("a folder is in its place");
                return;
            }
            if (part == ".")
                continue;
            // ".." is never a link; from the root it stays there.
            const int up = ::openat (fd, "..", kFolderOnly);
            if (up < 0)
            {
                fail (systemError (errno));
                return;
            }
            ::close (fd);
            fd = up;
            const auto slash = walked.rfind ('/');
            walked = slash == std::string::npos ? std::string() : walked.substr (0, slash);
            continue;
        }
        struct stat info;
        if (::fstatat (fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            const int error = errno;
            if (last && error == ENOENT)
                break; // nothing there yet: the name a save makes
            fail (systemError (error), error == ENOENT || error == ENOTDIR);
            return;
        }
        if (S_ISLNK (info.st_mode))
        {
            const auto linkPath = juce::String::fromUTF8 ((walked + "/" + part).c_str());
            if (! isTrustedOwner (info.st_uid))
            {
                if (last)
                {
                    linkNotFollowed = true;
                    break;
                }
                fail ("\"" + linkPath + "\", a folder on its path, is a link that another user owns");
                return;
            }
            if (last && ! followLinkAtName)
                break;
            if (++links > 40)
            {
                fail (systemError (ELOOP));
                return;
            }
            char target[PATH_MAX];
            const auto length = ::readlinkat (fd, part.c_str(), target, sizeof (target) - 1);
            if (length <= 0)
            {
                fail (systemError (length < 0 ? errno : ENOENT));
                return;
            }
            target[length] = 0;
            // A relative link goes on from the folder the link is in (its ".." leaves that
            // folder); a full one from the root.
            pushNamesOf (target, pending);
            if (target[0] == '/')
            {
                const int root = ::open ("/", kFolderOnly);
                if (root < 0)
                {
                    fail (systemError (errno));
                    return;
                }
                ::close (fd);
                fd = root;
                walked.clear();
            }
            if (pending.empty())
            {
                fail ("a folder is in its place"); // a link to "/"
                return;
            }
            continue;
        }
        if (last)
            break;
        if (! S_ISDIR (info.st_mode))
        {
            fail (systemError (ENOTDIR), true);
            return;
        }
        const int next = ::openat (fd, part.c_str(), kFolderOnly);
        struct stat opened;
        if (next < 0 || ::fstat (next, &opened) != 0 || ! S_ISDIR (opened.st_mode))
        {
            const int error = next < 0 ? errno : ENOTDIR;
            if (next >= 0)
                ::close (next);
            // Swapped for a link or a file since it was looked at: looked at again.
            if ((error == ELOOP || error == ENOTDIR) && ++links <= 40)
            {
                pending.push_back (part);
                continue;
            }
        {
            fail (systemError (error));
            return;
        }
        }
        ::close (fd);
        fd = next;
        walked += "/" + part;
    }
    if (name.isEmpty())
    {
        fail ("a folder is in its place");
        return;
    }
    handle = fd;
    folder = juce::File (walked.empty() ? juce::String ("/") : juce::String::fromUTF8 (walked.c_str()));
}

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
    a.permissions = (juce::uint32) (target.st_mode & 07777);
    a.owner = (juce::uint32) target.st_uid;
    a.group = (juce::uint32) target.st_gid;
    return a;
}

juce::File followLinks (const juce::File& file, juce::String& error)
{
    if (file.getFullPathName().isEmpty())
        return file;
    const auto self = ::geteuid();
    char buffer[PATH_MAX];
    auto current = file;
    for (int step = 0; step < 40; ++step)
    {
        struct stat own;
        if (::lstat (pathOf (current), &own) != 0)
            return current; // nothing there yet: the name the chain ends at
        if (! S_ISLNK (own.st_mode))
        {
            // The file at the end, by the one path the system knows it by.
            if (current == file || ::realpath (pathOf (current), buffer) == nullptr)
                return current;
            return juce::File (juce::String::fromUTF8 (buffer));
        }
        // A link another user made is not followed: root (or anyone) saving through it would
        // write over whatever file that user named. The chain stops here, at the link itself.
        if (own.st_uid != self && own.st_uid != 0)
            return current;
        const auto length = ::readlink (pathOf (current), buffer, sizeof (buffer) - 1);
        if (length <= 0)
        {
            error = systemError (length < 0 ? errno : ENOENT);
            return {};
        }
        buffer[length] = 0;
        const auto named = juce::String::fromUTF8 (buffer, (int) length);
        if (named.startsWithChar ('/'))
        {
            current = juce::File (named);
            continue;
        }
        // A relative target is taken from the folder the link really is in: a ".." in it leaves
        // that folder, not the link the path may have come through.
        auto folder = current.getParentDirectory();
        if (char* real = ::realpath (pathOf (folder), nullptr))
        {
            folder = juce::File (juce::String::fromUTF8 (real));
            std::free (real);
        }
        current = folder.getChildFile (named);
    }
    error = systemError (ELOOP);
    return {};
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

juce::Result moveFileReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");
    if (std::rename (pathOf (source), pathOf (target)) != 0)
        return juce::Result::fail (systemError (errno));
    return juce::Result::ok();
}

namespace
{
/** Adds the listing's names that start with prefix, but "." and "..": only the names, nothing is
    looked up per entry, however many there are. */
void addNamesStartingWith (DIR* listing, const juce::String& prefix, juce::StringArray& names)
{
    const auto* start = prefix.toRawUTF8();
    const auto startLength = std::strlen (start);
    while (const auto* entry = ::readdir (listing))
    {
        if (std::strncmp (entry->d_name, start, startLength) != 0 || std::strcmp (entry->d_name, ".") == 0
            || std::strcmp (entry->d_name, "..") == 0)
            continue;
        names.add (juce::String::fromUTF8 (entry->d_name));
    }
}
} // namespace

juce::StringArray namesStartingWith (const juce::File& folder, const juce::String& prefix)
{
    juce::StringArray names;
    DIR* listing = folder.getFullPathName().isEmpty() ? nullptr : ::opendir (pathOf (folder));
    if (listing == nullptr)
        return names;
    addNamesStartingWith (listing, prefix, names);
    ::closedir (listing);
    return names;
}

bool flushFolder (const juce::File& folder)
{
    const int fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync (fd) == 0;
    ::close (fd);
    return flushed;
}

Place::~Place()
{
    if (handle >= 0)
        ::close (handle);
}

Place::Place (Place&& other) noexcept
    : handle (std::exchange (other.handle, -1)), folder (std::move (other.folder)), name (std::move (other.name)),
      problem (std::move (other.problem)), folderMissing (other.folderMissing), linkNotFollowed (other.linkNotFollowed)
{
}

Place& Place::operator= (Place&& other) noexcept
{
    if (this != &other)
    {
        if (handle >= 0)
            ::close (handle);
        handle = std::exchange (other.handle, -1);
        folder = std::move (other.folder);
        name = std::move (other.name);
        problem = std::move (other.problem);
        folderMissing = other.folderMissing;
        linkNotFollowed = other.linkNotFollowed;
    }
    return *this;
}

bool Place::isOpen() const noexcept { return handle >= 0; }

bool Place::folderBelongsToUser() const
{
    struct stat info;
    return handle >= 0 && ::fstat (handle, &info) == 0 && info.st_uid == ::geteuid();
}

Attributes Place::attributesOf (const juce::String& child) const
{
    Attributes a;
    struct stat info;
    if (handle < 0 || child.isEmpty() || ::fstatat (handle, child.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return a;
    a.exists = true;
    a.isLink = S_ISLNK (info.st_mode);
    if (a.isLink)
        return a;
    a.isFolder = S_ISDIR (info.st_mode);
    a.isRegularFile = S_ISREG (info.st_mode);
    a.readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    a.permissions = (juce::uint32) (info.st_mode & 07777);
    a.owner = (juce::uint32) info.st_uid;
    a.group = (juce::uint32) info.st_gid;
    return a;
}

bool Place::canWrite (const juce::String& child) const
{
    return handle >= 0 && ::faccessat (handle, child.toRawUTF8(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

juce::Time Place::modificationTimeOf (const juce::String& child) const
{
    struct stat info;
    if (handle < 0 || ::fstatat (handle, child.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    return juce::Time ((juce::int64) info.st_mtime * 1000);
}

juce::StringArray Place::namesStartingWith (const juce::String& prefix) const
{
    juce::StringArray names;
    const int fd = handle < 0 ? -1 : ::openat (handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir (fd);
    if (listing == nullptr)
    {
        if (fd >= 0)
            ::close (fd);
        return names;
    }
    addNamesStartingWith (listing, prefix, names);
    ::closedir (listing); // closes fd too
    return names;
}

juce::Result Place::writeNewFile (const juce::String& child, const void* data, size_t size, const Attributes* like) const
{
    if (handle < 0 || child.isEmpty())
        return juce::Result::fail ("no file name");
    return writeNewFileAt (handle, child.toRawUTF8(), data, size, like);
}

juce::Result Place::moveReplacing (const juce::String& from, const juce::String& to) const
{
    if (handle < 0 || from.isEmpty() || to.isEmpty())
        return juce::Result::fail ("no file name");
    if (::renameat (handle, from.toRawUTF8(), handle, to.toRawUTF8()) != 0)
        return juce::Result::fail (systemError (errno));
    return juce::Result::ok();
}

bool Place::move (const juce::String& from, const juce::String& to) const
{
    if (handle < 0 || from.isEmpty() || to.isEmpty())
        return false;
   #if defined(RENAME_NOREPLACE)
    if (::renameat2 (handle, from.toRawUTF8(), handle, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif
    if (attributesOf (to).exists)
        return false;
    return ::renameat (handle, from.toRawUTF8(), handle, to.toRawUTF8()) == 0;
}

bool Place::remove (const juce::String& child) const
{
    return handle >= 0 && child.isNotEmpty() && ::unlinkat (handle, child.toRawUTF8(), 0) == 0;
}

bool Place::flush() const
{
    const int fd = handle < 0 ? -1 : ::openat (handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync (fd) == 0;
    ::close (fd);
    return flushed;
}

//==============================================================================
ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    ReadResult result;
    data.reset();
    if (file.getFullPathName().isEmpty())
        return result;
    // Reached as a save reaches it: only the links of this user or root are followed, and the
    // file is opened in the folder found, so that none put on the path meanwhile is.
    const Place place (file, true);
    if (! place.isOpen() || place.isLinkNotFollowed())
    {
        if (place.isFolderMissing())
            return result;
        result.status = ReadResult::Status::refused;
        result.error = place.isOpen() ? juce::String ("it is a link that another user owns") : place.getProblem();
        return result;
    }
    // Without O_NONBLOCK, opening a pipe waits for a writer that may never come.
    const int fd = ::openat (place.handle, place.getName().toRawUTF8(),
                             O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return result;
        // A socket cannot be opened at all; anything else that refuses is a file that failed.
        result.status = error == ENXIO || error == ENODEV ? ReadResult::Status::notAFile : ReadResult::Status::failed;
        result.error = systemError (error);
        return result;
    }
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        result.status = ReadResult::Status::notAFile;
        return result;
    }
    if (isMadeByTheKernel (fd))
    {
        ::close (fd);
        result.status = ReadResult::Status::refused;
        result.error = "it is a file the system makes, not a file on a disk";
        return result;
    }
    // Still without waiting: an ordinary file's data is there to read whatever the flag says,
    // but some regular files give theirs only as it comes (a kernel log such as /proc/kmsg),
    // and a read of one would wait for good. Such a file is one that could not be read.

    result.status = ReadResult::Status::read;
    // One byte past the limit tells a file that is longer; a file is read in pieces, never
    // into a buffer as large as it claims to be.
    char piece[16384];
    size_t total = 0;
    for (;;)
    {
        const size_t wanted = juce::jmin (sizeof (piece), maxBytes + 1 - total);
        const ssize_t got = ::read (fd, piece, wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            const int error = errno;
            result.status = ReadResult::Status::failed;
            result.wouldWait = error == EAGAIN || error == EWOULDBLOCK;
            result.error = result.wouldWait ? juce::String ("it gives its data only as it comes, and reading it would wait")
                                            : systemError (error);
            break;
        }
        if (got == 0)
        {
            result.complete = true;
            break;
        }
        const size_t kept = juce::jmin ((size_t) got, maxBytes - total);
        data.append (piece, kept);
        total += (size_t) got;
        if (total > maxBytes)
            break;
    }
    ::close (fd);
    return result;
}

juce::Result writeNewFile (const juce::File& file, const void* data, size_t size, const Attributes* like)
{
    if (file.getFullPathName().isEmpty())
        return juce::Result::fail ("no file name");
    return writeNewFileAt (AT_FDCWD, pathOf (file), data, size, like);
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
