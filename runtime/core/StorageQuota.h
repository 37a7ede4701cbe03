#pragma once

// The quota of a mini-game's own files: everything under user://, that is the
// user, cache and tmp areas of the game file system together. A write that
// would take them past the limit is refused before it touches the disk.
//
// The total is measured by walking the areas once and then kept up to date by
// the writes that ask here; whatever changes the areas without asking (a
// removal, a rename over a file) only makes the next write
// measure again. Process-wide; any thread.

#include <cstdint>
#include <string>

namespace ostrel {

class StorageQuota {
public:
    // What mini-game platforms give a game.
    static constexpr std::uint64_t kDefaultLimit = 200ull << 20;

    // 0 restores the default.
    static void setLimit(std::uint64_t bytes);
    static std::uint64_t limit();

    // A write that leaves the file at `diskPath` holding `size` bytes (whatever it held
    // before): true when the areas then stay within the limit, and the total counts the write
    // from now on. A path outside the areas is not counted and always passes.
    static bool reserve(const std::string& diskPath, std::uint64_t size);
    // The same for `size` more bytes at the end of the file.
    static bool reserveAppend(const std::string& diskPath, std::uint64_t size);
    // A finished file at `fromPath` (a download's temporary body, wherever it lies) about to be
    // renamed over `toPath`: true when the areas then stay within the limit, counted as above.
    // The areas are measured afresh, since the temporary file grew without asking.
    static bool reserveRename(const std::string& fromPath, const std::string& toPath);
    // The areas changed in a way not counted here: the next write measures them again.
    static void forget();

    // The total as the quota sees it now (measured when it is not known).
    static std::uint64_t used();
};

} // namespace ostrel
