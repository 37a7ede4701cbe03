#pragma once

// Sets a damaged file aside, as a browser does with a store it cannot read: the file is renamed,
// never deleted, so whoever cares can still look at it or mend it, and its owner starts a new
// one in its place. Plain POSIX calls.

#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace ostrel::platform {

struct SetAside {
    enum Outcome {
        // Renamed to `path`.
        Moved,
        // The file at the place is no longer the one found damaged (another process set it aside
        // and may have made a new one there): nothing was moved.
        AlreadyGone,
        // It could not be renamed; `error` is the errno.
        Failed,
    };
    Outcome outcome = Failed;
    std::string path;
    int error = 0;
};

// Renames `path` (a file or a directory in a file's place) to "<path>.damaged", or to
// "<path>.damaged-2", "-3", ... when that name is taken, and each of its side files that is there
// (`path` followed by a suffix of `sides`, such as "-wal") to the new name followed by the same
// suffix, so they stay together. Done only while `path` is still the file `seen` describes (its
// device and inode, read when it was found damaged), under a lock of the directory that every
// caller takes: two processes that found one file damaged move it once, and never the new file
// the first one made in its place.
SetAside setDamagedFileAside(const std::string& path, const struct stat& seen,
                             std::initializer_list<std::string_view> sides = {});

// The lock setDamagedFileAside takes, held for longer: by a store that copies what still reads
// of a damaged file and puts the copy in its place, so that no other process sets the same file
// aside, or starts a copy of its own, in between.
class DamagedFileLock {
public:
    // Locks the directory of `path`; held() tells whether that worked.
    explicit DamagedFileLock(const std::string& path);
    ~DamagedFileLock();
    DamagedFileLock(const DamagedFileLock&) = delete;
    DamagedFileLock& operator=(const DamagedFileLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // The errno of a lock that could not be taken.
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// As setDamagedFileAside, under a lock the caller holds.
SetAside setDamagedFileAside(const DamagedFileLock& lock, const std::string& path, const struct stat& seen,
                             std::initializer_list<std::string_view> sides = {});

// Sets the damaged file aside, as setDamagedFileAside does, and puts `replacement` (a whole file
// of the same directory's file system) in its place. At no moment is there no file at `path`: the
// damaged file is given its new name first (a second link) and the replacement then renamed over
// it; its side files are moved before the replacement comes, so no SQLite would take them for the
// replacement's own. AlreadyGone (nothing moved, the replacement left where it is) when `path` is
// no longer the file `seen` describes.
SetAside replaceDamagedFile(const DamagedFileLock& lock, const std::string& path, const struct stat& seen,
                            std::initializer_list<std::string_view> sides, const std::string& replacement);

} // namespace ostrel::platform
