// Three frames of 2D drawing made from script as a page makes them, through the start-up
// scripts' 2D layer over the Canvas 2D class (colour strings parsed, drawImage's argument
// forms checked, font texts split), each against bare GL doing the same drawing on the same
// shared 2D context and render target:
// - 1,000 fillRect in varied colours (bare: a colour-uniform quad per rectangle);
// - 1,000 drawImage of a 64 x 64 sprite (bare: a textured quad per sprite, one texture);
// - 200 fillText of short strings (bare: rasterise with the same font engine, upload and
//   draw a textured quad per string).
// Every frame is rendered into the target and ends with glFinish; its cost is the CPU time
// of the whole process, so the GL rasteriser's threads count on both sides. Prints ms per
// frame, frames per second and the ratio (script / bare) for each; the target is at most 3.

#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/canvas/CanvasRenderTarget.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/TextBitmap.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "runtime/script/BoundObject.h"

#include "bench/BestRound.h"
#include "bench/SmallDraws.h"

#include <benchmark/benchmark.h>

#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ostrel;

// The page script repeats these counts as literals, and both sides repeat the wrap-around values.
// A change here has to be made in kScript too, or the two sides stop drawing the same thing. The
// wraps keep shapes inside the target: a rectangle starts at 491 at most and ends at 507, a sprite
// starts at 447 and ends at 511.
constexpr int kWidth = 512;
constexpr int kHeight = 512;
constexpr int kRects = 1000;
constexpr int kSprites = 1000;
constexpr int kTexts = 200;
constexpr int kSprite = 64;
constexpr float kFontSize = 16;

std::unique_ptr<GraphicsLibrary> g_library;
std::unique_ptr<GLContext> g_root;
Shared2dContext* g_shared = nullptr;
// Shared by both sides: the script draws through this object, and the bare frames bind its render
// target. The sides therefore run in one GL context and see each other's leftover state.
ObjectRef<CanvasRenderingContext2D> g_context;
ObjectRef<Image> g_image;
std::vector<std::uint8_t> g_spritePixels;
std::unique_ptr<TextRenderer> g_bareText;
TextBitmap g_bareBitmap;
JSGlobalContextRef g_script = nullptr;
// The page's frame functions by name. The map lives on the heap, where the JavaScript collector
// does not look for references, so setUp protects each function and main unprotects it.
std::map<std::string, JSObjectRef> g_frames;
GLuint g_colourProgram = 0;
GLint g_colourLocation = -1;
GLuint g_textureProgram = 0;
GLuint g_spriteTexture = 0;
GLuint g_textTexture = 0;
GLuint g_quadBuffer = 0;
// Milliseconds under keys such as "rects/script" and "rects/bare". main rebuilds these keys from
// the frame name, so the spelling must agree with the benchmarks below.
std::map<std::string, double> g_msPerFrame;

// The start-up modules run with the module loader reduced to what they ask of it: the
// object the classes are installed on as "native", the global object as "global".
constexpr const char* kModulePrelude = R"(
var console = { log: function () {}, warn: function () {}, error: function () {} };
var modules = {};
function hasModule(name) { return Object.prototype.hasOwnProperty.call(modules, name); }
function define(name, factory) {
    var module = { exports: {} };
    factory(module, module.exports, function (which) {
        return which === "native" ? native : which === "global" ? globalThis : modules[which];
    });
    modules[name] = module.exports;
}
)";

// The same positions, colours and strings on both sides. The page keeps its context and
// images in its own scope, its colours as the texts it sets, and the sprite as the image
// element the image layer makes (the native image in `nativeImage`).
constexpr const char* kScript = R"((function (ctx, sprite) {
function hex(n) { return (n < 16 ? "0" : "") + n.toString(16); }
var colours = [];
for (var i = 0; i < 1000; ++i)
    colours.push("#" + hex(i * 37 & 255) + hex(i * 91 & 255) + hex(i * 13 & 255));
