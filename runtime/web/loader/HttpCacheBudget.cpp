#include "runtime/web/loader/HttpCacheBudget.h"

#include "runtime/core/Log.h"
#include "runtime/web/loader/HttpCache.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <signal.h>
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

// One name per entry, however a reader wrote its path (a link in the directories above, "//"):
// its directory with the links resolved, and its own name. A directory that is not there yet
// leaves the path as given, as the cache's own names give it.
std::string entryKey(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return path;
    char resolved[PATH_MAX];
    if (!::realpath(path.substr(0, slash).c_str(), resolved))
        return path;
    return std::string(resolved) + path.substr(slash);
}

// The process whose id follows the last "#temp" of the name runs still. A name without one
// (the form older builds wrote) belongs to nobody running now.
bool writerRuns(std::string_view name)
{
    std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string_view::npos)
        return false;
    std::string_view digits = name.substr(mark + kTempMark.size());
    long long pid = 0;
    std::size_t length = 0;
    while (length < digits.size() && digits[length] >= '0' && digits[length] <= '9' && length < 10)
        pid = pid * 10 + (digits[length++] - '0');
    if (length == 0 || pid <= 0 || pid > INT_MAX)
        return false;
    if (pid == ::getpid())
        return true;
    // A process of another user (EPERM) runs too.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

std::shared_ptr<HttpCacheBudget> HttpCacheBudget::create(Roots roots, std::uint64_t limit)
{
    return std::shared_ptr<HttpCacheBudget>(new HttpCacheBudget(std::move(roots), limit));
}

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

std::size_t HttpCacheBudget::removeAbandonedTemporaryFiles()
{
    std::vector<std::string> abandoned;
    walkFolderFiles(m_roots ? m_roots() : std::vector<std::string>(),
                    [&abandoned](const char* path, const struct stat&) {
                        std::string_view name(path);
                        std::size_t slash = name.rfind('/');
                        std::string_view own = slash == std::string_view::npos ? name : name.substr(slash + 1);
                        if (own.find(kTempMark) != std::string_view::npos && !writerRuns(own))
                            abandoned.emplace_back(path);
                    });
    std::size_t removed = 0;
    for (const std::string& path : abandoned)
        removed += std::remove(path.c_str()) == 0 ? 1 : 0;
    if (removed)
        nativeLog(LogLevel::Info, "HTTP cache: %zu temporary files of unfinished downloads removed", removed);
    return removed;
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
    // Held while the pins are looked at and the files removed: a pin taken meanwhile comes
    // either before the check or after the file is gone, where its reader sees it gone.
    std::lock_guard pins(m_pinMutex);
    for (const Entry& entry : entries) {
        if (total <= target)
            break;
        if (!m_pins.empty() && m_pins.contains(entryKey(entry.body)))
            continue;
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
    // Every entry past the limit is still to be read: the last pin let go removes again.
    if (removed == 0)
        return;
    s_evictions.fetch_add(1, std::memory_order_relaxed);
    nativeLog(LogLevel::Info, "HTTP cache: %zu entries removed, %llu KiB kept of %llu KiB allowed", removed,
              static_cast<unsigned long long>(total >> 10), static_cast<unsigned long long>(limit >> 10));
}

HttpCacheBudget::Pin HttpCacheBudget::pin(const std::string& path)
{
    if (path.empty())
        return {};
    std::string key = entryKey(path);
    std::lock_guard lock(m_pinMutex);
    ++m_pins[key];
    return Pin(shared_from_this(), key);
}

bool HttpCacheBudget::pinned(const std::string& path) const
{
    std::string key = entryKey(path);
    std::lock_guard lock(m_pinMutex);
    return m_pins.contains(key);
}

void HttpCacheBudget::unpin(const std::string& path)
{
    {
        std::lock_guard lock(m_pinMutex);
        auto found = m_pins.find(path);
        if (found == m_pins.end() || --found->second > 0)
            return;
        m_pins.erase(found);
    }
    // A removal that had to pass this entry by left the cache above its limit: it may go now.
    std::lock_guard lock(m_mutex);
    if (m_space.known() && m_space.used() > m_space.limit())
        evict();
}

HttpCacheBudget::Pin& HttpCacheBudget::Pin::operator=(Pin&& other) noexcept
{
    if (this != &other) {
        release();
        m_budget = std::move(other.m_budget);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void HttpCacheBudget::Pin::release()
{
    if (std::shared_ptr<HttpCacheBudget> budget = std::move(m_budget))
        budget->unpin(m_path);
    m_budget.reset();
}

void HttpCacheBudget::touch(const std::string& path)
{
    // Times of now; a sidecar that is not there (an entry of another kind) is left alone.
    ::utimensat(AT_FDCWD, HttpCache::sidecarPath(path).c_str(), nullptr, 0);
}

} // namespace ostrel
