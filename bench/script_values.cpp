// Value conversions between script and native code, through Variant and the
// measured value encoding, against the same conversions through the bare
// JavaScriptCore public API. Prints ns per value for each pair and the ratio
// (toolkit / bare; below 1 means the toolkit is faster).

#include "runtime/script/InternedNames.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/Variant.h"
#include "runtime/script/VariantConversions.h"

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

// The scripts in setUp spell this count out as 4096, so the two must change together: setUp reads
// elements back up to kValues, and an index past the end of a script array yields undefined.
constexpr int kValues = 4096;

JSGlobalContextRef g_context = nullptr;
// The collector does not look inside a vector's heap storage. The strings and typed arrays survive
// the collections in measure because setUp leaves the arrays that hold them in the globals s and
// a.
std::vector<JSValueRef> g_numbers;
std::vector<JSValueRef> g_strings;
std::vector<JSValueRef> g_arrays;
std::vector<double> g_doubles;
float g_floats[256];
// Keyed by the name given to measure. main looks up each pair by adding ": Variant" or ": bare" to
// a conversion's name, so the spelling must agree in both places.
std::map<std::string, double> g_nsPerValue;

// No exception slot is passed, so a script that throws gives back a null value. The result is not
// protected here; a caller that keeps it must leave it reachable from script.
JSValueRef evaluate(const char* script)
{
    JSStringRef source = JSStringCreateWithUTF8CString(script);
    JSValueRef value = JSEvaluateScript(g_context, source, nullptr, nullptr, 0, nullptr);
    JSStringRelease(source);
    return value;
}

// Builds the inputs once, before a benchmark runs, so that the read bodies spend their time
// converting and not creating values. Interned names and typed-array support come first, ahead of
// the first Variant conversion.
void setUp()
{
    g_context = JSGlobalContextCreate(nullptr);
    internPropertyNames();
    installTypedArraySupport(g_context);
    for (int i = 0; i < kValues; ++i) {
        // Half integers, half doubles: both encodings.
        double d = i % 2 ? i * 0.37 : i;
        g_doubles.push_back(d);
        g_numbers.push_back(JSValueMakeNumber(g_context, d));
    }
    JSValueRef strings = evaluate("globalThis.s = Array.from({length: 4096}, (_, i) => 'value number ' + i); s");
    // Lengths cycle from 64 to 71 elements: index 9 gets 65 floats, or 260 bytes.
    JSValueRef arrays = evaluate(
        "globalThis.a = Array.from({length: 4096}, (_, i) => new Float32Array(64 + (i % 8))); a");
    for (int i = 0; i < kValues; ++i) {
        g_strings.push_back(JSObjectGetPropertyAtIndex(g_context, const_cast<JSObjectRef>(strings), i, nullptr));
        g_arrays.push_back(JSObjectGetPropertyAtIndex(g_context, const_cast<JSObjectRef>(arrays), i, nullptr));
    }
}

// One stopwatch spans the whole benchmark loop, and its time is divided by kValues per pass: 10
// passes in 4,096,000 ns give 100 ns per value. Google Benchmark may call a benchmark several
// times while it settles on an iteration count; each call overwrites the entry, so main prints the
// figure of the last one.
template<typename Body>
void measure(benchmark::State& state, const char* name, Body body)
{
    // Each side starts from a collected heap, so neither pays for the
    // other's garbage.
    JSGarbageCollect(g_context);
    std::int64_t values = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        values += kValues;
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(values);
    g_nsPerValue[name] = ns / double(values);
}

void BM_NumberRead_Variant(benchmark::State& state)
{
    measure(state, "number read: Variant", [] {
        double sum = 0;
        for (JSValueRef v : g_numbers)
            sum += jsValueToVariant(g_context, v).asNumber();
        benchmark::DoNotOptimize(sum);
    });
}

void BM_NumberRead_Bare(benchmark::State& state)
{
    measure(state, "number read: bare", [] {
        double sum = 0;
        // The type is tested first because JSValueToNumber would also coerce a string or an
        // object, where a reader of unknown values wants only real numbers.
        for (JSValueRef v : g_numbers) {
            if (JSValueGetType(g_context, v) == kJSTypeNumber)
                sum += JSValueToNumber(g_context, v, nullptr);
        }
        benchmark::DoNotOptimize(sum);
    });
}

void BM_NumberWrite_Variant(benchmark::State& state)
{
    measure(state, "number write: Variant", [] {
        for (double d : g_doubles)
            benchmark::DoNotOptimize(variantToJSValue(g_context, Variant::fromNumber(d)));
    });
}

void BM_NumberWrite_Bare(benchmark::State& state)
{
    measure(state, "number write: bare", [] {
        for (double d : g_doubles)
            benchmark::DoNotOptimize(JSValueMakeNumber(g_context, d));
    });
}

void BM_StringRead_Variant(benchmark::State& state)
{
    measure(state, "string read: Variant", [] {
        std::size_t total = 0;
        for (JSValueRef v : g_strings)
            total += jsValueToVariant(g_context, v).count();
        benchmark::DoNotOptimize(total);
    });
}

