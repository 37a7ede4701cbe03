#include "platform/foundation/DamagedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ostrel::platform {

namespace {

bool taken(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A name no file of the set takes yet: the file's and each side file's.
bool freeFor(const std::string& aside, std::initializer_list<std::string_view> sides)
{
    if (taken(aside))
        return false;
    for (std::string_view side : sides) {
        if (taken(aside + std::string(side)))
            return false;
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string freeAsideName(const std::string& path, std::initializer_list<std::string_view> sides)
{
    std::string aside = path + ".damaged";
    for (int n = 2; !freeFor(aside, sides) && n < 10000; ++n)
        aside = path + ".damaged-" + std::to_string(n);
    return aside;
}

bool stillTheFile(const std::string& path, const struct stat& seen)
{
    struct stat now;
    return ::lstat(path.c_str(), &now) == 0 && now.st_dev == seen.st_dev && now.st_ino == seen.st_ino;
}

// A side file left behind would be taken for the new file's own: SQLite would replay an old log
// or journal into it. One that cannot be moved is left for the owner to find; the owner's next
// open sees it.
void moveSides(const std::string& path, const std::string& aside, std::initializer_list<std::string_view> sides)
{
    for (std::string_view side : sides) {
        std::string from = path + std::string(side);
        if (taken(from))
            ::rename(from.c_str(), (aside + std::string(side)).c_str());
    }
}

void syncDirectory(const std::string& path)
{
    int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The name to set `path` aside under; none, with `result` saying why, when the lock is not held
// or `path` is no longer the file `seen` describes.
std::optional<std::string> asideNameFor(const DamagedFileLock& lock, const std::string& path, const struct stat& seen,
                                        std::initializer_list<std::string_view> sides, SetAside& result)
{
    if (!lock.held()) {
        result.error = lock.error();
        return std::nullopt;
    }
    if (!stillTheFile(path, seen)) {
        result.outcome = SetAside::AlreadyGone;
        return std::nullopt;
    }
    return freeAsideName(path, sides);
}

} // namespace

DamagedFileLock::DamagedFileLock(const std::string& path)
{
    m_fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
    } else if (m_fd < 0) {
        m_error = errno;
    }
}

DamagedFileLock::~DamagedFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SetAside setDamagedFileAside(const DamagedFileLock& lock, const std::string& path, const struct stat& seen,
                             std::initializer_list<std::string_view> sides)
{
    SetAside result;
    std::optional<std::string> aside = asideNameFor(lock, path, seen, sides, result);
    if (!aside)
        return result;
    if (::rename(path.c_str(), aside->c_str()) != 0) {
        result.error = errno;
        return result;
    }
    result.outcome = SetAside::Moved;
    result.path = *aside;
    moveSides(path, *aside, sides);
    return result;
}

SetAside setDamagedFileAside(const std::string& path, const struct stat& seen,
                             std::initializer_list<std::string_view> sides)
{
    DamagedFileLock lock(path);
    return setDamagedFileAside(lock, path, seen, sides);
}

SetAside replaceDamagedFile(const DamagedFileLock& lock, const std::string& path, const struct stat& seen,
                            std::initializer_list<std::string_view> sides, const std::string& replacement)
{
    SetAside result;
    std::optional<std::string> aside = asideNameFor(lock, path, seen, sides, result);
    if (!aside)
        return result;
    // A second name first, so a kill at any moment leaves a file at `path`; a file system without
    // hard links has the file renamed, and the replacement follows at once.
    if (::link(path.c_str(), aside->c_str()) != 0 && ::rename(path.c_str(), aside->c_str()) != 0) {
        result.error = errno;
        return result;
    }
    moveSides(path, *aside, sides);
    syncDirectory(path);
    if (::rename(replacement.c_str(), path.c_str()) != 0) {
        result.error = errno;
        return result;
    }
    syncDirectory(path);
    result.outcome = SetAside::Moved;
    result.path = *aside;
    return result;
}

std::optional<std::string> readWholeFile(const std::string& path, struct stat& seen, std::string& why,
                                         std::uintmax_t maxSize)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            why = std::strerror(errno);
            ::lstat(path.c_str(), &seen);
        }
        return std::nullopt;
    }
    std::string bytes;
    if (::fstat(fd, &seen) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(seen.st_mode)) {
        why = "a directory stands in its place";
    } else if (static_cast<std::uintmax_t>(seen.st_size) > maxSize) {
        why = "it is too large";
    } else {
        char buffer[65536];
        for (;;) {
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                why = std::strerror(errno);
            if (got <= 0 || bytes.size() > maxSize)
                break;
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        // A file that grew while it was read.
        if (why.empty() && bytes.size() > maxSize)
            why = "it is too large";
    }
    ::close(fd);
    if (!why.empty())
        return std::nullopt;
    return bytes;
}

void DamagedFileProblems::tell(const std::string& key, const std::string& line)
{
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard lock(m_lock);
        if (!m_told.insert(key).second)
            return;
        if (!m_sink) {
            m_waiting.push_back(line);
            return;
        }
        sink = m_sink;
    }
    sink(line);
}

void DamagedFileProblems::forget(const std::string& key)
{
    std::lock_guard lock(m_lock);
    m_told.erase(key);
}

void DamagedFileProblems::setSink(std::function<void(const std::string& line)> sink)
{
    std::vector<std::string> waiting;
    {
        std::lock_guard lock(m_lock);
        m_sink = sink;
        if (sink)
            waiting.swap(m_waiting);
    }
    for (const std::string& line : waiting)
        sink(line);
}

} // namespace ostrel::platform
