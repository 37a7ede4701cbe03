#pragma once

// Sets a damaged file aside, as a browser does with a store it cannot read: the file is renamed,
// never deleted, so whoever cares can still look at it or mend it, and its owner starts a new
// one in its place. Also what the stores share to find a damaged file and tell of it: the whole
// file's read and the once-per-file problem lines. Plain POSIX calls.

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The whole file at `path`, or none: when it is not there (`why` left empty), or when it cannot be
// read, with `why` saying why (the error, a directory in its place, more than `maxSize` bytes).
// `seen` describes the file found, so that only that file is ever set aside.
std::optional<std::string> readWholeFile(const std::string& path, struct stat& seen, std::string& why,
                                         std::uintmax_t maxSize);

// The lines a store tells about its damaged files: each once per key (a file, or a file and what
// is wrong with it) until forgotten, and those told before there is a sink kept until one is set
// (an empty sink keeps them waiting again). Any thread.
class DamagedFileProblems {
public:
    void tell(const std::string& key, const std::string& line);
    // Once set aside, a file damaged again later is told again.
    void forget(const std::string& key);
    void setSink(std::function<void(const std::string& line)> sink);

private:
    std::mutex m_lock;
    std::function<void(const std::string&)> m_sink;
    std::set<std::string> m_told;
    std::vector<std::string> m_waiting;
};

} // namespace ostrel::platform
