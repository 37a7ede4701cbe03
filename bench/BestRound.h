#pragma once

// The timing the GL benchmarks share: run a round of GL work per benchmark iteration,
// finish GL so the round's cost is all counted, and keep the fastest round, the one least
// disturbed by the rest of the machine.

#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <time.h>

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

inline double processCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The same in CPU time of the whole process: what the GL driver's own threads (a software
// rasteriser's) spend on the round counts with what the calling thread spends.
template<typename Round>
double bestRoundProcessCpuNanoseconds(benchmark::State& state, Round round)
{
    double best = 0;
    for (auto _ : state) {
        double start = processCpuNanoseconds();
        round();
        glFinish();
        double ns = processCpuNanoseconds() - start;
        best = best == 0 ? ns : std::min(best, ns);
    }
    return best;
}
