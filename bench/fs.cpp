// 200 synchronous fs.writeFileBin + fs.readFile (as an ArrayBuffer) of 1 MB
// from script, against the same 200 writes and reads of 1 MB done bare with
// fopen/fwrite/fclose and fopen/fread/fclose in the same process, on the
// same directory; also the writes alone and the reads alone. The files live
// on /dev/shm when it exists, so the figures are the layers' own cost rather
// than the disk's. Prints the best ms per round of 200 for both sides and the
// ratios (fs / bare).
//
// The bare read frees its block at once, so its next read lands in memory
// already faulted in; script keeps each ArrayBuffer until the collector
// frees it, so fs reads mostly land in fresh pages. On a loaded virtual
// machine that difference is most of the gap, and it varies run to run.

#include "bench/BenchFiles.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/web/WebLibrary.h"
#include "runtime/web/fs/FsObject.h"

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostrel;
namespace stdfs = std::filesystem;

constexpr int kRounds = 200;
constexpr std::size_t kBytes = 1 << 20;

std::map<std::string, double> g_msPerRound;
std::unique_ptr<NativeContext> g_context;
std::unique_ptr<WebLibrary> g_library;
std::unique_ptr<ScriptEngine> g_engine;
stdfs::path g_directory;

const stdfs::path& workDirectory()
{
    static const stdfs::path path = freshBenchDirectory("fs", BenchMedium::Memory);
    return path;
}

bool evaluate(const std::string& script)
{
    JSGlobalContextRef ctx = g_engine->globalContext();
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(ctx, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (exception) {
        std::fprintf(stderr, "bench script failed: %s\n", script.c_str());
        return false;
    }
    return JSValueToBoolean(ctx, result);
}

void setUp()
{
    FileUtils::setWorkDirectory(workDirectory().string());
    FileSystem::init();
    g_context = std::make_unique<NativeContext>();
    g_library = std::make_unique<WebLibrary>(*g_context);
    g_engine = std::make_unique<ScriptEngine>(nullptr);
    g_library->registerScript(g_engine->registry());
    g_engine->init();
    evaluate("var fs = ostrel_native.fs; var N = " + std::to_string(kRounds)
             + ";"
               "var data = new Uint8Array("
             + std::to_string(kBytes)
             + ");"
               "for (var i = 0; i < data.length; ++i) data[i] = i & 255;"
               "var read = 0, failed = 0;"
               "var cb = { onSuccess: function (b) { if (b) read += b.byteLength; },"
               "           onError: function () { ++failed; } };");
}

void tearDown()
{
    g_engine.reset();
    g_library.reset();
    g_context.reset();
    FileSystem::resetForTesting();
    FileUtils::reset();
    stdfs::remove_all(workDirectory());
}

template<typename Body>
void measure(benchmark::State& state, const char* key, Body body)
{
    body(); // warm up the page cache and the engine's tiers
    double best = 1e300;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!body()) {
            state.SkipWithError("an operation failed");
            return;
        }
        best = std::min(best,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(state.iterations() * kRounds * 2 * static_cast<std::int64_t>(kBytes));
    g_msPerRound[key] = best;
}

void BM_Fs(benchmark::State& state)
{
    measure(state, "fs", [] {
        return evaluate("(function () { read = 0; failed = 0;"
                        "  for (var i = 0; i < N; ++i) {"
                        "    fs.writeFileBin('user://user/bench.bin', data, cb, false);"
                        "    fs.readFile('user://user/bench.bin', cb, 1, false);"
                        "  }"
                        "  return failed == 0 && read == N * data.length; })()");
    });
}

void BM_FsWriteOnly(benchmark::State& state)
{
    measure(state, "fs write", [] {
        return evaluate("(function () { failed = 0;"
                        "  for (var i = 0; i < N; ++i) fs.writeFileBin('user://user/bench.bin', data, cb, false);"
                        "  return failed == 0; })()");
    });
}

void BM_FsReadOnly(benchmark::State& state)
{
    measure(state, "fs read", [] {
        return evaluate("(function () { read = 0; failed = 0;"
                        "  for (var i = 0; i < N; ++i) fs.readFile('user://user/bench.bin', cb, 1, false);"
                        "  return failed == 0 && read == N * data.length; })()");
    });
}

// One bare round: the writes and reads of the same files as fs does them, each read into a
// new block that is freed at once.
bool bareRound(const std::string& path, const std::vector<unsigned char>& data, bool write, bool read)
{
    std::size_t got = 0;
    for (int i = 0; i < kRounds; ++i) {
        if (write) {
            std::FILE* out = std::fopen(path.c_str(), "wb");
            if (!out || std::fwrite(data.data(), 1, kBytes, out) != kBytes)
                return false;
            std::fclose(out);
        }
        if (read) {
            std::FILE* in = std::fopen(path.c_str(), "rb");
            if (!in)
                return false;
            auto* block = static_cast<unsigned char*>(std::malloc(kBytes));
            got += std::fread(block, 1, kBytes, in);
            std::fclose(in);
            benchmark::DoNotOptimize(block[kBytes - 1]);
            std::free(block);
        }
    }
    return !read || got == kRounds * kBytes;
}

const std::vector<unsigned char>& bareData()
{
    static const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> bytes(kBytes);
        for (std::size_t i = 0; i < kBytes; ++i)
            bytes[i] = static_cast<unsigned char>(i & 255);
        return bytes;
    }();
    return data;
}

std::string barePath()
{
    return (workDirectory() / "user" / "bare.bin").string();
}

void BM_Bare(benchmark::State& state)
{
    measure(state, "bare", [] { return bareRound(barePath(), bareData(), true, true); });
}

void BM_BareWriteOnly(benchmark::State& state)
{
    measure(state, "bare write", [] { return bareRound(barePath(), bareData(), true, false); });
}

void BM_BareReadOnly(benchmark::State& state)
{
    measure(state, "bare read", [] { return bareRound(barePath(), bareData(), false, true); });
}

BENCHMARK(BM_FsWriteOnly)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWriteOnly)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FsReadOnly)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReadOnly)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fs)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%d x 1 MB, best round (ms):\n", kRounds);
    for (const char* part : {"write", "read", ""}) {
        std::string fsKey = *part ? std::string("fs ") + part : "fs";
        std::string bareKey = *part ? std::string("bare ") + part : "bare";
        if (!g_msPerRound.count(fsKey) || !g_msPerRound.count(bareKey))
            continue;
        double fs = g_msPerRound[fsKey];
        double bare = g_msPerRound[bareKey];
        std::printf("  %-13s fs %8.2f  bare %8.2f  ratio %5.2f\n", *part ? part : "write + read", fs, bare, fs / bare);
    }
    tearDown();
    return 0;
}
