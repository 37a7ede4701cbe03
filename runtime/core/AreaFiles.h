#pragma once

// File work inside the game's writable areas (user, cache, tmp) that never
// leaves them. A path is walked from its area's root one component at a time,
// each opened relative to the one before with O_NOFOLLOW, and the last
// component is reached through the *at calls with links not followed. So a
// symbolic link anywhere below the root, as a file or as a directory, planted
// before or swapped in during the walk, is never followed: no game path makes
// a link, and a link, wherever it points, is refused (an operation on it fails
// as on a path that is not there; a removal removes the link itself).
//
// The area roots themselves are trusted as they are. Every call takes a
// ResolvedPath of type user, cache or tmp and fails for any other. Any thread.

#include "runtime/core/ByteBuffer.h"
#include "runtime/core/FileSystem.h"

#include <cstddef>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ostrel {

// A descriptor owned by the holder, closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release())
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd = -1;
};

// Empties the real directory `name` inside dirFd (AT_FDCWD for a path from the working
// directory), leaving it in place; a link met on the way is removed itself, never entered.
// False at the first entry that cannot be removed.
bool emptyDirectoryAt(int dirFd, const char* name);

class AreaFiles {
public:
    // The path's own description, the link itself when it is one; false when it is missing
    // or a directory on the way is not a real directory.
    static bool stat(const ResolvedPath& path, struct stat& info);
    static bool isFile(const ResolvedPath& path);
    static bool isDirectory(const ResolvedPath& path);

    // A descriptor of the path opened with `flags` (O_NOFOLLOW and O_CLOEXEC added); O_CREAT
    // makes the file in a directory that must already be there. Invalid on failure.
    static UniqueFd open(const ResolvedPath& path, int flags, mode_t mode = 0666);
    // The whole file; false when it cannot be opened or read.
    static bool read(const ResolvedPath& path, ByteBuffer& out);
    // The file's content becomes `bytes` at once: written beside it, then renamed over it. On
    // failure errno says why (ENOSPC, EFBIG, EROFS, ...), and the file is as it was.
    static bool replace(const ResolvedPath& path, const void* bytes, std::size_t size);
    // Adds the bytes at the end of an existing regular file; on failure, as replace.
    static bool append(const ResolvedPath& path, const void* bytes, std::size_t size);
    // The names of a directory's entries but "." and "..", in the platform's order.
    static bool list(const ResolvedPath& path, std::vector<std::string>& names);
    // Makes the directory; with `parents` the missing ones above it too (the area root exists).
    static bool makeDirectory(const ResolvedPath& path, bool parents);
    // Removes a file, a link or an empty directory; with `recursive` a directory and all it holds.
    static bool remove(const ResolvedPath& path, bool recursive);
    // Renames within or between the areas; the target's name is replaced whatever it is.
    static bool rename(const ResolvedPath& from, const ResolvedPath& to);

    // Whether the path is in an area (type user, cache or tmp, with a place on disk).
    static bool inArea(const ResolvedPath& path);
};

} // namespace ostrel
