// What a game's save costs: 1,000 localStorage setItem calls of 4 KB values through the
// default back end (WebStorage with the storage identification's own store), then the flush
// that ends the frame, against the same 1,000 writes as bare SQLite statements, each its own
// transaction on a write-ahead-log file with synchronous=NORMAL: the least that makes every
// write survive the process being killed once it returned. The files live in the temporary
// directory, on disk, as a player's home does. Prints the time per 1,000 writes of each and
// their ratio. Run by hand: build-release/bench/bench_local_storage.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchSaves.h"
#include "runtime/web/storage/WebStorage.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

constexpr int kWrites = 1000;
constexpr std::size_t kValueBytes = 4096;

std::map<std::string, double> g_seconds;

const fs::path& home()
{
    static const fs::path path = freshBenchDirectory("local-storage", BenchMedium::Disk);
    return path;
}

const std::vector<std::string>& keys()
{
    static const std::vector<std::string> made = numberedKeys("save", kWrites);
    return made;
}

// A 4 KB value that differs from round to round, so every write changes the store.
std::string valueFor(int round, int i)
{
    return markedValue(kValueBytes, round, i);
}

template<typename Body>
void measure(benchmark::State& state, const char* name, Body body)
{
    double seconds = 0;
    int round = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!body(round++)) {
            state.SkipWithError("a write failed");
            return;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
    g_seconds[name] = seconds / double(state.iterations());
}

void BM_LocalStorageSetItem4K(benchmark::State& state)
{
    static bool started = [] {
        startGameStorage(home(), "bench.game");
        return true;
    }();
    (void)started;
    measure(state, "localStorage", [](int round) {
        for (int i = 0; i < kWrites; ++i)
            WebStorage::setItem(keys()[i], valueFor(round, i));
        // The frame's end, where a batching store writes what it kept.
        WebStorage::flush();
        return true;
    });
}

void BM_BareSqliteWrite4K(benchmark::State& state)
{
    static BareSaves bare(home() / "bare.sqlite");
    measure(state, "bare SQLite", [](int round) {
        for (int i = 0; i < kWrites; ++i) {
            if (!bare.put(keys()[i], valueFor(round, i)))
                return false;
        }
        return true;
    });
}

BENCHMARK(BM_LocalStorageSetItem4K)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareSqliteWrite4K)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("%d setItem of %zu-byte values per round, files in %s\n", kWrites, kValueBytes, home().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double ours = g_seconds["localStorage"], bare = g_seconds["bare SQLite"];
    std::printf("\n%-44s %10.2f ms\n", "1,000 setItem + frame end (localStorage)", ours * 1000);
    std::printf("%-44s %10.2f ms\n", "1,000 bare SQLite writes (WAL, NORMAL)", bare * 1000);
    std::printf("%-44s %10.3f\n", "ratio", bare > 0 ? ours / bare : 0.0);

    WebStorage::release();
    std::error_code ec;
    fs::remove_all(home(), ec);
    return 0;
}
