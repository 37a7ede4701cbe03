#pragma once

// The scratch files of the storage benchmarks: a directory of this process's own, made empty
// at first use, and the numbered key names they write.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

enum class BenchMedium {
    // The temporary directory, on disk as a player's home is: the figures include the disk.
    Disk,
    // /dev/shm when it exists, so the figures are the layers' own cost rather than the disk's.
    Memory,
};

// "ostrel-bench-NAME-PID" in the medium's place, emptied if a run before left it.
inline std::filesystem::path freshBenchDirectory(std::string_view name, BenchMedium medium)
{
    namespace fs = std::filesystem;
    fs::path base = medium == BenchMedium::Memory && fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                                                  : fs::temp_directory_path();
    fs::path dir = base / ("ostrel-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// PREFIX0 to PREFIX(count - 1).
inline std::vector<std::string> numberedKeys(std::string_view prefix, int count)
{
    std::vector<std::string> list;
    list.reserve(std::size_t(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        list.push_back(std::string(prefix) + std::to_string(i));
    return list;
}
