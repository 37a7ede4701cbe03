#include "platform/foundation/DamagedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
    if (!lock.held()) {
        result.error = lock.error();
        return result;
    }
    if (!stillTheFile(path, seen)) {
        result.outcome = SetAside::AlreadyGone;
        return result;
    }
    std::string aside = freeAsideName(path, sides);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        result.error = errno;
        return result;
    }
    result.outcome = SetAside::Moved;
    result.path = aside;
    moveSides(path, aside, sides);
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
    if (!lock.held()) {
        result.error = lock.error();
        return result;
    }
    if (!stillTheFile(path, seen)) {
        result.outcome = SetAside::AlreadyGone;
        return result;
    }
    std::string aside = freeAsideName(path, sides);
    // A second name first, so a kill at any moment leaves a file at `path`; a file system without
    // hard links has the file renamed, and the replacement follows at once.
    if (::link(path.c_str(), aside.c_str()) != 0 && ::rename(path.c_str(), aside.c_str()) != 0) {
        result.error = errno;
        return result;
    }
    moveSides(path, aside, sides);
    syncDirectory(path);
    if (::rename(replacement.c_str(), path.c_str()) != 0) {
        result.error = errno;
        return result;
    }
    syncDirectory(path);
    result.outcome = SetAside::Moved;
    result.path = aside;
    return result;
}

} // namespace ostrel::platform
