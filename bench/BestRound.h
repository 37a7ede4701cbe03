#pragma once

// The timing the GL benchmarks share: run a round of GL work per benchmark iteration,
// finish GL so the round's cost is all counted, and keep the fastest round, the one least
// disturbed by the rest of the machine.

#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

template<typename Round>
double bestRoundNanoseconds(benchmark::State& state, Round round)
{
    double best = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        round();
        glFinish();
        double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? ns : std::min(best, ns);
    }
    return best;
}
