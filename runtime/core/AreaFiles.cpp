#include "runtime/core/AreaFiles.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace ostrel {

UniqueFd::~UniqueFd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

namespace {

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The directory that holds a path's last component, and that component's name ("." when the
// path is the area root itself).
struct Place {
    UniqueFd directory;
    std::string name;
};

std::string areaRoot(std::int32_t type)
{
    switch (type) {
    case ResolvedPath::User:
        return FileSystem::userDirectory();
    case ResolvedPath::Cache:
        return FileSystem::cacheDirectory();
    case ResolvedPath::Tmp:
        return FileSystem::tmpDirectory();
    default:
        return {};
    }
}

// Walks from the area root to the directory holding the last component, each directory
// opened from the one before without following a link; with `makeMissing`, directories that
// are not there are made on the way.
bool placeOf(const ResolvedPath& path, bool makeMissing, Place& place)
{
    if (!AreaFiles::inArea(path) || path.diskPath.find('\0') != std::string::npos)
        return false;
    std::string root = areaRoot(path.type);
    if (root.empty())
        return false;
    std::string_view rest;
    if (path.diskPath.compare(0, root.size(), root) == 0)
        rest = std::string_view(path.diskPath).substr(root.size());
    else if (path.diskPath + "/" != root)
        return false;

    std::vector<std::string_view> parts;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        // Resolved paths are already folded; a dot name here was not made by resolving.
        if (part == "." || part == "..")
            return false;
        if (!part.empty())
            parts.push_back(part);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }

    UniqueFd directory(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory.valid())
        return false;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string name(parts[i]);
        int next = ::openat(directory.get(), name.c_str(), kDirectoryFlags);
        if (next < 0 && errno == ENOENT && makeMissing) {
            if (::mkdirat(directory.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            next = ::openat(directory.get(), name.c_str(), kDirectoryFlags);
        }
        if (next < 0)
            return false;
        directory = UniqueFd(next);
    }
    place.directory = std::move(directory);
    place.name = parts.empty() ? std::string(".") : std::string(parts.back());
    return true;
}

bool statAt(const Place& place, struct stat& info)
{
    return ::fstatat(place.directory.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool writeAll(int fd, const void* bytes, std::size_t size)
{
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd, next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            // A write that took nothing and said nothing: the disk had no room for it.
            errno = ENOSPC;
            return false;
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// Everything goes through descriptors opened without following links, so a link planted in
// the tree (or swapped in while the walk runs) is unlinked itself, never entered.
bool emptyDirectoryAt(int dirFd, const char* name)
{
    int fd = ::openat(dirFd, name, kDirectoryFlags);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..")
            continue;
        struct stat info;
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            ok = false;
        else if (S_ISDIR(info.st_mode))
            ok = emptyDirectoryAt(fd, entry->d_name) && ::unlinkat(fd, entry->d_name, AT_REMOVEDIR) == 0;
        else
            ok = ::unlinkat(fd, entry->d_name, 0) == 0;
    }
    ::closedir(dir);
    return ok;
}

bool AreaFiles::inArea(const ResolvedPath& path)
{
    return FileSystem::isWritable(path);
}

bool AreaFiles::stat(const ResolvedPath& path, struct stat& info)
{
    Place place;
    return placeOf(path, false, place) && statAt(place, info);
}

bool AreaFiles::isFile(const ResolvedPath& path)
{
    struct stat info;
    return stat(path, info) && S_ISREG(info.st_mode);
}

bool AreaFiles::isDirectory(const ResolvedPath& path)
{
    struct stat info;
    return stat(path, info) && S_ISDIR(info.st_mode);
}

UniqueFd AreaFiles::open(const ResolvedPath& path, int flags, mode_t mode)
{
    Place place;
    if (!placeOf(path, false, place))
        return UniqueFd();
    return UniqueFd(::openat(place.directory.get(), place.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
}

bool AreaFiles::read(const ResolvedPath& path, ByteBuffer& out)
{
    out.clear();
    UniqueFd fd = open(path, O_RDONLY);
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    auto size = static_cast<std::size_t>(info.st_size);
    auto* block = static_cast<char*>(std::malloc(size + 1));
    if (!block)
        return false;
    // A file that shrinks meanwhile gives what it still holds; one that grows, its first size.
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd.get(), block + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::free(block);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Callers that treat the content as text may rely on the NUL after it.
    block[got] = 0;
    out.adopt(block, got);
    return true;
}

bool AreaFiles::replace(const ResolvedPath& path, const void* bytes, std::size_t size)
{
    if (!bytes && size)
        return false;
    Place place;
    if (!placeOf(path, false, place) || place.name == ".")
        return false;
    struct stat info;
    // A link in the file's place is refused, as it is everywhere else, not replaced.
    if (statAt(place, info) && !S_ISREG(info.st_mode))
        return false;
    // Beside the file, so the rename stays in one directory, under a name no other writer of
    // this process can pick.
    static std::atomic<std::uint64_t> counter {0};
    std::string temp = ".fs-write-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    int dir = place.directory.get();
    UniqueFd fd(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid())
        return false;
    bool ok = writeAll(fd.get(), bytes, size);
    int error = ok ? 0 : errno;
    if (::close(fd.release()) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(dir, temp.c_str(), dir, place.name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(dir, temp.c_str(), 0);
        errno = error;
    }
    return ok;
}

bool AreaFiles::append(const ResolvedPath& path, const void* bytes, std::size_t size)
{
    if (!bytes && size)
        return false;
    UniqueFd fd = open(path, O_WRONLY | O_APPEND);
    struct stat info;
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Where the first of our bytes landed: a failed append is cut back to there, so the file is
    // left as it was and a retry does not find part of its data already in place.
    off_t start = -1;
    const char* next = static_cast<const char*>(bytes);
    while (size > 0) {
        ssize_t written = ::write(fd.get(), next, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A write that took nothing and said nothing: the disk had no room for it.
            int error = written < 0 ? errno : ENOSPC;
            if (start >= 0)
                (void)::ftruncate(fd.get(), start);
            fd = UniqueFd();
            errno = error;
            return false;
        }
        if (start < 0)
            start = ::lseek(fd.get(), 0, SEEK_CUR) - written;
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AreaFiles::list(const ResolvedPath& path, std::vector<std::string>& names)
{
    UniqueFd fd = open(path, O_RDONLY | O_DIRECTORY);
    if (!fd.valid())
        return false;
    DIR* directory = ::fdopendir(fd.get());
    if (!directory)
        return false;
    fd.release();
    while (dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    return true;
}

bool AreaFiles::makeDirectory(const ResolvedPath& path, bool parents)
{
    Place place;
    if (!placeOf(path, parents, place))
        return false;
    if (::mkdirat(place.directory.get(), place.name.c_str(), 0777) == 0)
        return true;
    struct stat info;
    return parents && errno == EEXIST && statAt(place, info) && S_ISDIR(info.st_mode);
}

bool AreaFiles::remove(const ResolvedPath& path, bool recursive)
{
    Place place;
    struct stat info;
    if (!placeOf(path, false, place) || !statAt(place, info))
        return false;
    int dir = place.directory.get();
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(dir, place.name.c_str(), 0) == 0;
    if (recursive && !emptyDirectoryAt(dir, place.name.c_str()))
        return false;
    return ::unlinkat(dir, place.name.c_str(), AT_REMOVEDIR) == 0;
}

bool AreaFiles::rename(const ResolvedPath& from, const ResolvedPath& to)
{
    Place source, target;
    struct stat info;
    if (!placeOf(from, false, source) || !placeOf(to, false, target) || !statAt(source, info) || S_ISLNK(info.st_mode))
        return false;
    return ::renameat(source.directory.get(), source.name.c_str(), target.directory.get(), target.name.c_str()) == 0;
}

} // namespace ostrel
