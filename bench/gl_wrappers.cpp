// The recording GL wrappers against the bare GL calls they wrap, on one headless GL
// context: bindTexture (two textures in turn), vertexAttribPointer (two layouts in
// turn) and drawArrays (one small triangle into a 16 x 16 framebuffer). Each case runs
// a loop of calls; the draw loops flush every 256 draws on both sides alike. Prints ns
// per call for both sides and the ratio (wrapper / bare).

#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"

#include "bench/BestRound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace ostrel;

// An even count, so the loops that pick by i & 1 use both textures or both layouts 50,000 times
// per round.
constexpr int kCalls = 100000;
// At one flush per 256 draws, a round of 20,000 flushes 78 times and leaves 32 draws after the
// last flush.
constexpr int kDraws = 20000;

// The context is built from this library's glServices(), so the library is created first and
// released last.
std::unique_ptr<GraphicsLibrary> g_library;
std::unique_ptr<GLContext> g_context;
GLuint g_textures[2] = {};
GLuint g_buffer = 0;
GLuint g_program = 0;
GLuint g_framebuffer = 0;
GLuint g_renderbuffer = 0;
// Keys are the call name plus "/wrapper" or "/bare"; main builds the same strings to pair the two
// sides, so a renamed key must change in both places.
std::map<std::string, double> g_nsPerCall;

// The source is a single null-terminated string, which is why no length array is passed. A GL
// context must be current.
GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Leaves the buffer, framebuffer, program and attribute 0 set up on the context for the benchmark
// loops, which bind none of these themselves. Returns false if the context could not be made,
// before any GL call here.
bool setUp()
{
    g_library = std::make_unique<GraphicsLibrary>();
    g_context = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, g_library->glServices());
    if (!g_context->eaglContext()) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    glGenTextures(2, g_textures);
    glGenBuffers(1, &g_buffer);
    // Three vertices of two floats, 24 bytes in all. The triangle covers half of clip space, so
    // about 128 of the 256 pixels are filled per draw.
    const GLfloat triangle[] = {-1, -1, 1, -1, 0, 1};
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, g_buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof triangle, triangle, GL_STATIC_DRAW);

    g_framebuffer = GlStateShadow::genFramebuffer();
    g_renderbuffer = GlStateShadow::genRenderbuffer();
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, g_framebuffer);
    GlStateShadow::bindRenderbuffer(GL_RENDERBUFFER, g_renderbuffer);
    // Storage goes to the renderbuffer bound at this moment, so the bind above has to come first.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA4, 16, 16);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_renderbuffer);
    GlStateShadow::viewport(0, 0, 16, 16);

    g_program = glCreateProgram();
    glAttachShader(g_program,
                   compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0, 1); }"));
    glAttachShader(g_program, compile(GL_FRAGMENT_SHADER, "void main() { gl_FragColor = vec4(1.0); }"));
    // An attribute location takes effect only at the next link, so this must precede
    // glLinkProgram; the pointer calls rely on p being at index 0.
    glBindAttribLocation(g_program, 0, "p");
    glLinkProgram(g_program);
    GlStateShadow::useProgram(g_program);
    // The pointer refers to the buffer bound to GL_ARRAY_BUFFER now, so nullptr means offset 0 in
    // g_buffer, not client memory. Stride 0 means tightly packed, here 8 bytes.
    GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GlStateShadow::enableVertexAttribArray(0);
    // Waits for the set-up work, so that it is not still running during the first timed round.
    glFinish();
    return true;
}

// Takes the best round's time and divides it by the calls in a round: a best of 500,000 ns over
// 100,000 calls is stored as 5 ns. The loop must therefore make exactly the number of calls passed
// in.
template<typename Loop>
void timed(benchmark::State& state, const char* name, int calls, Loop loop)
{
    double best = bestRoundNanoseconds(state, loop);
    state.SetItemsProcessed(state.iterations() * calls);
    g_nsPerCall[name] = best / calls;
}

