// A frame of 1,000 small draws (useProgram, bindBuffer, vertexAttribPointer,
// uniform4f, drawArrays per draw) made from script three ways on one WebGL
// context: queued by the batch encoder and run by the GL batch at the frame's
// flush, called one by one through the WebGL class, and as the same GL calls
// made bare from C++ on the same GL context. Every frame ends with glFinish.
// Prints ns per draw for each and the ratios batched / bare and batched /
// unbatched.

#include "runtime/graphics/batch/GLBatch.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBinding.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/BoundObject.h"

#include "bench/SmallDraws.h"

#include <benchmark/benchmark.h>

#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace ostrel;

using smalldraws::kDraws;
using smalldraws::kFragment;
using smalldraws::kVertex;

// These globals depend on one another from top to bottom: the root context uses the library's
// services, the cache uses the root, and the WebGL object uses both. setUp creates them in this
// order and main resets them in reverse.
std::unique_ptr<GraphicsLibrary> g_library;
std::unique_ptr<GLContext> g_root;
std::unique_ptr<ImageCache> g_cache;
ObjectRef<WebGLRenderingContext> g_gl;
JSGlobalContextRef g_script = nullptr;
// Held from C++, where the collector does not see them in a global, so frameFunction protects them
// and main unprotects them.
JSObjectRef g_batchedFrame = nullptr;
JSObjectRef g_unbatchedFrame = nullptr;
smalldraws::BareDraws g_bare;
// Nanoseconds per draw under "batched", "unbatched" and "bare", the keys main reads back.
std::map<std::string, double> g_nsPerDraw;

// The encoder module as the start-up scripts define it, with just enough of their module
// table around it.
std::string encoderSource()
{
    // The script is found relative to this source file's path as compiled: bench/glbatch.cpp
    // becomes bench/../resources/scripts/glBatchEncoder.js. With a relative path, the program must
    // run from the directory that path starts at. A file that cannot be opened yields an empty
    // string, which setUp checks for.
    std::string path = __FILE__;
    path = path.substr(0, path.rfind('/')) + "/../resources/scripts/glBatchEncoder.js";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page's side: two programs and two buffers used in turn, as a game switching materials,
// made once through the plain class and once through the encoder; gl's prototype says which.
constexpr const char* kScript = R"(
var encoder = modules.glBatchEncoder;
var batchedProto = Object.getPrototypeOf(gl);
var plainProto = {};
Object.getOwnPropertyNames(batchedProto).forEach(function (name) {
    var d = Object.getOwnPropertyDescriptor(batchedProto, name);
    if (d && typeof d.value === "function") plainProto[name] = d.value;
});
Object.keys(constants).forEach(function (name) { plainProto[name] = constants[name]; });
encoder.installWebGL(batchedProto);
Object.keys(constants).forEach(function (name) { batchedProto[name] = constants[name]; });
gl.nid = encoder.contextBatchId(gl);

function materials() {
    var programs = [], buffers = [], colors = [];
    for (var n = 0; n < 2; ++n) {
        var program = gl.createProgram();
        [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]].forEach(function (pair) {
            var shader = gl.createShader(pair[0]); gl.shaderSource(shader, pair[1]); gl.compileShader(shader);
            gl.attachShader(program, shader);
        });
        gl.bindAttribLocation(program, 0, "p");
        gl.linkProgram(program);
        programs.push(program);
        colors.push(gl.getUniformLocation(program, "color"));
        var buffer = gl.createBuffer();
        gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, 0, 1]), gl.STATIC_DRAW);
        buffers.push(buffer);
    }
    gl.enableVertexAttribArray(0);
    return function frame() {
        for (var i = 0; i < 1000; ++i) {
            var k = i & 1;
            gl.useProgram(programs[k]);
            gl.bindBuffer(gl.ARRAY_BUFFER, buffers[k]);
            gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
            gl.uniform4f(colors[k], i / 1000, 0.5, 0.25, 1);
            gl.drawArrays(gl.TRIANGLES, 0, 3);
        }
    };
}
Object.setPrototypeOf(gl, plainProto);
var unbatchedFrame = materials();
Object.setPrototypeOf(gl, batchedProto);
var batchedMaterials = materials();
encoder.flush();
var frames = {
    unbatched: function () { Object.setPrototypeOf(gl, plainProto); unbatchedFrame(); },
    batched: function () { Object.setPrototypeOf(gl, batchedProto); batchedMaterials(); encoder.flush(); }
};
frames;
)";

