/*
 * Turns the paths the game uses into places on disk or entries in the packages, and reads,
 * examines, copies and removes what is there. init sets up the directories; resolvePath then sorts
 * a path into an area or the package, and the other calls choose their source by the resulting
 * type. Package entries are not disk files, so a caller that needs a real path gets a copy made by
 * staticUnzipFile. The directory names are shared between threads behind one mutex.
 */
#include "runtime/core/FileSystem.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "runtime/core/AreaFiles.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PackageList.h"
#include "runtime/core/StorageQuota.h"
#include "runtime/core/Url.h"

namespace ostrel {

namespace {

constexpr std::string_view kScheme = "user://";

// Each name ends in a slash once set, so a relative path can be appended directly. Empty means
// init has not given the area a place.
struct Directories {
    std::string user;
    std::string cache;
    std::string tmp;
    std::string package;
    std::string subpacks;
};

std::mutex& directoriesMutex()
{
    static std::mutex mutex;
    return mutex;
}

Directories& directories()
{
    static Directories instance;
    return instance;
}

std::string directoryCopy(std::string Directories::*member)
{
    // The string is copied under the lock, so no caller holds a reference that init could change
    // under it.
    std::lock_guard lock(directoriesMutex());
    return directories().*member;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The path part of a user:// URL exactly as written, before any folding, so
// that a ".." too many is seen and refused rather than quietly dropped.
std::string_view rawUrlPath(std::string_view url)
{
    std::string_view rest = url.substr(kScheme.size());
    rest = rest.substr(0, rest.find('#'));
    rest = rest.substr(0, rest.find('?'));
    std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
}

FileStat statOf(const struct stat& info, bool isDirectory)
{
    FileStat result;
    result.mode = info.st_mode;
    result.size = static_cast<std::uint64_t>(info.st_size);
    result.accessTime = static_cast<std::int64_t>(info.st_atime);
    result.modificationTime = static_cast<std::int64_t>(info.st_mtime);
    result.isDirectory = isDirectory;
    return result;
}

} // namespace

void FileSystem::init()
{
    std::string work = FileUtils::getWorkDirectory();
    Directories made;
    if (!work.empty()) {
        made.user = work + "user/";
        made.cache = work + "cache/";
        made.tmp = work + "tmp/";
        made.package = work + "package/";
        made.subpacks = work + "subpacks/";
        // The directories are made before their names are published below, so another thread does
        // not get a new name before its directory has been tried.
        for (const std::string* directory : {&made.user, &made.cache, &made.tmp, &made.package, &made.subpacks})
            FileUtils::makeDirectories(*directory);
    }
    {
        std::lock_guard lock(directoriesMutex());
        directories() = std::move(made);
    }
    // Runs after the lock is released: the mutex is not recursive, so anything that asked for a
    // directory while it was held would deadlock.
    StorageQuota::forget();
}

void FileSystem::resetForTesting()
{
    {
        std::lock_guard lock(directoriesMutex());
        directories() = Directories();
    }
    StorageQuota::forget();
}

std::string FileSystem::userDirectory()
{
    return directoryCopy(&Directories::user);
}
std::string FileSystem::cacheDirectory()
{
    return directoryCopy(&Directories::cache);
}
std::string FileSystem::tmpDirectory()
{
    return directoryCopy(&Directories::tmp);
}
std::string FileSystem::packageDirectory()
{
    return directoryCopy(&Directories::package);
}
std::string FileSystem::subpacksDirectory()
{
    return directoryCopy(&Directories::subpacks);
}

ResolvedPath FileSystem::resolvePath(std::string_view path)
{
    ResolvedPath result;
    result.logicalPath = std::string(path);
    // C file calls stop at a NUL, so such a path would reach a different file from the one named.
    if (path.find('\0') != std::string_view::npos)
        return result;

    std::string plain;
    if (startsWith(path, kScheme)) {
        Url url(path);
        std::string host = url.host().value_or(std::string());
        std::string Directories::*area = nullptr;
        if (host == "user") {
            result.type = ResolvedPath::User;
            area = &Directories::user;
        } else if (host == "cache") {
            result.type = ResolvedPath::Cache;
            area = &Directories::cache;
        } else if (host == "tmp") {
            result.type = ResolvedPath::Tmp;
            area = &Directories::tmp;
        } else {
            return result;
        }
        std::string root = directoryCopy(area);
        // Before init the areas have no place on disk; resolving against an
        // empty root would land in the process's current directory.
        if (root.empty() || !FileUtils::normaliseRelativePath(rawUrlPath(path), plain)) {
            // The type was already set to the area above, so it has to be taken back on failure.
            result.type = ResolvedPath::Invalid;
            return result;
        }
        result.diskPath = root + plain;
        return result;
    }

    // Other schemes and names starting with a dot or colon are not package names, so "./a.png" is
    // refused.
    if (path.find("://") != std::string_view::npos || (!path.empty() && (path.front() == '.' || path.front() == ':')))
        return result;
    std::string_view relative = path;
    // "/img/a.png" and "img/a.png" name the same package entry.
    if (startsWith(relative, "/"))
        relative.remove_prefix(1);
    if (!FileUtils::normaliseRelativePath(relative, plain))
        return result;
    result.type = ResolvedPath::Package;
    // The normalised name is the key for package lookups. The disk path is only where a copy would
    // go; resolving does not create it.
    result.logicalPath = plain;
    result.diskPath = packageDirectory() + plain;
    return result;
}

bool FileSystem::isFile(const ResolvedPath& path)
{
    switch (path.type) {
    case ResolvedPath::Package:
        return FileUtils::packageContains(path.logicalPath);
    case ResolvedPath::User:
    case ResolvedPath::Cache:
    case ResolvedPath::Tmp:
        return AreaFiles::isFile(path);
    default:
        return false;
    }
}

bool FileSystem::isDirectory(const ResolvedPath& path)
{
    // Package paths do not count as directories here, even if entries lie below them.
    return isWritable(path) && AreaFiles::isDirectory(path);
}

bool FileSystem::isWritable(const ResolvedPath& path)
{
    return (path.type == ResolvedPath::User || path.type == ResolvedPath::Cache || path.type == ResolvedPath::Tmp)
        && !path.diskPath.empty();
}

ByteBuffer FileSystem::readResolved(const ResolvedPath& path, bool raw)
{
    ByteBuffer bytes;
    // A failed read and an empty file both give an empty buffer here; the overload returning bool
    // tells them apart.
    readResolved(path, raw, bytes);
    return bytes;
}

bool FileSystem::readResolved(const ResolvedPath& path, bool raw, ByteBuffer& out)
{
    out.clear();
    // The raw flag has no effect on package entries, which are returned without the text decoding
    // below.
    if (path.type == ResolvedPath::Package)
        return FileUtils::packages().read(path.logicalPath, out);
    // Read raw first: a text read of an empty file is as empty as one that failed.
    if (!isWritable(path) || !AreaFiles::read(path, out))
        return false;
    if (!raw)
        out = FileUtils::decodeText(std::move(out), nullptr, path.diskPath);
    return true;
}

std::optional<FileStat> FileSystem::statResolved(const ResolvedPath& path)
{
    // Script files are reported as absent before any lookup, in the package and the writable areas
    // alike.
    if (endsWith(path.logicalPath, ".js"))
        return std::nullopt;
    if (isFile(path)) {
        if (path.type == ResolvedPath::Package) {
            PackageEntryInfo entry = FileUtils::statInPackages(path.logicalPath);
            FileStat result;
            // A regular file readable and writable by its owner only.
            result.mode = 0100600;
            result.size = entry.size;
            // A package entry has a single date, which serves as both times.
            result.accessTime = static_cast<std::int64_t>(entry.date);
            result.modificationTime = static_cast<std::int64_t>(entry.date);
            return result;
        }
        struct stat info;
        // The file can disappear between the isFile check and this call, so a failure here counts
        // as absent.
        if (!AreaFiles::stat(path, info))
            return std::nullopt;
        return statOf(info, false);
    }
    if (isDirectory(path)) {
        struct stat info;
        if (!AreaFiles::stat(path, info))
            return std::nullopt;
        return statOf(info, true);
    }
    return std::nullopt;
}

bool FileSystem::removePath(const std::string& diskPath, bool recursive)
{
    // c_str would end at an embedded NUL and the removal would hit a shorter, different path.
    if (diskPath.empty() || diskPath.find('\0') != std::string::npos)
        return false;
    struct stat info;
    // lstat looks at a symbolic link itself, so a link to a directory is removed as a link and the
    // directory behind it is not emptied.
    if (::lstat(diskPath.c_str(), &info) != 0)
        return false;
    // remove also takes an empty directory; without recursive, one that still has entries makes it
    // fail.
    if (!S_ISDIR(info.st_mode) || !recursive)
        return std::remove(diskPath.c_str()) == 0;
    // rmdir accepts only an empty directory, so the contents have to go first.
    if (!emptyDirectoryAt(AT_FDCWD, diskPath.c_str()))
        return false;
    return ::rmdir(diskPath.c_str()) == 0;
}

std::string FileSystem::parentDirectoryOf(std::string_view path)
{
    // One trailing slash is ignored, so "a/b/" gives "a". Both "a" and "/a" give an empty string,
    // as no named parent is left.
    if (endsWith(path, "/"))
        path.remove_suffix(1);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || slash == 0)
        return {};
    return std::string(path.substr(0, slash));
}

bool FileSystem::makeParentDirectory(const std::string& path)
{
    std::string directory = parentDirectoryOf(path);
    if (FileUtils::makeDirectories(directory))
        return true;
    nativeLog(LogLevel::Error, "mkdir [%s] failed", directory.c_str());
    return false;
}

// Copies a package entry to the same relative place under the package directory, writing it anew
// on each call. The output path is set only on success.
bool staticUnzipFile(const std::string& name, std::string* diskPath)
{
    if (!FileUtils::packageContains(name)) {
        nativeLog(LogLevel::Error, "staticUnzipFile fileExist fail: [%s]", name.c_str());
        return false;
    }
    ByteBuffer bytes;
    // The result is judged only at the write step, so an unreadable entry is logged as a writeFile
    // failure.
    bool readOk = FileUtils::packages().read(name, bytes);
    std::string plain;
    std::string root = FileSystem::packageDirectory();
    // Without init there is no package directory: a copy would land in the
    // current directory.
    if (root.empty() || !FileUtils::normaliseRelativePath(name, plain) || plain.empty()) {
        nativeLog(LogLevel::Error, "staticUnzipFile makeParentDir fail: [%s]", name.c_str());
        return false;
    }
    std::string target = root + plain;
    if (!FileSystem::makeParentDirectory(target)) {
        nativeLog(LogLevel::Error, "staticUnzipFile makeParentDir fail: [%s]", name.c_str());
        return false;
    }
    // A damaged entry is a failed copy, not an empty file that looks fine.
    if (!readOk || !FileUtils::writeFile(target, bytes.data(), bytes.size())) {
        nativeLog(LogLevel::Error, "staticUnzipFile writeFile fail: [%s]", name.c_str());
        return false;
    }
    if (diskPath)
        *diskPath = std::move(target);
    return true;
}

std::string FileSystem::getStaticFileDiskPath(const std::string& path)
{
    if (resolvePath(path).type != ResolvedPath::Package)
        return {};
    std::string diskPath;
    return staticUnzipFile(path, &diskPath) ? diskPath : std::string();
}

std::string FileSystem::toDiskPath(const std::string& path)
{
    // Only files get a disk path; directories and invalid paths give an empty string. Files in the
    // writable areas are returned where they lie, while package entries are copied out first.
    ResolvedPath resolved = resolvePath(path);
    if (!isFile(resolved))
        return {};
    if (resolved.type != ResolvedPath::Package)
        return resolved.diskPath;
    std::string diskPath;
    return staticUnzipFile(resolved.logicalPath, &diskPath) ? diskPath : std::string();
}

void FileSystem::makeTempFilePath(std::string* diskPath, std::string* virtualPath, std::string_view extension)
{
    // The counter separates names made in the same microsecond, also across threads; the time
    // separates runs, as the counter restarts with the process. Number 3 at 1700000000 seconds and
    // 42 microseconds gives "tmp_3170000000042".
    static std::atomic<int> counter {0};
    int number = ++counter;
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    char name[96];
    std::snprintf(name, sizeof name, "tmp_%d%ld%ld", number, static_cast<long>(now.tv_sec),
                  static_cast<long>(now.tv_usec));
    std::string fileName = name;
    // An extension with a slash or NUL could change which file is named, so it is left out and the
    // name goes without one. Otherwise it is appended as given, so the caller supplies the dot.
    if (extension.find('/') == std::string_view::npos && extension.find('\0') == std::string_view::npos)
        fileName += extension;
    if (diskPath)
        *diskPath = tmpDirectory() + fileName;
    // Both outputs share one file name, so after init resolvePath turns the virtual path into the
    // disk path. Only names are made here, no file.
    if (virtualPath)
        *virtualPath = std::string(kScheme) + "tmp/" + fileName;
}

} // namespace ostrel