function rectFrame() {
    for (var i = 0; i < 1000; ++i) {
        ctx.fillStyle = colours[i];
        ctx.fillRect(i * 7 % 492, i * 13 % 492, 16, 12);
    }
}
var element = { nativeImage: sprite };
function spriteFrame() {
    for (var i = 0; i < 1000; ++i)
        ctx.drawImage(element, i * 7 % 448, i * 13 % 448);
}
var words = [];
for (var i = 0; i < 200; ++i) words.push("Score " + i);
function textFrame() {
    ctx.font = "16px sans-serif";
    ctx.fillStyle = "#202020";
    for (var i = 0; i < 200; ++i)
        ctx.fillText(words[i], i * 7 % 440, 16 + i * 13 % 480);
}
return [rectFrame, spriteFrame, textFrame];
})(ctx, sprite);
)";

// Packs the script's colour for rectangle i as red, green, blue, alpha from the high byte down.
// Multiplication binds tighter than the mask, as in the script. For i = 1 the bytes are 37, 91 and
// 13, giving 0x255B0DFF, where the script makes "#255b0d".
std::uint32_t colourOf(int i)
{
    return (std::uint32_t(i * 37 & 0xFF) << 24) | (std::uint32_t(i * 91 & 0xFF) << 16)
        | (std::uint32_t(i * 13 & 0xFF) << 8) | 0xFFu;
}

std::string wordOf(int i)
{
    return "Score " + std::to_string(i);
}

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Builds a program from two sources. Attribute locations take effect at link time, so they are
// bound before glLinkProgram: 0 for position and 1 for texture coordinate, the numbers beginBare
// uses. The colour program has no "t", and GL accepts binding a name the shader lacks.
GLuint link(const char* vertex, const char* fragment)
{
    GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, vertex));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, fragment));
    glBindAttribLocation(program, 0, "p");
    glBindAttribLocation(program, 1, "t");
    glLinkProgram(program);
    return program;
}

// Works on g_script, so it can be used only after setUp has created the script context.
void setGlobal(const char* name, JSValueRef value)
{
    smalldraws::setGlobal(g_script, name, value);
}

bool evaluate(const std::string& script, JSValueRef* result = nullptr)
{
    return smalldraws::evaluate(g_script, script, result);
}

