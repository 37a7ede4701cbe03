// One call of an ostrel_native function from script against a bare
// JavaScriptCore C-API callback that converts the same arguments, for four
// argument shapes: none, two numbers, a string, a typed array. Each case runs
// a script loop of calls; the cost of the empty loop is taken off. Prints ns
// per call for both sides and the ratio (ostrel_native / bare), in CPU time of the whole
// process (the engine's compiler and collector threads included).
//
// The bare callbacks are what a hand-written callback at its best does: numbers are read
// straight from the value's bits, as the binding reads them, not through the engine's
// conversion call, which takes the engine's lock for every argument.

#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/TypedArrayArg.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/script/ValueEncoding.h"

#include <JavaScriptCore/JavaScript.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <time.h>

namespace {

using namespace ostrel;

constexpr int kCalls = 200000;

std::unique_ptr<ScriptEngine> g_engine;
JSGlobalContextRef g_context = nullptr;
std::map<std::string, double> g_nsPerCall;

// Where the native sides put what they received, so no conversion is optimised away.
volatile double g_sinkNumber = 0;
volatile std::size_t g_sinkLength = 0;

JSValueRef bareNoArgument(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
{
    return JSValueMakeNumber(ctx, 0);
}

// A number from the engine's value encoding, measured when the engine started; anything
// that is not a number goes through the engine's conversion.
double bareNumber(JSContextRef ctx, JSValueRef value)
{
    std::uint64_t bits = jsValueBits(value);
    if (jsFastValues && jsBitsAreNumber(bits))
        return jsBitsToDouble(bits);
    return JSValueToNumber(ctx, value, nullptr);
}

JSValueRef bareTwoNumbers(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                          JSValueRef*)
{
    double a = count > 0 ? bareNumber(ctx, arguments[0]) : 0;
    double b = count > 1 ? bareNumber(ctx, arguments[1]) : 0;
    g_sinkNumber = static_cast<float>(a) + static_cast<float>(b);
    return JSValueMakeUndefined(ctx);
}

JSValueRef bareString(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                      JSValueRef*)
{
    std::string text = "undefined";
    if (count > 0) {
        JSStringRef string = JSValueToStringCopy(ctx, arguments[0], nullptr);
        std::size_t capacity = JSStringGetMaximumUTF8CStringSize(string);
        text.resize(capacity);
        std::size_t written = JSStringGetUTF8CString(string, text.data(), capacity);
        text.resize(written ? written - 1 : 0);
        JSStringRelease(string);
    }
    g_sinkLength = text.size();
    return JSValueMakeUndefined(ctx);
}

JSValueRef bareTypedArray(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                          JSValueRef*)
{
    std::size_t length = 0;
    if (count > 0 && JSValueGetTypedArrayType(ctx, arguments[0], nullptr) != kJSTypedArrayTypeNone) {
        auto* array = const_cast<JSObjectRef>(arguments[0]);
        void* bytes = JSObjectGetTypedArrayBytesPtr(ctx, array, nullptr);
        length = bytes ? JSObjectGetTypedArrayByteLength(ctx, array, nullptr) : 0;
    }
    g_sinkLength = length;
    return JSValueMakeUndefined(ctx);
}

double processCpuNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

void evaluate(const std::string& script)
{
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSEvaluateScript(g_context, source, nullptr, nullptr, 0, &exception);
    JSStringRelease(source);
    if (exception)
        std::fprintf(stderr, "bench script failed: %s\n", script.c_str());
}

void setUp()
{
    g_engine = std::make_unique<ScriptEngine>(nullptr);
    // Two functions registered as a library registers them: converted arguments, a sink body.
    g_engine->registry().addFunction("nrResize", [](const NativeArgs& a) {
        g_sinkNumber = a.f32(0) + a.f32(1);
        return a.makeUndefined();
    });
    g_engine->registry().addFunction("nrUpdate", [](const NativeArgs& a) {
        TypedArrayArg bytes(a.ctx(), a.at(0));
        g_sinkLength = bytes.empty() ? 0 : bytes.byteLength();
        return a.makeUndefined();
    });
    g_engine->init();
    g_context = g_engine->globalContext();

    JSObjectRef bare = JSObjectMake(g_context, nullptr, nullptr);
    struct {
        const char* name;
        JSObjectCallAsFunctionCallback callback;
    } functions[] = {
        {"noArgument", bareNoArgument},
        {"twoNumbers", bareTwoNumbers},
        {"string", bareString},
        {"typedArray", bareTypedArray},
    };
    for (auto& f : functions) {
        JSStringRef name = JSStringCreateWithUTF8CString(f.name);
        JSObjectSetProperty(g_context, bare, name, JSObjectMakeFunctionWithCallback(g_context, name, f.callback),
                            kJSPropertyAttributeNone, nullptr);
        JSStringRelease(name);
    }
    JSStringRef bareName = JSStringCreateWithUTF8CString("bare");
    JSObjectSetProperty(g_context, JSContextGetGlobalObject(g_context), bareName, bare, kJSPropertyAttributeNone,
                        nullptr);
    JSStringRelease(bareName);
    evaluate("var text = 'a short string argument'; var bytes = new Uint8Array(256); var N = " + std::to_string(kCalls)
             + ";");
}

// A loop of kCalls calls of `call` inside a function, so the loop and the arguments are locals
// (o is the object whose function is called); the case records its best ns per call.
void runLoop(benchmark::State& state, const std::string& key, const std::string& call)
{
    std::string script = "(function () { var o = "
        + std::string(key.find("bare") != std::string::npos ? "bare" : "ostrel_native")
        + ", t = text, a = bytes, n = N, s = 0; for (var i = 0; i < n; ++i) " + call + "; return s; })();";
    evaluate(script); // warm up the engine's tiers
    double best = 1e300;
    for (auto _ : state) {
        double start = processCpuNanoseconds();
        evaluate(script);
        double ns = processCpuNanoseconds() - start;
        best = std::min(best, ns / kCalls);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    g_nsPerCall[key] = best;
}

void BM_EmptyLoop(benchmark::State& state)
{
    runLoop(state, "empty", "s += i");
}
void BM_NoArgument_Ostrel(benchmark::State& state)
{
    runLoop(state, "none/ostrel", "o.performanceNow()");
}
void BM_NoArgument_Bare(benchmark::State& state)
{
    runLoop(state, "none/bare", "o.noArgument()");
}
void BM_TwoNumbers_Ostrel(benchmark::State& state)
{
    runLoop(state, "numbers/ostrel", "o.nrResize(i, 2.5)");
}
void BM_TwoNumbers_Bare(benchmark::State& state)
{
    runLoop(state, "numbers/bare", "o.twoNumbers(i, 2.5)");
}
void BM_String_Ostrel(benchmark::State& state)
{
    runLoop(state, "string/ostrel", "o.loglevel(t)");
}
void BM_String_Bare(benchmark::State& state)
{
    runLoop(state, "string/bare", "o.string(t)");
}
void BM_TypedArray_Ostrel(benchmark::State& state)
{
    runLoop(state, "typed array/ostrel", "o.nrUpdate(a)");
}
void BM_TypedArray_Bare(benchmark::State& state)
{
    runLoop(state, "typed array/bare", "o.typedArray(a)");
}

BENCHMARK(BM_EmptyLoop)->Iterations(20);
BENCHMARK(BM_NoArgument_Ostrel)->Iterations(20);
BENCHMARK(BM_NoArgument_Bare)->Iterations(20);
BENCHMARK(BM_TwoNumbers_Ostrel)->Iterations(20);
BENCHMARK(BM_TwoNumbers_Bare)->Iterations(20);
BENCHMARK(BM_String_Ostrel)->Iterations(20);
BENCHMARK(BM_String_Bare)->Iterations(20);
BENCHMARK(BM_TypedArray_Ostrel)->Iterations(20);
BENCHMARK(BM_TypedArray_Bare)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    setUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double empty = g_nsPerCall["empty"];
    std::printf("\nempty loop: %.2f ns per iteration (taken off below)\n", empty);
    std::printf("%-14s %14s %10s %8s\n", "arguments", "ostrel_native", "bare", "ratio");
    for (const char* shape : {"none", "numbers", "string", "typed array"}) {
        double ours = g_nsPerCall[std::string(shape) + "/ostrel"] - empty;
        double bare = g_nsPerCall[std::string(shape) + "/bare"] - empty;
        std::printf("%-14s %14.2f %10.2f %8.3f\n", shape, ours, bare, bare > 0 ? ours / bare : 0.0);
    }
    g_engine->release();
    return 0;
}