// Runs ahead of the encoder text and supplies the define() it registers through. The factory gets
// the module, its exports and a lookup function that knows only "native" and "global" and answers
// undefined for other names. The constants are kept apart because kScript copies them onto both
// prototypes.
constexpr const char* kModules = R"(
var modules = {};
var native = ostrel_native;
native.nativeGLBatch = true;
var constants = { VERTEX_SHADER: 0x8B31, FRAGMENT_SHADER: 0x8B30, ARRAY_BUFFER: 0x8892, STATIC_DRAW: 0x88E4,
                  FLOAT: 0x1406, TRIANGLES: 4 };
function define(name, factory) {
    var module = { exports: {} };
    factory(module, module.exports, function (what) {
        return what === "native" ? native : what === "global" ? { console: { error: function () {} } } : undefined;
    });
    modules[name] = module.exports;
}
)";

void setGlobal(const char* name, JSValueRef value)
{
    smalldraws::setGlobal(g_script, name, value);
}

JSValueRef text(const char* value)
{
    return smalldraws::scriptText(g_script, value);
}

// Returns the value of the script's last expression, or nullptr after printing the exception; a
// message longer than the 512-byte buffer is cut short. The value is not protected from the
// collector, so the caller should use it at once.
JSValueRef evaluate(const std::string& script)
{
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    JSValueRef exception = nullptr;
    JSValueRef result = JSEvaluateScript(g_script, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    if (exception) {
        JSStringRef message = JSValueToStringCopy(g_script, exception, nullptr);
        char buffer[512];
        JSStringGetUTF8CString(message, buffer, sizeof buffer);
        JSStringRelease(message);
        std::fprintf(stderr, "the page script failed: %s\n", buffer);
        return nullptr;
    }
    return result;
}

// The property must exist and be a function. The result carries one protection that the caller has
// to balance with JSValueUnprotect before the script context is released.
JSObjectRef frameFunction(JSObjectRef frames, const char* name)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(g_script, frames, key, nullptr);
    JSStringRelease(key);
    JSObjectRef function = JSValueToObject(g_script, value, nullptr);
    JSValueProtect(g_script, function);
    return function;
}

// Builds both sides on one GL context: first the context and its WebGL object, then the script
// with its two frame functions, and last the bare draws' own objects. Any false return makes main
// exit before a benchmark runs.
bool setUp()
{
    g_library = std::make_unique<GraphicsLibrary>();
    g_root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, g_library->glServices());
    if (!g_root->eaglContext()) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    smalldraws::attachColourBuffer(*g_root);

    g_cache = std::make_unique<ImageCache>(g_root.get());
    // The environment is handed raw pointers to the root context and the cache, so both have to
    // outlive g_gl.
    g_gl = WebGLRenderingContext::create(nullptr, 0, WebGLEnvironment {g_root.get(), g_cache.get(), false});

    g_script = JSGlobalContextCreate(nullptr);
    JSObjectRef native = JSObjectMake(g_script, nullptr, nullptr);
    // The classes are installed on the native object before any script runs, because kModules
    // reads ostrel_native and kScript reads gl's prototype as soon as they are evaluated.
    installWebGLClasses(g_script, native);
    installGLBatchClasses(g_script, native);
    setGlobal("ostrel_native", native);
    setGlobal("gl", toScriptValue(g_script, g_gl.get()));
    setGlobal("vertexSource", text(kVertex));
    setGlobal("fragmentSource", text(kFragment));
    std::string encoder = encoderSource();
    if (encoder.empty()) {
        std::fprintf(stderr, "cannot read the encoder script\n");
        return false;
    }
    // The three texts are one script and their order matters: kModules defines define(), the
    // encoder registers itself with it, and kScript picks the module up. kScript copies the plain
    // methods off gl's prototype before installWebGL changes that prototype; copied later, the
    // unbatched frame would call the encoder's methods as well. Its last expression, frames, is
    // the value returned here.
    JSValueRef frames = evaluate(std::string(kModules) + encoder + kScript);
    if (!frames || !JSValueIsObject(g_script, frames))
        return false;
    JSObjectRef object = JSValueToObject(g_script, frames, nullptr);
    g_batchedFrame = frameFunction(object, "batched");
    g_unbatchedFrame = frameFunction(object, "unbatched");

    // g_bare makes its objects in whichever context is current, so the root is selected again
    // after the script work. The finish keeps set-up work out of the first measured frame.
    g_root->makeCurrent();
    g_bare.make();
    glFinish();
    return true;
}