// Makes a texture and leaves it bound, so the caller can upload straight into it. The default
// minifying filter expects mipmaps, which are not made here, so a plain linear filter is set.
// Clamping lets OpenGL ES 2 sample textures whose sides are not powers of two, as text bitmaps can
// be.
GLuint linearTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// Builds both sides in dependency order: the library, the root GL context, the shared 2D context
// and canvas, the sprite, the script engine with its modules, then the bare GL objects. It returns
// false with a message at the first checked step that fails, and main then exits without running a
// benchmark.
bool setUp()
{
    g_library = std::make_unique<GraphicsLibrary>();
    g_root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen, g_library->glServices());
    if (!g_root->eaglContext()) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    g_shared = new Shared2dContext(std::make_unique<GLContext>(g_root.get(), GLContext::KindShared2d));
    // The canvas gets the library's font cache, and the bare text renderer made further down gets
    // the same one, so neither side has a font source of its own.
    g_context = CanvasRenderingContext2D::create(nullptr, *g_shared, nullptr, &g_library->fontCache(), nullptr);
    if (!g_context) {
        std::fprintf(stderr, "no 2D context\n");
        return false;
    }
    g_context->resize(kWidth, kHeight);

    // The sprite: a PNG of a soft-edged disc, loaded as a page's Image would be.
    g_spritePixels.resize(std::size_t(kSprite) * kSprite * 4);
    for (int y = 0; y < kSprite; ++y) {
        for (int x = 0; x < kSprite; ++x) {
            std::uint8_t* p = &g_spritePixels[(std::size_t(y) * kSprite + std::size_t(x)) * 4];
            int dx = x - kSprite / 2, dy = y - kSprite / 2;
            // A pixel is inside when its squared distance from (32, 32) is below 32 * 32 = 1024.
            // The centre is inside, and (0, 32), at exactly 1024, is outside. Alpha is 255 or 0
            // with nothing between.
            bool inside = dx * dx + dy * dy < (kSprite / 2) * (kSprite / 2);
            // The largest coordinate is 63, so the product is at most 252 and fits a byte.
            p[0] = std::uint8_t(x * 4);
            p[1] = std::uint8_t(y * 4);
            p[2] = 160;
            p[3] = inside ? 255 : 0;
        }
    }
    // Going through PNG bytes gives the script side an Image loaded by the decoder, while
    // g_spritePixels is kept for the bare texture.
    ByteBuffer png = encodePng(false, g_spritePixels.data(), kSprite, kSprite);
    g_image = Image::create(nullptr);
    if (!g_image->loadFromMemory(png.data(), std::size_t(png.size()))) {
        std::fprintf(stderr, "the sprite does not load\n");
        return false;
    }

    g_script = JSGlobalContextCreate(nullptr);
    // The classes are installed on this object, which the prelude's loader hands to a module that
    // asks for "native". It therefore has to be a global before the modules run.
    JSObjectRef native = JSObjectMake(g_script, nullptr, nullptr);
    installImageClass(g_script, native);
    installCanvasRenderingContext2DClass(g_script, native);
    setGlobal("native", native);
    setGlobal("ctx", toScriptValue(g_script, g_context.get()));
    setGlobal("sprite", toScriptValue(g_script, g_image.get()));
    if (!evaluate(kModulePrelude)) {
        std::fprintf(stderr, "the module loader failed\n");
        return false;
    }
    // Order matters: the prelude defines the loader first, and modules[which] is undefined for a
    // module that has not run yet. Both run before the page script, which draws through the layer
    // they set up.
    for (const char* module : {"colorParser.js", "canvas2d.js"}) {
        std::ifstream file(std::string(OSTREL_SOURCE_DIR "/resources/scripts/") + module);
        std::stringstream source;
        source << file.rdbuf();
        // The stream test catches a file that could not be opened, which would otherwise be
        // evaluated as an empty script.
        if (!file || !evaluate(source.str())) {
            std::fprintf(stderr, "the start-up module %s failed\n", module);
            return false;
        }
    }
    JSValueRef frames = nullptr;
    if (!evaluate(kScript, &frames) || !JSValueIsObject(g_script, frames)) {
        std::fprintf(stderr, "the page script failed\n");
        return false;
    }
    JSObjectRef list = JSValueToObject(g_script, frames, nullptr);
    // These names pair by position with the array kScript returns: rectFrame, spriteFrame,
    // textFrame. Reordering either list would time one frame under another's name.
    const char* names[] = {"rects", "sprites", "text"};
    for (unsigned i = 0; i < 3; ++i) {
        JSObjectRef frame = JSValueToObject(g_script, JSObjectGetPropertyAtIndex(g_script, list, i, nullptr), nullptr);
        // Protected before the reference goes into the map, so a collection during a later frame
        // cannot free the function.
        JSValueProtect(g_script, frame);
        g_frames[names[i]] = frame;
    }

    // The bare side, made on the shared 2D context it draws in.
    g_context->renderTarget().bind();
    // Positions arrive in pixels and are mapped to clip space by p / view * 2 - 1. With a view of
    // 512, 0 becomes -1, 256 becomes 0 and 512 becomes 1.
    g_colourProgram = link("attribute vec2 p; uniform vec2 view;"
                           "void main() { gl_Position = vec4(p / view * 2.0 - 1.0, 0, 1); }",
                           "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }");
    g_colourLocation = glGetUniformLocation(g_colourProgram, "c");
    g_textureProgram = link("attribute vec2 p; attribute vec2 t; varying vec2 v; uniform vec2 view;"
                            "void main() { v = t; gl_Position = vec4(p / view * 2.0 - 1.0, 0, 1); }",
                            "precision mediump float; varying vec2 v; uniform sampler2D s;"
                            "void main() { gl_FragColor = texture2D(s, v); }");
    for (GLuint program : {g_colourProgram, g_textureProgram}) {
        // glUniform2f writes to the program in use, so each must be made current first. A program
        // keeps its uniform values, so the view size is not set again per frame.
        GlStateShadow::useProgram(program);
        glUniform2f(glGetUniformLocation(program, "view"), kWidth, kHeight);
    }
    // The sprite's premultiplied pixels, uploaded once as a game's texture would be.
    std::vector<std::uint8_t> premultiplied = g_spritePixels;
    // beginBare blends with GL_ONE for the source, which expects colour already multiplied by
    // alpha. Here alpha 255 leaves a colour as it is and alpha 0 turns it to 0, so the corners
    // outside the disc add nothing.
    for (std::size_t i = 0; i < premultiplied.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            premultiplied[i + std::size_t(c)] = std::uint8_t(premultiplied[i + std::size_t(c)] * premultiplied[i + 3]
                                                             / 255);
    }
    g_spriteTexture = linearTexture();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSprite, kSprite, 0, GL_RGBA, GL_UNSIGNED_BYTE, premultiplied.data());
    g_textTexture = linearTexture();
    glGenBuffers(1, &g_quadBuffer);
    g_bareText = std::make_unique<TextRenderer>(g_library->fontCache(), nullptr);
    // Waits for the uploads and other set-up commands, so the first measured frame does not pay
    // for them.
    glFinish();
    return true;
}

