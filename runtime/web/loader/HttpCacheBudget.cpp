#include "runtime/web/loader/HttpCacheBudget.h"

#include "runtime/core/Log.h"
#include "runtime/web/loader/HttpCache.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

std::atomic<std::uint64_t> HttpCacheBudget::s_evictions {0};

namespace {

constexpr std::string_view kSidecarSuffix = "#header";
constexpr std::string_view kTempMark = "#temp";

// Empty directories a removal left behind go too, up to the cache's root.
void removeEmptyParents(const std::string& path, const std::string& root)
{
    std::string directory = path;
    for (;;) {
        std::size_t slash = directory.rfind('/');
        if (slash == std::string::npos || slash + 1 <= root.size())
            return;
        directory.resize(slash);
        if (::rmdir(directory.c_str()) != 0)
            return;
    }
}

} // namespace

HttpCacheBudget::HttpCacheBudget(Roots roots, std::uint64_t limit)
    : m_roots(std::move(roots))
    , m_space(
          [this] {
              std::uint64_t total = 0;
              walk(m_roots ? m_roots() : std::vector<std::string>(), &total);
              return total;
          },
          limit ? limit : kDefaultLimit)
{
}

std::vector<HttpCacheBudget::Entry> HttpCacheBudget::walk(const std::vector<std::string>& roots,
                                                          std::uint64_t* total) const
{
    std::unordered_map<std::string, std::pair<std::uint64_t, struct timespec>> found;
    *total = 0;
    walkFolderFiles(roots, [&found, total](const char* path, const struct stat& info) {
        std::string_view name(path);
        // A transfer's temporary body is nobody's entry yet, and no removal could make it smaller.
        if (name.find(kTempMark) != std::string_view::npos)
            return;
        std::uint64_t size = static_cast<std::uint64_t>(info.st_blocks) * 512;
        *total += size;
        bool sidecar = name.ends_with(kSidecarSuffix);
        std::string body(sidecar ? name.substr(0, name.size() - kSidecarSuffix.size()) : name);
        auto& entry = found[body];
        entry.first += size;
        // The sidecar's time is the entry's last use; a body without one goes by its own.
        if (sidecar || (entry.second.tv_sec == 0 && entry.second.tv_nsec == 0))
            entry.second = info.st_mtim;
    });
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (auto& [body, record] : found)
        entries.push_back({body, record.first, record.second.tv_sec, record.second.tv_nsec});
    return entries;
}

std::uint64_t HttpCacheBudget::measure()
{
    std::lock_guard lock(m_mutex);
    return m_space.remeasure();
}

void HttpCacheBudget::stored(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // The first walk finds the entry itself. A replaced entry counts twice here until the next
    // walk: only the walk is exact, and a removal always walks first.
    if (m_space.known())
        m_space.account(0, fileBytes(path, true) + fileBytes(HttpCache::sidecarPath(path), true));
    if (m_space.used() > m_space.limit())
        evict();
}

void HttpCacheBudget::evict()
{
    std::vector<std::string> roots = m_roots ? m_roots() : std::vector<std::string>();
    std::uint64_t total = 0;
    std::vector<Entry> entries = walk(roots, &total);
    m_space.set(total);
    const std::uint64_t limit = m_space.limit();
    if (total <= limit)
        return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.usedAt != b.usedAt ? a.usedAt < b.usedAt : a.usedAtNanoseconds < b.usedAtNanoseconds;
    });
    const std::uint64_t target = limit - limit / 4;
    std::size_t removed = 0;
    for (const Entry& entry : entries) {
        if (total <= target)
            break;
        std::remove(entry.body.c_str());
        std::remove(HttpCache::sidecarPath(entry.body).c_str());
        for (const std::string& root : roots) {
            if (entry.body.compare(0, root.size(), root) == 0)
                removeEmptyParents(entry.body, root);
        }
        total = total > entry.size ? total - entry.size : 0;
        ++removed;
    }
    m_space.set(total);
    s_evictions.fetch_add(1, std::memory_order_relaxed);
    nativeLog(LogLevel::Info, "HTTP cache: %zu entries removed, %llu KiB kept of %llu KiB allowed", removed,
              static_cast<unsigned long long>(total >> 10), static_cast<unsigned long long>(limit >> 10));
}

void HttpCacheBudget::touch(const std::string& path)
{
    // Times of now; a sidecar that is not there (an entry of another kind) is left alone.
    ::utimensat(AT_FDCWD, HttpCache::sidecarPath(path).c_str(), nullptr, 0);
}

} // namespace ostrel
