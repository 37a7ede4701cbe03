/*
 * Counts stored bytes against a limit. The free functions measure what is on disk, by a folder
 * walk or for a single file, and SpaceBudget keeps a running total that starts from such a
 * measure. The total is an optional: while it is empty the next method that needs it calls the
 * measure function, and after that reserve() and account() adjust it without touching the disk.
 * Each budget's mutex covers its limit and total, and a second, file-wide mutex lets one walk run
 * at a time.
 */
#include "runtime/core/SpaceBudget.h"

#include <utility>

#include <ftw.h>
#include <sys/stat.h>

namespace ostrel {

namespace {

// nftw has no user pointer: walks take turns, and the visitor of the current one is here.
std::mutex s_walkMutex;
const std::function<void(const char*, const struct stat&)>* s_visit = nullptr;

int visitEntry(const char* path, const struct stat* info, int type, FTW*)
{
    // FTW_F also covers devices and pipes, hence the second test. Symbolic links arrive as another
    // type under FTW_PHYS and are skipped.
    if (type == FTW_F && S_ISREG(info->st_mode))
        (*s_visit)(path, *info);
    return 0;
}

std::uint64_t sizeOf(const struct stat& info, bool allocated)
{
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes.
    return allocated ? static_cast<std::uint64_t>(info.st_blocks) * 512 : static_cast<std::uint64_t>(info.st_size);
}

} // namespace

void walkFolderFiles(const std::vector<std::string>& roots,
                     const std::function<void(const char* path, const struct stat& info)>& visit)
{
    // The mutex is not recursive, so a visitor must not start another walk.
    std::lock_guard lock(s_walkMutex);
    s_visit = &visit;
    for (const std::string& root : roots) {
        if (!root.empty())
            ::nftw(root.c_str(), visitEntry, 16, FTW_PHYS);
    }
    s_visit = nullptr;
}

std::uint64_t folderBytes(const std::vector<std::string>& roots, bool allocated)
{
    std::uint64_t total = 0;
    walkFolderFiles(roots,
                    [&total, allocated](const char*, const struct stat& info) { total += sizeOf(info, allocated); });
    return total;
}

std::uint64_t fileBytes(const std::string& path, bool allocated)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return sizeOf(info, allocated);
}

SpaceBudget::SpaceBudget(Measure measure, std::uint64_t limit)
    : m_measure(std::move(measure))
    , m_limit(limit)
{
}

void SpaceBudget::setLimit(std::uint64_t limit)
{
    std::lock_guard lock(m_mutex);
    m_limit = limit;
}

std::uint64_t SpaceBudget::limit() const
{
    std::lock_guard lock(m_mutex);
    return m_limit;
}

std::uint64_t SpaceBudget::usedLocked()
{
    // The measure runs with the mutex held, so it must not call back into the same budget. Without
    // a measure function the count starts at 0.
    if (!m_used)
        m_used = m_measure ? m_measure() : 0;
    return *m_used;
}

std::uint64_t SpaceBudget::used()
{
    std::lock_guard lock(m_mutex);
    return usedLocked();
}

bool SpaceBudget::known() const
{
    std::lock_guard lock(m_mutex);
    return m_used.has_value();
}

bool SpaceBudget::reserve(std::uint64_t before, std::uint64_t after)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t total = usedLocked();
    // Clamped at 0, because the item may be larger than the total last counted.
    std::uint64_t others = total > before ? total - before : 0;
    // Testing after against the limit first keeps the subtraction from wrapping. With limit 100,
    // total 90 and before 20, others is 70: after 30 fits exactly, after 35 is refused because 70
    // > 65.
    if (after > before && (after > m_limit || others > m_limit - after))
        return false;
    m_used = others + after;
    return true;
}

void SpaceBudget::account(std::uint64_t before, std::uint64_t after)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t total = usedLocked();
    m_used = (total > before ? total - before : 0) + after;
}

std::uint64_t SpaceBudget::room(std::uint64_t before)
{
    std::lock_guard lock(m_mutex);
    std::uint64_t total = usedLocked();
    std::uint64_t others = total > before ? total - before : 0;
    return m_limit > others ? m_limit - others : 0;
}

std::uint64_t SpaceBudget::remeasure()
{
    std::lock_guard lock(m_mutex);
    m_used.reset();
    return usedLocked();
}

void SpaceBudget::set(std::uint64_t total)
{
    std::lock_guard lock(m_mutex);
    m_used = total;
}

void SpaceBudget::forget()
{
    std::lock_guard lock(m_mutex);
    m_used.reset();
}

} // namespace ostrel