// Records the best round's process CPU time, converted from nanoseconds to milliseconds: 2,500,000
// becomes 2.5.
template<typename Frame>
void timed(benchmark::State& state, const std::string& name, Frame frame)
{
    g_msPerFrame[name] = bestRoundProcessCpuNanoseconds(state, frame) / 1e6;
}

// Calls one page function with no arguments. An exception is reported by name but does not stop
// the run. The flush is part of the timed frame, so its cost falls on the script side.
void scriptFrame(const char* name)
{
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(g_script, g_frames[name], nullptr, 0, nullptr, &exception);
    if (exception)
        std::fprintf(stderr, "the %s frame threw\n", name);
    g_context->flush(true);
}

// One quad (two triangles, position and texture coordinate) into the stream buffer, drawn.
void drawQuad(float x, float y, float w, float h)
{
    // Six vertices of four floats: x, y, then the texture coordinate. Sprite 1 sits at (7, 13)
    // with size 64, so its corners run to (71, 77). Texture (0, 0) is at x, y, so the first
    // uploaded row lands at the smallest y.
    const GLfloat quad[] = {x, y, 0, 0, x + w, y,     1, 0, x + w, y + h, 1, 1,
                            x, y, 0, 0, x + w, y + h, 1, 1, x,     y + h, 0, 1};
    // Writes to whichever buffer is bound to GL_ARRAY_BUFFER, so beginBare must have run first.
    // New storage is given per quad, which lets the driver keep the old data for draws still
    // pending.
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
}

// Sets the state the bare frames rely on. It is repeated at the start of each frame because the
// script side draws in the same context and may have changed it.
void beginBare(GLuint program)
{
    g_context->renderTarget().bind();
    GlStateShadow::useProgram(program);
    // Bound before the attribute pointers, since glVertexAttribPointer records the buffer bound at
    // that moment. A vertex is 16 bytes, with the texture coordinate 8 bytes in.
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, g_quadBuffer);
    GlStateShadow::vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    GlStateShadow::vertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                                       reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    GlStateShadow::enableVertexAttribArray(0);
    GlStateShadow::enableVertexAttribArray(1);
    GlStateShadow::disable(GL_STENCIL_TEST);
    GlStateShadow::disable(GL_CULL_FACE);
    GlStateShadow::enable(GL_BLEND);
    GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // The sampler uniform is not set, so it keeps its initial value of 0, which is this unit. The
    // texture binds that follow in the callers land on it.
    GlStateShadow::activeTexture(GL_TEXTURE0);
}

void bareRects()
{
    beginBare(g_colourProgram);
    for (int i = 0; i < kRects; ++i) {
        std::uint32_t c = colourOf(i);
        // Unpacks red, green and blue from colourOf and passes an alpha of 1. For i = 1 red is 37
        // / 255.
        glUniform4f(g_colourLocation, float(c >> 24) / 255.f, float(c >> 16 & 0xFF) / 255.f,
                    float(c >> 8 & 0xFF) / 255.f, 1);
        drawQuad(float(i * 7 % 492), float(i * 13 % 492), 16, 12);
    }
}

