#pragma once

// Keeps the HTTP disk cache within a size. Counts what the cache's entries take on disk
// (allocated blocks of each body and its sidecar; transfers under way are not counted) and, once a stored entry takes
// the total past the limit, removes the entries used longest ago until a quarter of the limit is free again, so the
// next removal waits for that much new data. An entry's last use is its sidecar's modification time: set when the entry
// is stored and again whenever it answers a load (freshness reads the sidecar's text, never its time).
//
// An entry is pinned while an answer that names it has a reader that has not read it yet: a removal passes it
// by, even when that leaves the cache above its limit (entries larger than the quarter, several unread answers at
// once), and the last pin let go of such an entry removes again. A reader that found its file gone would read an
// empty body.
//
// The total is measured by walking the cache once and then grows with each stored entry;
// a replaced entry is counted again, which only brings the next walk forward, and the walk
// puts the total right. Entries of an older layout, and files another process added, are
// found by the walk like any other. Any thread: entries are stored on the network's delegate
// queue.

#include "runtime/core/SpaceBudget.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class HttpCacheBudget : public std::enable_shared_from_this<HttpCacheBudget> {
public:
    // What the cache may take when no setting says otherwise.
    static constexpr std::uint64_t kDefaultLimit = 256ull << 20;

    // The directories the cache keeps entries in (each ending in '/'), asked at every walk: the
    // work directory they lie in may be set after the budget is made. None: nothing to walk.
    using Roots = std::function<std::vector<std::string>()>;

    // Keeps one entry from removal while it lives; empty pins keep nothing. A pin keeps its
    // budget alive, so it may outlive the cache's owner (a reader's job on a worker).
    class Pin {
    public:
        Pin() = default;
        Pin(Pin&& other) noexcept = default;
        Pin& operator=(Pin&& other) noexcept;
        Pin(const Pin&) = delete;
        Pin& operator=(const Pin&) = delete;
        ~Pin() { release(); }

        explicit operator bool() const { return m_budget != nullptr; }
        void release();

    private:
        friend class HttpCacheBudget;
        Pin(std::shared_ptr<HttpCacheBudget> budget, std::string path)
            : m_budget(std::move(budget))
            , m_path(std::move(path))
        {
        }
        std::shared_ptr<HttpCacheBudget> m_budget;
        std::string m_path;
    };

    // limit 0: kDefaultLimit.
    static std::shared_ptr<HttpCacheBudget> create(Roots roots, std::uint64_t limit);

    std::uint64_t limit() const { return m_space.limit(); }
    // The body file at path and its sidecar were just written.
    void stored(const std::string& path);
    // The entry at path answered a load: it is now the most recently used.
    static void touch(const std::string& path);
    // Keeps the entry whose body is at path (a file or not yet) until the pin goes. Any thread.
    Pin pin(const std::string& path);
    bool pinned(const std::string& path) const;
    // What the entries take on disk now, measured afresh.
    std::uint64_t measure();
    // Removes the temporary files under the cache that no running process writes: those a
    // killed or crashed process left half-written. No entry names them and no walk counts
    // them, so nothing else ever would. Their names carry the id of the process that made
    // them; a file of a process still running (this one, another player on the same home)
    // stays. How many went.
    std::size_t removeAbandonedTemporaryFiles();

    // Counts every removal of any budget, so a holder of answers that name cache files (the
    // resource locator's memo) knows when to forget them.
    static std::uint64_t evictions() { return s_evictions.load(std::memory_order_relaxed); }

private:
    HttpCacheBudget(Roots roots, std::uint64_t limit);
    void unpin(const std::string& path);

    struct Entry {
        std::string body;
        std::uint64_t size = 0;
        std::int64_t usedAt = 0;
        std::int64_t usedAtNanoseconds = 0;
    };
    std::vector<Entry> walk(const std::vector<std::string>& roots, std::uint64_t* total) const;
    // Caller holds the mutex.
    void evict();

    Roots m_roots;
    // Held while entries are counted and removed, so one eviction runs at a time.
    std::mutex m_mutex;
    SpaceBudget m_space;
    // Readers still to come per pinned body path. Its own lock: pins are taken on the main
    // thread and must not wait for a walk.
    mutable std::mutex m_pinMutex;
    std::unordered_map<std::string, int> m_pins;
    static std::atomic<std::uint64_t> s_evictions;
};

} // namespace ostrel
