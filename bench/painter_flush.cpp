// One frame of 1,000 rectangles through the vector painter and its GL back end into a
// 2D canvas's render target, against bare GL drawing the same quads on the same GL
// context (one program with a colour uniform, the frame's quads built and streamed into
// one buffer as the painter streams its vertices, one draw per colour change). Two
// frames: every rectangle one colour, and every rectangle its own colour. Prints ms per
// frame for both sides and the ratio (painter / bare). The rectangles lie on whole
// pixels, where the painter, like a browser, draws no antialiased fringe; moved off the
// grid, each would carry a dozen more triangles.

#include "runtime/graphics/canvas/CanvasRenderTarget.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/painter/VectorPainter.h"

#include "bench/BestRound.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

constexpr int kRects = 1000;
constexpr int kWidth = 512;
constexpr int kHeight = 512;

std::unique_ptr<GLContext> g_root;
Shared2dContext* g_shared = nullptr;
std::unique_ptr<CanvasRenderTarget> g_target;
std::unique_ptr<VectorPainter> g_painter;
GLuint g_program = 0;
GLuint g_buffer = 0;
GLint g_colorLocation = -1;
std::map<std::string, double> g_msPerFrame;

struct Rect {
    float x, y, w, h;
};
std::vector<Rect> g_rects;
std::vector<GLfloat> g_bareVertices;

std::uint32_t colorOf(int i, bool varied)
{
    if (!varied)
        return 0x3366CCFFu;
    return (static_cast<std::uint32_t>(i * 37 & 0xFF) << 24) | (static_cast<std::uint32_t>(i * 91 & 0xFF) << 16)
        | (static_cast<std::uint32_t>(i * 13 & 0xFF) << 8) | 0xFFu;
}

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool setUp()
{
    g_root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
    if (!g_root->eaglContext()) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    g_shared = new Shared2dContext(std::make_unique<GLContext>(g_root.get(), GLContext::KindShared2d));
    g_target = std::make_unique<CanvasRenderTarget>(*g_shared, 1);
    g_target->resize(kWidth, kHeight);
    g_target->bind();
    g_painter = VectorPainter::create(7, 0, g_target->framebuffer(), g_target->stencilBuffer());
    if (!g_painter)
        return false;

    for (int i = 0; i < kRects; ++i)
        g_rects.push_back(
            {static_cast<float>(i * 7 % (kWidth - 20)), static_cast<float>(i * 13 % (kHeight - 20)), 16, 12});

    g_program = glCreateProgram();
    glAttachShader(g_program,
                   compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0, 1); }"));
    glAttachShader(g_program,
                   compile(GL_FRAGMENT_SHADER,
                           "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }"));
    glBindAttribLocation(g_program, 0, "p");
    glLinkProgram(g_program);
    g_colorLocation = glGetUniformLocation(g_program, "c");
    glGenBuffers(1, &g_buffer);
    g_bareVertices.reserve(g_rects.size() * 12);
    glFinish();
    return true;
}

template<typename Frame>
void timed(benchmark::State& state, const std::string& name, Frame frame)
{
    g_msPerFrame[name] = bestRoundNanoseconds(state, frame) / 1e6;
}

void painterFrame(bool varied)
{
    g_target->bind();
    g_painter->beginFrame(kWidth, kHeight);
    for (int i = 0; i < kRects; ++i) {
        const Rect& r = g_rects[static_cast<std::size_t>(i)];
        g_painter->setFillColor(colorOf(i, varied));
        g_painter->fillRect(r.x, r.y, r.w, r.h);
    }
    g_painter->endFrame();
}

void bareFrame(bool varied)
{
    g_target->bind();
    GlStateShadow::useProgram(g_program);
    // Two triangles per rectangle in clip space, made and uploaded each frame.
    g_bareVertices.clear();
    for (const Rect& r : g_rects) {
        auto cx = [](float x) { return x / kWidth * 2 - 1; };
        auto cy = [](float y) { return 1 - y / kHeight * 2; };
        float x0 = cx(r.x), x1 = cx(r.x + r.w), y0 = cy(r.y), y1 = cy(r.y + r.h);
        g_bareVertices.insert(g_bareVertices.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
    }
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, g_buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g_bareVertices.size() * sizeof(GLfloat)),
                 g_bareVertices.data(), GL_STREAM_DRAW);
    GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    GlStateShadow::enableVertexAttribArray(0);
    GlStateShadow::disable(GL_STENCIL_TEST);
    GlStateShadow::enable(GL_BLEND);
    GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (!varied) {
        std::uint32_t c = colorOf(0, false);
        glUniform4f(g_colorLocation, (c >> 24) / 255.f, (c >> 16 & 0xFF) / 255.f, (c >> 8 & 0xFF) / 255.f, 1);
        glDrawArrays(GL_TRIANGLES, 0, kRects * 6);
        return;
    }
    for (int i = 0; i < kRects; ++i) {
        std::uint32_t c = colorOf(i, true);
        glUniform4f(g_colorLocation, (c >> 24) / 255.f, (c >> 16 & 0xFF) / 255.f, (c >> 8 & 0xFF) / 255.f, 1);
        glDrawArrays(GL_TRIANGLES, i * 6, 6);
    }
}

void BM_OneColour_Painter(benchmark::State& state)
{
    timed(state, "one colour/painter", [] { painterFrame(false); });
}
void BM_OneColour_Bare(benchmark::State& state)
{
    timed(state, "one colour/bare", [] { bareFrame(false); });
}
void BM_ManyColours_Painter(benchmark::State& state)
{
    timed(state, "many colours/painter", [] { painterFrame(true); });
}
void BM_ManyColours_Bare(benchmark::State& state)
{
    timed(state, "many colours/bare", [] { bareFrame(true); });
}

BENCHMARK(BM_OneColour_Painter)->Iterations(30);
BENCHMARK(BM_OneColour_Bare)->Iterations(30);
BENCHMARK(BM_ManyColours_Painter)->Iterations(30);
BENCHMARK(BM_ManyColours_Bare)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-14s %12s %10s %8s\n", "frame", "painter ms", "bare ms", "ratio");
    for (const char* frame : {"one colour", "many colours"}) {
        double ours = g_msPerFrame[std::string(frame) + "/painter"];
        double bare = g_msPerFrame[std::string(frame) + "/bare"];
        std::printf("%-14s %12.3f %10.3f %8.3f\n", frame, ours, bare, bare > 0 ? ours / bare : 0.0);
    }

    g_painter.reset();
    g_target.reset();
    g_shared->release();
    g_root.reset();
    return 0;
}