void bareSprites()
{
    beginBare(g_textureProgram);
    // One bind serves the whole frame, since the sprites share a texture and nothing in the loop
    // changes it.
    GlStateShadow::bindTexture(GL_TEXTURE_2D, g_spriteTexture);
    for (int i = 0; i < kSprites; ++i)
        drawQuad(float(i * 7 % 448), float(i * 13 % 448), kSprite, kSprite);
}

void bareText()
{
    beginBare(g_textureProgram);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, g_textTexture);
    // The face is looked up once per frame, and that lookup is inside the measured time. Without a
    // face the frame draws nothing.
    std::shared_ptr<FontFace> face = g_bareText->face(false, false, kFontSize, 0);
    if (!face)
        return;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < kTexts; ++i) {
        // A string that cannot be laid out or rasterised is skipped, so the upload below sees only
        // a finished bitmap.
        if (!g_bareBitmap.layout(*face, wordOf(i)) || !g_bareBitmap.rasterize(*face, 0x202020, false, 4096))
            continue;
        // One texture is refilled for each string. GL carries out commands in order, so replacing
        // its contents does not alter quads drawn earlier.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, g_bareBitmap.width(), g_bareBitmap.height(), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, g_bareBitmap.pixels());
        // fillText places text by its baseline, while the quad needs its top edge, so the bitmap's
        // baseline offset is taken off. For i = 1 the baseline is 16 + 13 = 29.
        float top = float(16 + i * 13 % 480) - g_bareBitmap.baselineOffset();
        drawQuad(float(i * 7 % 440), top, float(g_bareBitmap.width()), float(g_bareBitmap.height()));
    }
}

void BM_Rects_Script(benchmark::State& state)
{
    timed(state, "rects/script", [] { scriptFrame("rects"); });
}
void BM_Rects_Bare(benchmark::State& state)
{
    timed(state, "rects/bare", bareRects);
}
void BM_Sprites_Script(benchmark::State& state)
{
    timed(state, "sprites/script", [] { scriptFrame("sprites"); });
}
void BM_Sprites_Bare(benchmark::State& state)
{
    timed(state, "sprites/bare", bareSprites);
}
void BM_Text_Script(benchmark::State& state)
{
    timed(state, "text/script", [] { scriptFrame("text"); });
}
void BM_Text_Bare(benchmark::State& state)
{
    timed(state, "text/bare", bareText);
}

// A fixed 30 iterations gives both sides the same number of rounds from which the best is taken.
BENCHMARK(BM_Rects_Script)->Iterations(30);
BENCHMARK(BM_Rects_Bare)->Iterations(30);
BENCHMARK(BM_Sprites_Script)->Iterations(30);
BENCHMARK(BM_Sprites_Bare)->Iterations(30);
BENCHMARK(BM_Text_Script)->Iterations(30);
BENCHMARK(BM_Text_Bare)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-8s %10s %10s %10s %10s %8s\n", "frame", "script ms", "bare ms", "script fps", "bare fps", "ratio");
    for (const char* frame : {"rects", "sprites", "text"}) {
        // Looking up a missing key inserts 0, so a frame left out by a benchmark filter prints
        // zeros, and the checks below avoid dividing by it. With 6 ms against 3 ms the ratio is 2
        // and the script rate 166.7.
        double ours = g_msPerFrame[std::string(frame) + "/script"];
        double bare = g_msPerFrame[std::string(frame) + "/bare"];
        std::printf("%-8s %10.3f %10.3f %10.1f %10.1f %8.3f\n", frame, ours, bare, ours > 0 ? 1000 / ours : 0.0,
                    bare > 0 ? 1000 / bare : 0.0, bare > 0 ? ours / bare : 0.0);
    }
    std::printf("target: ratio <= 3 for each frame\n");

    // Done while the script context still exists, because JSValueUnprotect needs it.
    for (auto& [name, frame] : g_frames)
        JSValueUnprotect(g_script, frame);
    JSGlobalContextRelease(g_script);
    // Teardown runs against the order of setUp: the canvas, image and text renderer go first, then
    // the shared context, the root context it was made from, and the library whose services and
    // font cache they were given.
    g_context = nullptr;
    g_image = nullptr;
    g_bareText.reset();
    g_shared->release();
    g_root.reset();
    g_library.reset();
    return 0;
}
