/*
 * Applies one process-wide SpaceBudget to the user, cache and tmp directories. Writes and appends
 * go through reserveBytes(), which lets paths outside these areas pass and otherwise asks the
 * budget to swap the file's present size for its future one. Because the present size is read from
 * disk, the reservation has to come before the write.
 */
#include "runtime/core/StorageQuota.h"

#include "runtime/core/FileSystem.h"

#include "runtime/core/SpaceBudget.h"

#include <vector>

namespace ostrel {

namespace {

std::vector<std::string> areas()
{
    std::vector<std::string> all;
    for (std::string directory :
         {FileSystem::userDirectory(), FileSystem::cacheDirectory(), FileSystem::tmpDirectory()}) {
        // An empty root would match every path in isInside().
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

SpaceBudget& budget()
{
    // The areas are looked up again at each measure, not fixed when the budget is created.
    static SpaceBudget instance([] { return folderBytes(areas()); }, StorageQuota::kDefaultLimit);
    return instance;
}

bool reserveBytes(const std::string& diskPath, std::uint64_t size, bool append)
{
    if (!isInside(diskPath, areas()))
        return true;
    std::uint64_t before = fileBytes(diskPath);
    std::uint64_t after = append ? before + size : size;
    // An append whose sum wraps past 64 bits comes out smaller than size and is refused.
    return after >= size && budget().reserve(before, after);
}

} // namespace

void StorageQuota::setLimit(std::uint64_t bytes)
{
    budget().setLimit(bytes ? bytes : kDefaultLimit);
}

std::uint64_t StorageQuota::limit()
{
    return budget().limit();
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
    // The temporary file grew without asking: the areas are measured afresh, without it, and
    // its bytes are asked for as the target's new content.
    budget().remeasure();
    // For example, 150 bytes measured with a 30-byte temporary file inside become 120; replacing a
    // 20-byte target then makes 100 + 30 = 130, which is compared with the limit.
    std::uint64_t size = fileBytes(fromPath);
    if (isInside(fromPath, roots))
        budget().account(size, 0);
    if (!budget().reserve(fileBytes(toPath), size)) {
        // The refused body is about to go; the next write measures without it.
        budget().forget();
        return false;
    }
    return true;
}

void StorageQuota::forget()
{
    budget().forget();
}

std::uint64_t StorageQuota::used()
{
    return budget().used();
}

} // namespace ostrel
