// What a game's save costs: 1,000 localStorage setItem calls of 4 KB values through the
// default back end (WebStorage with the storage identification's own store), then the flush
// that ends the frame, against the same 1,000 writes as bare SQLite statements, each its own
// transaction on a write-ahead-log file with synchronous=NORMAL: the least that makes every
// write survive the process being killed once it returned. The files live in the temporary
// directory, on disk, as a player's home does. Prints the time per 1,000 writes of each and
// their ratio. Run by hand: build-release/bench/bench_local_storage.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchFiles.h"
#include "platform/app/Container.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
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
    std::string value(kValueBytes, 'a' + char((round + i) % 26));
    std::string mark = std::to_string(round) + ":" + std::to_string(i);
    value.replace(0, mark.size(), mark);
    return value;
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
        platform::Container::setRootForTesting((home() / "player").string());
        setOptionValue("wx.identification", "bench.game");
        WebStorage::init("", 1, RuntimeOptions::read());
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

struct Bare {
    sqlite3* db = nullptr;
    sqlite3_stmt* write = nullptr;

    Bare()
    {
        sqlite3_open((home() / "bare.sqlite").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE IF NOT EXISTS data(key TEXT PRIMARY KEY, value TEXT);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO data VALUES(?, ?)", -1, &write, nullptr);
    }
    ~Bare()
    {
        sqlite3_finalize(write);
        sqlite3_close(db);
    }
};

void BM_BareSqliteWrite4K(benchmark::State& state)
{
    static Bare bare;
    measure(state, "bare SQLite", [](int round) {
        for (int i = 0; i < kWrites; ++i) {
            std::string value = valueFor(round, i);
            sqlite3_bind_text(bare.write, 1, keys()[i].data(), int(keys()[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(bare.write, 2, value.data(), int(value.size()), SQLITE_STATIC);
            int result = sqlite3_step(bare.write);
            sqlite3_reset(bare.write);
            if (result != SQLITE_DONE)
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
