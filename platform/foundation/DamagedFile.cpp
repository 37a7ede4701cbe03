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

} // namespace

SetAside setDamagedFileAside(const std::string& path, const struct stat& seen,
                             std::initializer_list<std::string_view> sides)
{
    SetAside result;
    std::size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int lock = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        result.error = errno;
        if (lock >= 0)
            ::close(lock);
        return result;
    }
    struct stat now;
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
        result.outcome = SetAside::AlreadyGone;
    } else {
        std::string aside = path + ".damaged";
        for (int n = 2; !freeFor(aside, sides) && n < 10000; ++n)
            aside = path + ".damaged-" + std::to_string(n);
        if (::rename(path.c_str(), aside.c_str()) != 0) {
            result.error = errno;
        } else {
            result.outcome = SetAside::Moved;
            result.path = aside;
            // A side file left behind would be taken for the new file's own: SQLite would replay
            // an old log or journal into it. One that cannot be moved is left for the owner to
            // find; the owner's next open sees it.
            for (std::string_view side : sides) {
                std::string from = path + std::string(side);
                if (taken(from))
                    ::rename(from.c_str(), (aside + std::string(side)).c_str());
            }
        }
    }
    ::close(lock);
    return result;
}

} // namespace ostrel::platform
