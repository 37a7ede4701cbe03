#include "runtime/core/StorageQuota.h"

#include "runtime/core/FileSystem.h"

#include <mutex>
#include <optional>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>

namespace ostrel {

namespace {

struct State {
    std::mutex mutex;
    std::uint64_t limit = StorageQuota::kDefaultLimit;
    std::optional<std::uint64_t> used;
};

State& state()
{
    static State instance;
    return instance;
}

std::vector<std::string> areas()
{
    std::vector<std::string> all;
    for (std::string directory :
         {FileSystem::userDirectory(), FileSystem::cacheDirectory(), FileSystem::tmpDirectory()}) {
        if (!directory.empty())
            all.push_back(std::move(directory));
    }
    return all;
}

bool isInside(const std::string& diskPath, const std::vector<std::string>& roots)
{
    for (const std::string& root : roots) {
        if (diskPath.compare(0, root.size(), root) == 0)
            return true;
    }
    return false;
}

// nftw has no user pointer; the walk runs under the state's mutex, one at a time.
std::uint64_t s_walkTotal = 0;

int addRegularFile(const char*, const struct stat* info, int type, FTW*)
{
    if (type == FTW_F && S_ISREG(info->st_mode))
        s_walkTotal += static_cast<std::uint64_t>(info->st_size);
    return 0;
}

// Caller holds the mutex. Links are counted as themselves, never followed.
std::uint64_t measure(const std::vector<std::string>& roots)
{
    s_walkTotal = 0;
    for (const std::string& root : roots)
        ::nftw(root.c_str(), addRegularFile, 16, FTW_PHYS);
    return s_walkTotal;
}

std::uint64_t sizeOnDisk(const std::string& diskPath)
{
    struct stat info;
    if (::lstat(diskPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

bool reserveBytes(const std::string& diskPath, std::uint64_t size, bool append)
{
    std::vector<std::string> roots = areas();
    if (!isInside(diskPath, roots))
        return true;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.used)
        s.used = measure(roots);
    std::uint64_t before = sizeOnDisk(diskPath);
    std::uint64_t others = *s.used > before ? *s.used - before : 0;
    std::uint64_t after = append ? before + size : size;
    if (after < size || after > s.limit || others > s.limit - after)
        return false;
    s.used = others + after;
    return true;
}

} // namespace

void StorageQuota::setLimit(std::uint64_t bytes)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.limit = bytes ? bytes : kDefaultLimit;
}

std::uint64_t StorageQuota::limit()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.limit;
}

bool StorageQuota::reserve(const std::string& diskPath, std::uint64_t size)
{
    return reserveBytes(diskPath, size, false);
}

bool StorageQuota::reserveAppend(const std::string& diskPath, std::uint64_t size)
{
    return reserveBytes(diskPath, size, true);
}

bool StorageQuota::reserveRename(const std::string& fromPath, const std::string& toPath)
{
    std::vector<std::string> roots = areas();
    if (!isInside(toPath, roots))
        return true;
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::uint64_t used = measure(roots);
    std::uint64_t size = sizeOnDisk(fromPath);
    std::uint64_t counted = sizeOnDisk(toPath) + (isInside(fromPath, roots) ? size : 0);
    std::uint64_t others = used > counted ? used - counted : 0;
    if (size > s.limit || others > s.limit - size) {
        // The refused body is about to go; the next write measures without it.
        s.used.reset();
        return false;
    }
    s.used = others + size;
    return true;
}

void StorageQuota::forget()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.used.reset();
}

std::uint64_t StorageQuota::used()
{
    std::vector<std::string> roots = areas();
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.used)
        s.used = measure(roots);
    return *s.used;
}

} // namespace ostrel
