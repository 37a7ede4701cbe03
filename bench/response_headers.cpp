// Handling one response's headers the way the network does (each line parsed
// into the list, the JSON for the page, the sidecar written, then updated by a
// 304 that repeats every name) for 1,000 and 16,000 headers. The cost per
// header should not grow with their count: the ratio printed is the time per
// header at 16,000 over the time per header at 1,000.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpResponseHeader.h"

using namespace ostrel;

namespace {

double s_perHeader[2] = {0, 0};

std::vector<std::string> headerLines(int count)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        lines.push_back("X-Header-" + std::to_string(i) + ": value " + std::to_string(i) + "\r\n");
    return lines;
}

void BM_ResponseHeaders(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::string> lines = headerLines(count);
    char pattern[] = "/tmp/ostrel-bench-headers-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string body = std::string(pattern) + "/body";
    std::FILE* file = std::fopen(body.c_str(), "wb");
    if (file)
        std::fclose(file);
    HttpCache cache;
    const std::string url = "http://127.0.0.1/game/a.js";
    for (auto _ : state) {
        HttpResponseHeader headers;
        for (const std::string& line : lines)
            headers.addLine(line);
        std::string json = headers.toJson();
        benchmark::DoNotOptimize(json);
        if (!cache.saveHeaders(body, url, headers, 200) || !cache.saveHeaders(body, url, headers, 304))
            state.SkipWithError("sidecar not written");
        benchmark::DoNotOptimize(cache.freshness(body, url));
    }
    std::filesystem::remove_all(pattern);
    state.counters["headers"] = count;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            double perHeader = run.GetAdjustedRealTime() / run.counters.at("headers");
            s_perHeader[run.counters.at("headers") > 1000 ? 1 : 0] = perHeader;
        }
    }
};

} // namespace

// Enough runs of the larger case that one cold run does not decide its figure.
BENCHMARK(BM_ResponseHeaders)->Arg(1000)->Arg(16000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (s_perHeader[0] > 0 && s_perHeader[1] > 0)
        std::printf("ratio (time per header at 16,000 / at 1,000): %.3f (linear handling keeps it near 1)\n",
                    s_perHeader[1] / s_perHeader[0]);
    return 0;
}
