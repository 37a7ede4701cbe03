#pragma once

// Keeps the HTTP disk cache within a size. Counts what the cache's entries take on disk
// (allocated blocks of each body and its sidecar; transfers under way are not counted) and, once a stored entry takes
// the total past the limit, removes the entries used longest ago until a quarter of the limit is free again, so the
// next removal waits for that much new data. An entry's last use is its sidecar's modification time: set when the entry
// is stored and again whenever it answers a load (freshness reads the sidecar's text, never its time).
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
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class HttpCacheBudget {
public:
    // What the cache may take when no setting says otherwise.
    static constexpr std::uint64_t kDefaultLimit = 256ull << 20;

    // The directories the cache keeps entries in (each ending in '/'), asked at every walk: the
    // work directory they lie in may be set after the budget is made. None: nothing to walk.
    using Roots = std::function<std::vector<std::string>()>;

    // limit 0: kDefaultLimit.
    HttpCacheBudget(Roots roots, std::uint64_t limit);

    std::uint64_t limit() const { return m_space.limit(); }
    // The body file at path and its sidecar were just written.
    void stored(const std::string& path);
    // The entry at path answered a load: it is now the most recently used.
    static void touch(const std::string& path);
    // What the entries take on disk now, measured afresh.
    std::uint64_t measure();

    // Counts every removal of any budget, so a holder of answers that name cache files (the
    // resource locator's memo) knows when to forget them.
    static std::uint64_t evictions() { return s_evictions.load(std::memory_order_relaxed); }

private:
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
    static std::atomic<std::uint64_t> s_evictions;
};

} // namespace ostrel
