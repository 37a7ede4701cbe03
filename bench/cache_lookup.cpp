// The disk cache's freshness decision for a cached URL, with 10,000 entries on
// disk, against the same work done bare: a stat() of the body file plus reading
// its "#header" sidecar whole (what any freshness decision has to touch); a
// bare stat() alone and the resource locator's memoised answer for a URL it has
// resolved before are shown beside them. Lookups walk the entries round robin so
// no single file stays hot. Prints microseconds per lookup and the ratios to the
// bare stat() plus sidecar read.

#include "runtime/core/FileUtils.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpCacheName.h"
#include "runtime/web/loader/ResourceLocator.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The work is sized by this count, but the heading printed by main spells out "10,000" as text, so
// the two have to be changed together.
constexpr int kEntries = 10000;

// One cached URL with its paths worked out ahead of time, so the timed lookups spend nothing on
// naming files. path is the body file and sidecar the header file stored for it.
struct Entry {
    std::string url;
    std::string path;
    std::string sidecar;
};

// The temporary cache tree and the entries written into it. root ends in a slash because file
// names are appended to it directly.
struct Store {
    std::string root;
    std::vector<Entry> entries;
};

Store& store()
{
    // The function-local static runs this builder once, on the first call. main makes that call
    // before running the benchmarks, so writing the files is not part of a measured loop.
    static Store instance = [] {
        Store made;
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-bench-cache-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        made.root = std::string(pattern) + "/";
        ostrel::HttpCache cache;
        for (int i = 0; i < kEntries; ++i) {
            Entry entry;
            // The number after "image" is unique, so no two entries share a URL, while i % 100
            // spreads them over 100 directories: entry 250 is res/50/image250.png?v=3.
            entry.url = "http://host:8080/game/res/" + std::to_string(i % 100) + "/image" + std::to_string(i)
                + ".png?v=3";
            entry.path = made.root + ostrel::cacheFileName(ostrel::Url(entry.url)).name;
            // The parent directories are created for each entry because fopen creates a file but
            // not the directories above it.
            std::filesystem::create_directories(std::filesystem::path(entry.path).parent_path());
            std::FILE* body = std::fopen(entry.path.c_str(), "wb");
            if (!body)
                std::abort();
            // The text is 14 bytes long, matching the Content-Length header saved below.
            std::fputs("PNG body bytes", body);
            std::fclose(body);
            ostrel::HttpResponseHeader headers;
            headers.add("Content-Type", "image/png");
            headers.add("Content-Length", "14");
            headers.add("Date", "Tue, 14 Nov 2023 22:13:20 GMT");
            headers.add("Last-Modified", "Mon, 13 Nov 2023 10:00:00 GMT");
            headers.add("ETag", "\"5f3c-60a1b2c3d4e5f\"");
            headers.add("Cache-Control", "public, max-age=31536000");
            headers.add("Server", "nginx");
            if (!cache.saveHeaders(entry.path, entry.url, headers, 200))
                std::abort();
            entry.sidecar = ostrel::HttpCache::sidecarPath(entry.path);
            made.entries.push_back(std::move(entry));
        }
        return made;
    }();
    return instance;
}

struct Figures {
    double freshnessMicros = 0;
    double statMicros = 0;
    double statAndSidecarMicros = 0;
    double memoMicros = 0;
};
// Google Benchmark may call a function several times while it looks for an iteration count. Each
// call overwrites its figure, so main prints the value of the last run.
Figures g_figures;

// Runs lookup over the entries in order and returns the mean wall time in microseconds. For
// example, 0.02 seconds over 10,000 iterations gives 0.02 * 1e6 / 10,000 = 2.
template<typename Lookup>
double timeLookups(benchmark::State& state, Lookup lookup)
{
    // Fetched before the clock starts, so the call to store() is not counted.
    const std::vector<Entry>& entries = store().entries;
    std::size_t next = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lookup(entries[next]);
        // Wrapping with a comparison avoids a division in the measured loop. After entry 9,999 the
        // index returns to 0.
        if (++next == entries.size())
            next = 0;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds * 1e6 / double(state.iterations());
}