void BM_StringRead_Bare(benchmark::State& state)
{
    measure(state, "string read: bare", [] {
        std::size_t total = 0;
        for (JSValueRef v : g_strings) {
            if (JSValueGetType(g_context, v) != kJSTypeString)
                continue;
            JSStringRef string = JSValueToStringCopy(g_context, v, nullptr);
            // This size is an upper bound with room for the terminator, so the text cannot be cut
            // short. The count returned by the copy includes the terminator: 'value number 0' adds
            // 15.
            std::size_t size = JSStringGetMaximumUTF8CStringSize(string);
            char* text = static_cast<char*>(std::malloc(size));
            total += JSStringGetUTF8CString(string, text, size);
            std::free(text);
            JSStringRelease(string);
        }
        benchmark::DoNotOptimize(total);
    });
}

void BM_StringWrite_Variant(benchmark::State& state)
{
    measure(state, "string write: Variant", [] {
        for (int i = 0; i < kValues; ++i)
            benchmark::DoNotOptimize(variantToJSValue(g_context, Variant::fromCString("value number 1234")));
    });
}

void BM_StringWrite_Bare(benchmark::State& state)
{
    measure(state, "string write: bare", [] {
        for (int i = 0; i < kValues; ++i) {
            JSStringRef string = JSStringCreateWithUTF8CString("value number 1234");
            benchmark::DoNotOptimize(JSValueMakeString(g_context, string));
            JSStringRelease(string);
        }
    });
}

void BM_TypedArrayRead_Variant(benchmark::State& state)
{
    measure(state, "typed-array read: Variant", [] {
        std::size_t total = 0;
        for (JSValueRef v : g_arrays)
            total += jsValueToVariant(g_context, v).byteLength();
        benchmark::DoNotOptimize(total);
    });
}

void BM_TypedArrayRead_Bare(benchmark::State& state)
{
    measure(state, "typed-array read: bare", [] {
        std::size_t total = 0;
        for (JSValueRef v : g_arrays) {
            if (JSValueGetTypedArrayType(g_context, v, nullptr) != kJSTypedArrayTypeFloat32Array)
                continue;
            auto object = const_cast<JSObjectRef>(v);
            std::size_t length = JSObjectGetTypedArrayByteLength(g_context, object, nullptr);
            std::size_t offset = JSObjectGetTypedArrayByteOffset(g_context, object, nullptr);
            auto* bytes = static_cast<char*>(JSObjectGetTypedArrayBytesPtr(g_context, object, nullptr));
            benchmark::DoNotOptimize(bytes + offset);
            total += length;
        }
        benchmark::DoNotOptimize(total);
    });
}

void BM_TypedArrayWrite_Variant(benchmark::State& state)
{
    measure(state, "typed-array write: Variant", [] {
        for (int i = 0; i < kValues; ++i)
            benchmark::DoNotOptimize(
                variantToJSValue(g_context, Variant::fromBuffer(Variant::Float32Buffer, g_floats, 256)));
        // The collection request sits inside the timed body on both sides, so each pays for it,
        // and garbage is not left to pile up at 4096 arrays of 1024 bytes, 4 MiB, per pass.
        JSGarbageCollect(g_context);
    });
}

// The engine calls this when it is done with an array's bytes; it pairs with the malloc in
// BM_TypedArrayWrite_Bare.
void freeBytes(void* bytes, void*)
{
    std::free(bytes);
}

void BM_TypedArrayWrite_Bare(benchmark::State& state)
{
    measure(state, "typed-array write: bare", [] {
        for (int i = 0; i < kValues; ++i) {
            // The no-copy call hands this very memory to the new array, which later frees it
            // through freeBytes. Each array therefore needs its own malloc block; g_floats is
            // static and must not reach free.
            void* copy = std::malloc(sizeof g_floats);
            std::memcpy(copy, g_floats, sizeof g_floats);
            benchmark::DoNotOptimize(JSObjectMakeTypedArrayWithBytesNoCopy(g_context, kJSTypedArrayTypeFloat32Array,
                                                                           copy, sizeof g_floats, freeBytes, nullptr,
                                                                           nullptr));
        }
        JSGarbageCollect(g_context);
    });
}

BENCHMARK(BM_NumberRead_Variant);
BENCHMARK(BM_NumberRead_Bare);
BENCHMARK(BM_NumberWrite_Variant);
BENCHMARK(BM_NumberWrite_Bare);
BENCHMARK(BM_StringRead_Variant);
BENCHMARK(BM_StringRead_Bare);
BENCHMARK(BM_StringWrite_Variant);
BENCHMARK(BM_StringWrite_Bare);
BENCHMARK(BM_TypedArrayRead_Variant);
BENCHMARK(BM_TypedArrayRead_Bare);
// A fixed 20 passes bounds the memory churn: 81,920 arrays, or 80 MiB of floats, on each side.
BENCHMARK(BM_TypedArrayWrite_Variant)->Iterations(20);
BENCHMARK(BM_TypedArrayWrite_Bare)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\n%-28s %12s %12s %8s\n", "conversion", "Variant ns", "bare ns", "ratio");
    for (const char* name :
         {"number read", "number write", "string read", "string write", "typed-array read", "typed-array write"}) {
        // A benchmark left out by a command-line filter has no entry, so operator[] gives 0, and a
        // zero bare time prints a ratio of 0.000 instead of dividing by it.
        double ours = g_nsPerValue[std::string(name) + ": Variant"];
        double bare = g_nsPerValue[std::string(name) + ": bare"];
        std::printf("%-28s %12.2f %12.2f %8.3f\n", name, ours, bare, bare > 0 ? ours / bare : 0.0);
    }
    std::printf("value path: %s\n", jsFastValues ? "measured encoding" : "public API fallback");
    JSGlobalContextRelease(g_context);
    return 0;
}
