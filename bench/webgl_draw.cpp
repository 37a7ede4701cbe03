// A frame of 1,000 small draws made from script through the WebGL class (useProgram,
// bindBuffer, vertexAttribPointer, uniform4f, drawArrays per draw) against the same GL
// calls made bare from C++ on the same GL context. Both sides draw the same triangle
// into the same 64 x 64 framebuffer and end the frame with glFinish. Prints ns per draw
// for both and the ratio (script / bare).
//
// The script side runs as the runtime runs it: a script engine with the WebGL classes
// installed through its registry, then the tree's own WebGL start-up module, so the page
// reads its constants (gl.ARRAY_BUFFER, gl.FLOAT, ...) from the prototype as a game does.
// A set-up that would not draw (a refused draw, a failed link) stops the benchmark.

#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLBinding.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"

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

std::unique_ptr<GraphicsLibrary> g_library;
std::unique_ptr<GLContext> g_root;
std::unique_ptr<ImageCache> g_cache;
ObjectRef<WebGLRenderingContext> g_gl;
std::unique_ptr<ScriptEngine> g_engine;
JSGlobalContextRef g_script = nullptr;
JSObjectRef g_frame = nullptr;
smalldraws::BareDraws g_bare;
std::map<std::string, double> g_nsPerDraw;

// Runs the WebGL start-up module with the module loader reduced to what it asks of it.
constexpr const char* kModulePrelude = R"(
function hasModule() { return false; }
function define(name, factory) {
    factory({exports: {}}, {}, function (which) { return which === "native" ? ostrel_native : globalThis; });
}
)";

// The page's side: two programs and two buffers used in turn, as a game switching materials.
// Game code keeps its context and objects in its own scope (a module or closure), not as
// globals, whose lookups on the engine's global object would be measured instead.
constexpr const char* kScript = R"((function (gl) {
var programs = [], buffers = [], colors = [];
for (var n = 0; n < 2; ++n) {
    var program = gl.createProgram();
    [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]].forEach(function (pair) {
        var shader = gl.createShader(pair[0]); gl.shaderSource(shader, pair[1]); gl.compileShader(shader);
        gl.attachShader(program, shader);
    });
    gl.bindAttribLocation(program, 0, "p");
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS))
        throw new Error("link failed");
    programs.push(program);
    colors.push(gl.getUniformLocation(program, "color"));
    var buffer = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, 0, 1]), gl.STATIC_DRAW);
    buffers.push(buffer);
}
gl.enableVertexAttribArray(0);
function frame() {
    for (var i = 0; i < 1000; ++i) {
        var k = i & 1;
        gl.useProgram(programs[k]);
        gl.bindBuffer(gl.ARRAY_BUFFER, buffers[k]);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        gl.uniform4f(colors[k], i / 1000, 0.5, 0.25, 1);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
    }
}
return frame;
})(gl);
)";

void setGlobal(const char* name, JSValueRef value)
{
    smalldraws::setGlobal(g_script, name, value);
}

bool evaluate(const std::string& script, JSValueRef* result = nullptr)
{
    return smalldraws::evaluate(g_script, script, result);
}

JSValueRef text(const char* value)
{
    return smalldraws::scriptText(g_script, value);
}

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
    g_gl = WebGLRenderingContext::create(nullptr, 0, WebGLEnvironment {g_root.get(), g_cache.get(), false});

    g_engine = std::make_unique<ScriptEngine>(nullptr);
    g_engine->registry().addClassInstaller("WebGL", installWebGLClasses);
    g_engine->init();
    g_script = g_engine->globalContext();
    std::ifstream moduleFile(OSTREL_SOURCE_DIR "/resources/scripts/webgl.js");
    std::stringstream module;
    module << moduleFile.rdbuf();
    if (!moduleFile || !evaluate(kModulePrelude) || !evaluate(module.str())) {
        std::fprintf(stderr, "the WebGL start-up module failed\n");
        return false;
    }
    setGlobal("gl", toScriptValue(g_script, g_gl.get()));
    setGlobal("vertexSource", text(kVertex));
    setGlobal("fragmentSource", text(kFragment));
    JSValueRef frame = nullptr;
    if (!evaluate(kScript, &frame) || !JSValueIsObject(g_script, frame)) {
        std::fprintf(stderr, "the page script failed\n");
        return false;
    }
    g_frame = JSValueToObject(g_script, frame, nullptr);
    JSValueProtect(g_script, g_frame);

    g_bare.make();
    glFinish();

    // One script frame must reach GL with every draw: a refused draw costs a log line, not a draw.
    std::int32_t before = GlStateShadow::drawCallCount();
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(g_script, g_frame, nullptr, 0, nullptr, &exception);
    std::int32_t made = GlStateShadow::drawCallCount() - before;
    if (exception || made != kDraws) {
        std::fprintf(stderr, "a script frame made %d draws of %d\n", made, kDraws);
        return false;
    }
    return true;
}

template<typename Frame>
void timed(benchmark::State& state, const char* name, Frame frame)
{
    smalldraws::timePerDraw(state, g_nsPerDraw, name, frame);
}

void BM_Frame_Script(benchmark::State& state)
{
    timed(state, "script", [] { JSObjectCallAsFunction(g_script, g_frame, nullptr, 0, nullptr, nullptr); });
}

void BM_Frame_Bare(benchmark::State& state)
{
    g_root->makeCurrent();
    glEnableVertexAttribArray(0);
    timed(state, "bare", [] { g_bare.frame(); });
}

BENCHMARK(BM_Frame_Script)->Iterations(200);
BENCHMARK(BM_Frame_Bare)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    double script = g_nsPerDraw["script"];
    double bare = g_nsPerDraw["bare"];
    std::printf("\nns per draw: script %.1f, bare %.1f, ratio %.3f (target <= 1.5)\n", script, bare,
                bare > 0 ? script / bare : 0.0);

    JSValueUnprotect(g_script, g_frame);
    g_gl.reset();
    g_engine.reset();
    g_cache.reset();
    g_root.reset();
    g_library.reset();
    return 0;
}