void BM_FreshnessLookup(benchmark::State& state)
{
    ostrel::HttpCache cache;
    g_figures.freshnessMicros = timeLookups(state, [&cache](const Entry& entry) {
        ostrel::HttpCache::Freshness freshness = cache.freshness(entry.path, entry.url);
        // A stale answer would measure a different path through the cache, so it stops the program
        // instead of entering the mean.
        if (!freshness.fresh)
            std::abort();
        benchmark::DoNotOptimize(freshness);
    });
}

void BM_BareStat(benchmark::State& state)
{
    g_figures.statMicros = timeLookups(state, [](const Entry& entry) {
        struct stat info;
        // A failed stat() could return sooner than a successful one, so a missing file aborts and
        // is not timed as a lookup.
        if (stat(entry.path.c_str(), &info) != 0)
            std::abort();
        benchmark::DoNotOptimize(info);
    });
}

void BM_BareStatAndSidecar(benchmark::State& state)
{
    g_figures.statAndSidecarMicros = timeLookups(state, [](const Entry& entry) {
        struct stat info;
        if (stat(entry.path.c_str(), &info) != 0)
            std::abort();
        char bytes[4096];
        int file = open(entry.sidecar.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0)
            std::abort();
        // One read of at most 4096 bytes stands for the sidecar read. Zero bytes is treated like
        // an error below, since an empty sidecar would mean the comparison did no real work.
        ssize_t got = read(file, bytes, sizeof bytes);
        close(file);
        if (got <= 0)
            std::abort();
        benchmark::DoNotOptimize(info);
        benchmark::DoNotOptimize(bytes);
    });
}

void BM_MemoisedResolve(benchmark::State& state)
{
    ostrel::ResourceLocator locator(0);
    locator.setGameUrl("http://host:8080/game/index.html");
    ostrel::ResolvedResource resource;
    // This untimed pass resolves every stored URL once, so the timed calls are all repeats. It
    // also checks that each one is found as cached, which ties this figure to the same files as
    // the others.
    for (const Entry& entry : store().entries) {
        locator.resolve(entry.url, &resource);
        if (resource.state != ostrel::ResourceState::Cached)
            std::abort();
    }
    g_figures.memoMicros = timeLookups(state, [&](const Entry& entry) {
        locator.resolve(entry.url, &resource);
        benchmark::DoNotOptimize(resource);
    });
}

} // namespace

// UseRealTime makes the library pace and report by wall clock, as timeLookups does, so time spent
// waiting for the disk counts.
BENCHMARK(BM_FreshnessLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareStat)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareStatAndSidecar)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemoisedResolve)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Checked before store() is first called, so a mistyped option ends the program without
    // leaving a temporary tree behind.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The work directory is set before the benchmarks run because the resource locator is given
    // URLs and no file paths.
    ostrel::FileUtils::setWorkDirectory(store().root);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The common divisor of the ratio column, which is why its own row prints 1.0.
    double bare = g_figures.statAndSidecarMicros;
    std::printf("\n%-36s %12s %14s\n", "10,000 cached entries", "us/lookup", "x bare");
    std::printf("%-36s %12.3f %14.2f\n", "HttpCache freshness (sidecar)", g_figures.freshnessMicros,
                g_figures.freshnessMicros / bare);
    std::printf("%-36s %12.3f %14.2f\n", "bare stat() + sidecar read", bare, 1.0);
    std::printf("%-36s %12.3f %14.2f\n", "bare stat() of the body file alone", g_figures.statMicros,
                g_figures.statMicros / bare);
    std::printf("%-36s %12.3f %14.2f\n", "ResourceLocator memoised resolve", g_figures.memoMicros,
                g_figures.memoMicros / bare);
    // The tree is deleted only after the last benchmark, since they all share it. An abort leaves
    // it on disk.
    std::filesystem::remove_all(store().root);
    return 0;
}
