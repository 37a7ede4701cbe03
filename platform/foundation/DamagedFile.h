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

} // namespace ostrel::platform