// Passes the shared result map along, so the three benchmarks differ only in the name and the
// frame they hand over.
template<typename Frame>
void timed(benchmark::State& state, const char* name, Frame frame)
{
    smalldraws::timePerDraw(state, g_nsPerDraw, name, frame);
}

// The script function selects the batched prototype, queues its 1,000 draws and then calls
// encoder.flush(), so the measured time covers both encoding the commands and running them.
void BM_Frame_Batched(benchmark::State& state)
{
    timed(state, "batched", [] { JSObjectCallAsFunction(g_script, g_batchedFrame, nullptr, 0, nullptr, nullptr); });
}

// Switches gl back to the plain prototype on each call, so the benchmarks can run in any order.
// That switch happens once per frame on both script sides, spread over 1,000 draws.
void BM_Frame_Unbatched(benchmark::State& state)
{
    timed(state, "unbatched", [] { JSObjectCallAsFunction(g_script, g_unbatchedFrame, nullptr, 0, nullptr, nullptr); });
}

void BM_Frame_Bare(benchmark::State& state)
{
    // The script frames share this context, so the current context and attribute 0 are set again
    // here, before timing starts, rather than assumed.
    g_root->makeCurrent();
    glEnableVertexAttribArray(0);
    timed(state, "bare", [] { g_bare.frame(); });
}

// All three run the same fixed number of iterations, so none gets more samples than another.
BENCHMARK(BM_Frame_Batched)->Iterations(40);
BENCHMARK(BM_Frame_Unbatched)->Iterations(40);
BENCHMARK(BM_Frame_Bare)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark that was filtered out reads as 0 here, and the guards below then print its ratio
    // as 0. As an example, 600 ns batched against 400 ns bare prints 1.500, just at the target.
    double batched = g_nsPerDraw["batched"];
    double unbatched = g_nsPerDraw["unbatched"];
    double bare = g_nsPerDraw["bare"];
    std::printf("\nns per draw: batched %.1f, unbatched %.1f, bare %.1f\n", batched, unbatched, bare);
    std::printf("ratio batched / bare %.3f (target <= 1.5), batched / unbatched %.3f (target < 1)\n",
                bare > 0 ? batched / bare : 0.0, unbatched > 0 ? batched / unbatched : 0.0);

    // Unprotecting needs a live script context, so it comes before the release. The bindings are
    // let go while that context still exists, and only then do the WebGL object, the cache, the
    // root context and the library go, each before what it was built on.
    JSValueUnprotect(g_script, g_batchedFrame);
    JSValueUnprotect(g_script, g_unbatchedFrame);
    releaseAllScriptBindings();
    JSGlobalContextRelease(g_script);
    g_gl.reset();
    g_cache.reset();
    g_root.reset();
    g_library.reset();
    return 0;
}
