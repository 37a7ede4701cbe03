// The display command decoder against a memcpy of the same bytes: per round,
// position, rotation and alpha of 10,000 nodes plus text properties of every
// tenth, as the engine script writes them each frame. Rounds alternate two
// buffers so every setter really changes its node.

#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/SceneTables.h"
#include "tests/nr/decode/CommandWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace ostrel::nr;

namespace {

// Command buffers for a flat scene are built up front, and only applying or copying them is timed.
// Each benchmark creates its own scene, since the commands address nodes by the ids that scene
// handed out. Both go through timeRounds(), which keeps the fastest round in a global, and main
// turns the two bests into rates and a ratio.
constexpr int kNodes = 10000;

// Member order matters: the tables come first because the list, the root and the nodes are
// constructed with them, and they are destroyed last.
struct Scene {
    SceneTables tables;
    DisplayList list {tables};
    DisplayObjectContainer root {tables};
    std::vector<std::unique_ptr<DisplayObjectContainer>> nodes;

    Scene()
    {
        root.onAddedToStage();
        for (int i = 0; i < kNodes; ++i) {
            nodes.push_back(std::make_unique<DisplayObjectContainer>(tables));
            root.addChildAt(*nodes.back(), -1);
        }
    }
};

// The phase shifts every float written: for node 3, phase 1 gives 4, 5, 10 and 0.125, and phase 2
// gives 5, 7, 20 and 0.25. The buffer suits only the scene whose ids it holds.
std::vector<std::uint8_t> frameBuffer(const Scene& scene, float phase)
{
    test::CommandWriter w;
    for (int i = 0; i < kNodes; ++i) {
        std::int32_t id = scene.nodes[static_cast<std::size_t>(i)]->id();
        w.i(101).i(id).f(phase + i).i(102).i(id).f(phase * 2 + i);
        w.i(103).i(id).f(phase * 10).i(108).i(id).f(phase / 8);
        if (i % 10 == 0) {
            w.i(151).i(id).i(1).i(0).f(12 + phase);
            w.i(151).i(id).i(6).i(10).s("score: 123456789 pts");
        }
    }
    return w.bytes();
}

// Zero stands for no round yet, so the first value is taken as it is. Keeping the minimum leaves
// out rounds slowed by other activity.
struct Best {
    double ns = 0;
    void take(double value) { ns = ns == 0 ? value : std::min(ns, value); }
};

Best g_decode;
Best g_copy;
std::size_t g_bytes = 0;

template<typename Work>
void timeRounds(benchmark::State& state, Best& best, Work work)
{
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        work();
        best.take(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_DecodeFrame(benchmark::State& state)
{
    Scene scene;
    const std::vector<std::uint8_t> buffers[2] = {frameBuffer(scene, 1), frameBuffer(scene, 2)};
    g_bytes = buffers[0].size();
    int round = 0;
    timeRounds(state, g_decode, [&] {
        // The lowest bit of the counter picks buffers 0, 1, 0, 1 and so on.
        const auto& bytes = buffers[round++ & 1];
        scene.list.applyCommandBuffer(bytes.data(), bytes.size());
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_bytes));
}

void BM_MemcpyFrame(benchmark::State& state)
{
    Scene scene;
    const std::vector<std::uint8_t> source = frameBuffer(scene, 1);
    std::vector<std::uint8_t> target(source.size());
    timeRounds(state, g_copy, [&] {
        std::memcpy(target.data(), source.data(), source.size());
        // Together these two keep the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Skipped when a filter left out either benchmark. As an example, 1 MB decoded in 2,000,000 ns
    // is 500 MB/s; copied in 50,000 ns it is 20,000 MB/s, a ratio of 40.
    if (g_decode.ns > 0 && g_copy.ns > 0) {
        double mb = static_cast<double>(g_bytes) / 1e6;
        std::printf("best round: decode %.1f MB/s, memcpy %.1f MB/s, ratio %.1fx (target at most 40x)\n",
                    mb / (g_decode.ns / 1e9), mb / (g_copy.ns / 1e9), g_decode.ns / g_copy.ns);
    }
    return 0;
}
