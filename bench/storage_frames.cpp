// What saving every frame costs a game: frames of 20 localStorage setItem of 100-character values
// each, through the default back end (WebStorage with the storage identification's own store)
// and the frame's end that follows them, against the same 20 writes a frame as bare SQLite
// statements, each its own transaction on a write-ahead-log file with synchronous=NORMAL and
// SQLite's own automatic checkpoints: the least that keeps every returned write through a kill.
// Frames come at 60 a second, as a game's do, so what a store leaves for later has the rest of
// the frame to happen in. The files live in the temporary directory, on disk, as a player's
// home does. Prints the mean
// and the worst time a frame spent on its saves, for both, and their ratio; also the largest
// log the store left beside its file. Run by hand: build-release/bench/bench_storage_frames.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchFiles.h"
#include "bench/BenchSaves.h"
#include "runtime/web/storage/LocalStorage.h"
#include "runtime/web/storage/WebStorage.h"

namespace {

using namespace ostrel;
namespace fs = std::filesystem;

constexpr int kSavesPerFrame = 20;
constexpr std::size_t kValueChars = 100;
// A game's keys: a few hundred, written over and over.
constexpr int kKeys = 400;
constexpr int kFrames = 600;
constexpr std::chrono::microseconds kFrameTime {16667};

struct Frames {
    double totalSeconds = 0;
    double worstSeconds = 0;
    long long frames = 0;
};
std::map<std::string, Frames> g_frames;
std::uintmax_t g_largestLog = 0;

const fs::path& home()
{
    static const fs::path path = freshBenchDirectory("storage-frames", BenchMedium::Disk);
    return path;
}

const std::vector<std::string>& keys()
{
    static const std::vector<std::string> made = numberedKeys("save", kKeys);
    return made;
}

std::string valueFor(long long frame, int i)
{
    return markedValue(kValueChars, frame, i);
}

template<typename Body>
void measure(benchmark::State& state, const char* name, Body body)
{
    Frames& frames = g_frames[name];
    auto frameStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The rest of the last frame: the game waits for the display.
        frameStart += kFrameTime;
        std::this_thread::sleep_until(frameStart);
        auto start = std::chrono::steady_clock::now();
        if (!body(frames.frames)) {
            state.SkipWithError("a write failed");
            return;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames.totalSeconds += seconds;
        frames.worstSeconds = std::max(frames.worstSeconds, seconds);
        ++frames.frames;
    }
    state.SetItemsProcessed(state.iterations() * kSavesPerFrame);
}

void BM_LocalStorageFrame(benchmark::State& state)
{
    static bool started = [] {
        startGameStorage(home(), "bench.frames");
        return true;
    }();
    (void)started;
    std::string log = LocalStorage::pathForSuite("bench.frames") + "-wal";
    measure(state, "localStorage", [&log](long long frame) {
        for (int i = 0; i < kSavesPerFrame; ++i) {
            int key = int((frame * kSavesPerFrame + i) % kKeys);
            if (WebStorage::setItem(keys()[key], valueFor(frame, i)) != WebStorage::SetResult::Stored)
                return false;
        }
        // The frame's end.
        WebStorage::flush();
        std::error_code error;
        std::uintmax_t size = fs::file_size(log, error);
        if (!error)
            g_largestLog = std::max(g_largestLog, size);
        return true;
    });
}

void BM_BareSqliteFrame(benchmark::State& state)
{
    static BareSaves bare(home() / "bare.sqlite");
    measure(state, "bare SQLite", [](long long frame) {
        for (int i = 0; i < kSavesPerFrame; ++i) {
            int key = int((frame * kSavesPerFrame + i) % kKeys);
            if (!bare.put(keys()[key], valueFor(frame, i)))
                return false;
        }
        return true;
    });
}

BENCHMARK(BM_LocalStorageFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();
BENCHMARK(BM_BareSqliteFrame)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("%d setItem of %zu characters a frame, over %d keys, files in %s\n", kSavesPerFrame, kValueChars, kKeys,
                home().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto mean = [](const Frames& f) { return f.frames ? f.totalSeconds / double(f.frames) * 1000 : 0.0; };
    const Frames& ours = g_frames["localStorage"];
    const Frames& bare = g_frames["bare SQLite"];
    std::printf("\n%-48s %8.3f ms a frame, worst %7.3f ms (%lld frames)\n", "20 setItem + frame end (localStorage)",
                mean(ours), ours.worstSeconds * 1000, ours.frames);
    std::printf("%-48s %8.3f ms a frame, worst %7.3f ms (%lld frames)\n", "20 bare SQLite writes (WAL, NORMAL)",
                mean(bare), bare.worstSeconds * 1000, bare.frames);
    std::printf("%-48s %8.3f\n", "ratio (mean)", mean(bare) > 0 ? mean(ours) / mean(bare) : 0.0);
    std::printf("%-48s %8.1f KiB\n", "largest log beside the store", double(g_largestLog) / 1024);

    WebStorage::release();
    std::error_code ec;
    fs::remove_all(home(), ec);
    return 0;
}
