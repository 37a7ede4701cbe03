#pragma once

// One budget of stored bytes, shared by every store the page can fill: the game's own files,
// the HTTP disk cache, localStorage and indexedDB. The budget knows its limit and the total
// it counts; the total is measured once (a walk of the store's folders, or whatever the store
// says it holds), then kept by the writes that ask here, and measured again after forget().
// Any thread.
//
// walkFolderFiles is the one walk of folders they use: every regular file under the roots,
// links counted as themselves and never followed.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct stat;

namespace ostrel {

void walkFolderFiles(const std::vector<std::string>& roots,
                     const std::function<void(const char* path, const struct stat& info)>& visit);
// What the regular files under the roots hold: their sizes, or with `allocated` the blocks
// they take on disk.
std::uint64_t folderBytes(const std::vector<std::string>& roots, bool allocated = false);
// The size of a regular file (0 for anything else or nothing), or the blocks it takes.
std::uint64_t fileBytes(const std::string& path, bool allocated = false);

class SpaceBudget {
public:
    using Measure = std::function<std::uint64_t()>;

    SpaceBudget(Measure measure, std::uint64_t limit);

    void setLimit(std::uint64_t limit);
    std::uint64_t limit() const;

    // The total as counted now, measured when it is not known.
    std::uint64_t used();
    // Whether the total is known without measuring.
    bool known() const;
    // `before` bytes of the total become `after`: true, and counted, when the total stays
    // within the limit. A change that does not grow the total always passes, so a store
    // above its limit (filled under a larger one) can still shrink.
    bool reserve(std::uint64_t before, std::uint64_t after);
    // The same change, already made: counted whatever the limit.
    void account(std::uint64_t before, std::uint64_t after);
    // What a single item may grow to when `before` bytes of the total are its own.
    std::uint64_t room(std::uint64_t before);
    // Measures afresh and keeps the result.
    std::uint64_t remeasure();
    // The total, measured by the caller.
    void set(std::uint64_t total);
    // The store changed in a way not counted here: the next use measures again.
    void forget();

private:
    // Caller holds the mutex.
    std::uint64_t usedLocked();

    Measure m_measure;
    std::uint64_t m_limit;
    mutable std::mutex m_mutex;
    std::optional<std::uint64_t> m_used;
};

} // namespace ostrel