// The index runs 0, 1, 0, 1, so each bind names another texture than the one before. A round ends
// on texture 1 and the next starts on 0, so this holds across rounds too.
void BM_BindTexture_Wrapper(benchmark::State& state)
{
    timed(state, "bindTexture/wrapper", kCalls, [] {
        for (int i = 0; i < kCalls; ++i)
            GlStateShadow::bindTexture(GL_TEXTURE_2D, g_textures[i & 1]);
    });
}
void BM_BindTexture_Bare(benchmark::State& state)
{
    timed(state, "bindTexture/bare", kCalls, [] {
        for (int i = 0; i < kCalls; ++i)
            glBindTexture(GL_TEXTURE_2D, g_textures[i & 1]);
    });
}

// The stride alternates between 0 and 8. For two floats both describe the same packed layout, so
// the argument changes from call to call while the attribute stays valid for the triangle buffer.
void BM_VertexAttribPointer_Wrapper(benchmark::State& state)
{
    timed(state, "vertexAttribPointer/wrapper", kCalls, [] {
        for (int i = 0; i < kCalls; ++i)
            GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, (i & 1) * 8, nullptr);
    });
}
void BM_VertexAttribPointer_Bare(benchmark::State& state)
{
    timed(state, "vertexAttribPointer/bare", kCalls, [] {
        for (int i = 0; i < kCalls; ++i)
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, (i & 1) * 8, nullptr);
    });
}

void BM_DrawArrays_Wrapper(benchmark::State& state)
{
    // The pointer loops end on an odd i and so leave stride 8. Setting stride 0 here, outside the
    // timed loop, gives both draw cases the same starting layout whichever benchmarks ran before.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    timed(state, "drawArrays/wrapper", kDraws, [] {
        for (int i = 0; i < kDraws; ++i) {
            GlStateShadow::drawArrays(GL_TRIANGLES, 0, 3);
            // True at i = 255, 511, 767 and so on, after each full group of 256 draws.
            if ((i & 255) == 255)
                glFlush();
        }
    });
}
void BM_DrawArrays_Bare(benchmark::State& state)
{
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    timed(state, "drawArrays/bare", kDraws, [] {
        for (int i = 0; i < kDraws; ++i) {
            glDrawArrays(GL_TRIANGLES, 0, 3);
            if ((i & 255) == 255)
                glFlush();
        }
    });
}

// The iteration counts are fixed, and equal within each pair, so both sides take their best from
// the same number of rounds.
BENCHMARK(BM_BindTexture_Wrapper)->Iterations(30);
BENCHMARK(BM_BindTexture_Bare)->Iterations(30);
BENCHMARK(BM_VertexAttribPointer_Wrapper)->Iterations(30);
BENCHMARK(BM_VertexAttribPointer_Bare)->Iterations(30);
BENCHMARK(BM_DrawArrays_Wrapper)->Iterations(10);
BENCHMARK(BM_DrawArrays_Bare)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-22s %12s %10s %8s\n", "call", "wrapper ns", "bare ns", "ratio");
    for (const char* call : {"bindTexture", "vertexAttribPointer", "drawArrays"}) {
        // A benchmark left out by a command-line filter has no entry; operator[] then gives 0, and
        // the test on bare below prints a ratio of 0 instead of dividing by zero.
        double ours = g_nsPerCall[std::string(call) + "/wrapper"];
        double bare = g_nsPerCall[std::string(call) + "/bare"];
        std::printf("%-22s %12.2f %10.2f %8.3f\n", call, ours, bare, bare > 0 ? ours / bare : 0.0);
    }
    std::printf("draw calls counted: %d\n", GlStateShadow::drawCallCount());

    // The GL names belong to this context, so it has to be current for the deletes and must still
    // exist until they are done.
    g_context->makeCurrent();
    glDeleteTextures(2, g_textures);
    GlStateShadow::deleteBuffer(g_buffer);
    GlStateShadow::deleteFramebuffer(g_framebuffer);
    GlStateShadow::deleteRenderbuffer(g_renderbuffer);
    glDeleteProgram(g_program);
    g_context.reset();
    g_library.reset();
    return 0;
}
