// Frames of the native display renderer against bare GL doing the same drawing in the
// same process, both into one 512 x 512 render buffer, glFinish per frame:
// (a) 10,000 sprites of one atlas moving, turning and scaling every frame, sent through
//     the display command buffer, walked and executed; the bare loop computes the same
//     transformed quads from a flat array, uploads them and draws them with the same
//     shader program in one call;
// (b) 500 static text fields and 50 whose text changes every frame; the bare loop draws
//     the same quads with the same textures, one draw per texture, after 50 fillText and
//     renderToTexture calls on a 2D context.
// Prints ms per frame for both sides and the ratios (renderer / bare).

#include "runtime/core/ImageSystem.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/nr/display/Bitmap.h"
#include "runtime/nr/display/DisplayList.h"
#include "runtime/nr/display/DisplayObjectContainer.h"
#include "runtime/nr/display/RenderBuffer.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/TextField.h"
#include "runtime/nr/render/DisplayListWalk.h"
#include "runtime/nr/render/OpenGLRenderer.h"
#include "runtime/nr/render/ShaderSources.h"
#include "tests/nr/decode/CommandWriter.h"

#include "bench/BestRound.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

// Builds one shared World, then times each scene through two frame functions that take a frame
// number. setUp must run first, since the rest reaches the scene, renderer and GL objects through
// g_world. The renderer side changes nodes through command bytes and walks a container, while the
// bare side works out the same quads, binds its own state and draws them into the renderer's
// framebuffer. Both sides share the atlas, the node list and the text fields' textures, so the
// bare text frame needs an earlier renderer walk. Times gather in g_msPerFrame, and main pairs
// them by name.
constexpr int kSize = 512;
constexpr int kSprites = 10000;
constexpr int kStaticTexts = 500;
constexpr int kChangingTexts = 50;
constexpr float kTurn = 6.2831853f;

// The list is built on the tables, the renderer on both, and the walk on the renderer, so setUp
// creates them in that order. The bare side keeps its own program and buffers but borrows the
// target and textures.
struct World {
    std::unique_ptr<GLContext> root;
    Shared2dContext* shared = nullptr;
    FontCache fonts;
    ImageSystem images {nullptr};
    std::unique_ptr<ImageCache> cache;
    SceneTables tables;
    std::unique_ptr<DisplayList> list;
    std::unique_ptr<OpenGLRenderer> renderer;
    std::unique_ptr<DisplayListWalk> walk;
    std::int32_t target = 0;
    // GL name of the render buffer's framebuffer, kept so that bindBare can draw into the same
    // target as the renderer.
    GLuint targetFramebuffer = 0;
    BitmapDataRef atlas;
    // Both container pointers are non-owning; the objects belong to nodes.
    DisplayObjectContainer* sprites = nullptr;
    DisplayObjectContainer* texts = nullptr;
    // Owns the scene, and its order is relied on: sprites at 0 to 9,999, their container at
    // 10,000, text fields from 10,001 to 10,550, then the text container. Frame functions find a
    // node by index, so an extra push in between would shift the wrong objects into use.
    std::vector<std::unique_ptr<DisplayObject>> nodes;
    // The bare side.
    GLuint program = 0;
    GLint position = -1, coord = -1, colour = -1, projection = -1, sampler = -1;
    GLuint vertexBuffer = 0, indexBuffer = 0;
    std::vector<float> vertices;
};

World* g_world = nullptr;
// Keyed by scene name, a slash and the side, such as "10,000 sprites/bare"; main rebuilds the same
// keys to form the ratios.
std::map<std::string, double> g_msPerFrame;

GLuint compile(GLenum type, const char* source)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

bool setUp()
{
    auto* w = new World;
    g_world = w;
    w->root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
    if (!w->root->eaglContext()) {
        std::fprintf(stderr, "no GL context\n");
        return false;
    }
    w->shared = new Shared2dContext(std::make_unique<GLContext>(w->root.get(), GLContext::KindShared2d));
    w->cache = std::make_unique<ImageCache>(w->root.get());
    w->list = std::make_unique<DisplayList>(w->tables);
    RendererEnvironment environment;
    environment.webgl.screen = w->root.get();
    environment.webgl.imageCache = w->cache.get();
    environment.images = &w->images;
    // The callback outlives this statement inside the renderer's environment, so it captures the
    // World pointer by value, not the local variable by reference.
    environment.makeCanvasContext = [w] {
        return CanvasRenderingContext2D::create(nullptr, *w->shared, nullptr, &w->fonts, nullptr);
    };
    w->renderer = std::make_unique<OpenGLRenderer>(*w->list, w->tables, std::move(environment));
    w->renderer->init();
    w->renderer->resize(kSize, kSize);
    w->walk = std::make_unique<DisplayListWalk>(*w->renderer);
    w->tables.textContext = w->renderer->getCanvasContext();
    auto* buffer = w->tables.renderBuffers.make<RenderBuffer>(w->tables, w->renderer->webgl());
    buffer->resize(kSize, kSize);
    w->target = buffer->id();
    w->targetFramebuffer = buffer->framebuffer()->glName();
    // Selects the shared target once; rendererFrame does not choose a buffer itself.
    w->renderer->activeBuffer(w->target, kSize, kSize);

    // A 64 x 64 atlas of four 32 x 32 cells.
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    for (int i = 0; i < 64 * 64; ++i) {
        // Cells count left to right, then down, and cell % 3 picks the colour channel, giving red,
        // green, blue and red again. Texel 2080 is column 32 of row 32, so it lies in cell 1 + 2 =
        // 3 and sets channel 0.
        int cell = (i % 64) / 32 + 2 * ((i / 64) / 32);
        texels[static_cast<std::size_t>(i) * 4 + static_cast<std::size_t>(cell % 3)] = 255;
        texels[static_cast<std::size_t>(i) * 4 + 3] = 255;
    }
    w->atlas = w->list->createBitmapData();
    w->atlas.entry()->setSource(0, 1);
    ObjectRef<WebGLTexture> texture = w->renderer->webgl()->createTexture();
    w->renderer->webgl()->bindTexture(GL_TEXTURE_2D, texture.get());
    GlStateShadow::texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    GlStateShadow::texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The reference is moved only after the upload, because the bind above still reads it through
    // texture.get().
    w->atlas.entry()->texture() = std::move(texture);

    auto sprites = std::make_unique<DisplayObjectContainer>(w->tables);
    w->sprites = sprites.get();
    for (int i = 0; i < kSprites; ++i) {
        auto bitmap = std::make_unique<Bitmap>(w->tables);
        bitmap->setTexture(w->atlas.entry()->id());
        TextureRecord& r = bitmap->textureRecord;
        // Cycles through the four cells by sprite number: sprite 3 takes (32, 32) and sprite 6
        // takes (0, 32). spriteFrameBare picks the same cells with u and v, so a change here must
        // be made there too.
        r.bitmapX = static_cast<float>(i % 2 * 32);
        r.bitmapY = static_cast<float>(i / 2 % 2 * 32);
        r.bitmapWidth = r.bitmapHeight = r.textureWidth = r.textureHeight = 32;
        r.sourceWidth = r.sourceHeight = 64;
        bitmap->setWidth(16);
        bitmap->setHeight(16);
        // The container is given a reference, and ownership goes to nodes on the next line; moving
        // a unique_ptr leaves the object at the same address.
        sprites->addChildAt(*bitmap, -1);
        w->nodes.push_back(std::move(bitmap));
    }
    w->nodes.push_back(std::move(sprites));

    auto texts = std::make_unique<DisplayObjectContainer>(w->tables);
    w->texts = texts.get();
    for (int i = 0; i < kStaticTexts + kChangingTexts; ++i) {
        auto field = std::make_unique<TextField>(w->tables);
        std::string text = "label " + std::to_string(i);
        // Properties travel as 32-bit words. Dividing by 4 and adding 1 leaves at least one zero
        // byte after the text: the 8 bytes of "label 12" get 3 words, the 7 bytes of "label 5" get
        // 2.
        std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
        std::memcpy(words.data(), text.data(), text.size());
        field->setProperty(Text, words.data(), words.size());
        float size = 14;
        std::uint32_t sizeWord;
        // Passes the bits of the float, not its value converted to an integer.
        std::memcpy(&sizeWord, &size, 4);
        field->setProperty(FontSize, &sizeWord, 1);
        // Ten columns 50 apart and rows 9 apart: the last field, 549, starts at (450, 486), still
        // inside the 512-pixel target.
        field->setX(static_cast<float>(i % 10 * 50));
        field->setY(static_cast<float>(i / 10 * 9));
        texts->addChildAt(*field, -1);
        w->nodes.push_back(std::move(field));
    }
    w->nodes.push_back(std::move(texts));

    w->program = glCreateProgram();
    glAttachShader(w->program, compile(GL_VERTEX_SHADER, kVertexShaderSource));
    glAttachShader(w->program, compile(GL_FRAGMENT_SHADER, kTextureFragmentSource));
    glLinkProgram(w->program);
    w->position = glGetAttribLocation(w->program, "aVertexPosition");
    w->coord = glGetAttribLocation(w->program, "aTextureCoord");
    w->colour = glGetAttribLocation(w->program, "aColor");
    w->projection = glGetUniformLocation(w->program, "projectionVector");
    w->sampler = glGetUniformLocation(w->program, "uSampler");
    glGenBuffers(1, &w->vertexBuffer);
    glGenBuffers(1, &w->indexBuffer);
    std::vector<std::uint16_t> indices;
    // Two triangles per quad over four vertices. The last quad, 16,382, ends at index 65,531,
    // which fits in 16 bits; the 10,000 sprites and 550 texts use only the front of this buffer.
    for (int q = 0; q < 16383; ++q) {
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<std::uint16_t>(q * 4 + k));
    }
    GlStateShadow::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, w->indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
    // Waits for the uploads above, so that their cost does not fall into the first measured frame.
    glFinish();
    return true;
}

// Sprite i's pose in frame f.
struct Pose {
    float x, y, rotation, scale;
};
// Depends only on its arguments, so both sides get identical poses for the same frame. Sprites sit
// on a 100 x 100 grid 5 pixels apart and sway by up to 4; rotation is in degrees below 360 and
// scale runs from 0.5 to 1. Sprite 0 in frame 0 has t = 0, which gives (0, 4), no rotation and
// scale 0.75.
Pose pose(int i, int frame)
{
    const float t = static_cast<float>(frame) * 0.05f + static_cast<float>(i);
    return {static_cast<float>(i % 100) * 5 + std::sin(t) * 4, static_cast<float>(i / 100) * 5 + std::cos(t) * 4,
            std::fmod(t * 40, 360.0f), 0.75f + 0.25f * std::sin(t * 0.5f)};
}

void rendererFrame(DisplayObject& scene)
{
    World& w = *g_world;
    w.renderer->beginFrame();
    w.renderer->clear();
    w.walk->render(scene, {});
    w.renderer->endFrame();
}

// Writes five commands per sprite, 50,000 in a frame, each a code, the node's id and one float.
// Building the bytes and applying them are part of the frame, as computing the quads is on the
// bare side.
void spriteFrameRenderer(int frame)
{
    World& w = *g_world;
    test::CommandWriter writer;
    for (int i = 0; i < kSprites; ++i) {
        const std::int32_t id = w.nodes[static_cast<std::size_t>(i)]->id();
        const Pose p = pose(i, frame);
        writer.i(101).i(id).f(p.x).i(102).i(id).f(p.y).i(103).i(id).f(p.rotation);
        writer.i(104).i(id).f(p.scale).i(105).i(id).f(p.scale);
    }
    std::vector<std::uint8_t> bytes = writer.bytes();
    w.list->applyCommandBuffer(bytes.data(), bytes.size());
    rendererFrame(*w.sprites);
}

// Sets all the state the bare draws rely on, because a renderer frame or canvas work may have run
// before. Binding goes through GlStateShadow, as the texture upload in setUp does, so the shadow's
// record follows these changes. Callers fill the vertex buffer afterwards, since this leaves it
// bound to GL_ARRAY_BUFFER.
void bindBare(GLuint texture)
{
    World& w = *g_world;
    GlStateShadow::bindFramebuffer(GL_FRAMEBUFFER, w.targetFramebuffer);
    GlStateShadow::viewport(0, 0, kSize, kSize);
    GlStateShadow::disable(GL_SCISSOR_TEST);
    GlStateShadow::disable(GL_STENCIL_TEST);
    GlStateShadow::enable(GL_BLEND);
    // Blends as premultiplied alpha: the source colour is added without being multiplied by its
    // alpha again.
    GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    GlStateShadow::clearColor(0, 0, 0, 0);
    GlStateShadow::clear(GL_COLOR_BUFFER_BIT);
    GlStateShadow::useProgram(w.program);
    // Uniforms go to the program in use, so these two calls must follow useProgram.
    glUniform2f(w.projection, kSize * 0.5f, kSize * -0.5f);
    glUniform1i(w.sampler, 0);
    GlStateShadow::activeTexture(GL_TEXTURE0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    GlStateShadow::bindBuffer(GL_ARRAY_BUFFER, w.vertexBuffer);
    GlStateShadow::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, w.indexBuffer);
    // A vertex takes 20 bytes: two position floats at 0, two texture floats at 8 and four colour
    // bytes at 16. The pointers record the buffer bound at this moment, so the vertex buffer must
    // be bound first. This layout has to match pushQuad.
    GlStateShadow::vertexAttribPointer(static_cast<GLuint>(w.position), 2, GL_FLOAT, GL_FALSE, 20, nullptr);
    GlStateShadow::vertexAttribPointer(static_cast<GLuint>(w.coord), 2, GL_FLOAT, GL_FALSE, 20,
                                       reinterpret_cast<const void*>(8));
    GlStateShadow::vertexAttribPointer(static_cast<GLuint>(w.colour), 4, GL_UNSIGNED_BYTE, GL_TRUE, 20,
                                       reinterpret_cast<const void*>(16));
    for (GLint location : {w.position, w.coord, w.colour})
        GlStateShadow::enableVertexAttribArray(static_cast<GLuint>(location));
}

// Appends four vertices of five floats. The matrix maps (x, y) to (m0 x + m2 y + m4, m1 x + m3 y +
// m5), and the corners go round the quad in the order that the indices 0, 1, 2, 0, 2, 3 expect.
void pushQuad(std::vector<float>& out, const float (&m)[6], float width, float height, float u0, float v0, float u1,
              float v1)
{
    // Four colour bytes of 255 packed into one float slot. As a float this is a NaN, so it may
    // only be copied, never used in arithmetic.
    const float white = std::bit_cast<float>(0xFFFFFFFFu);
    const float corners[4][4] = {{0, 0, u0, v0}, {width, 0, u1, v0}, {width, height, u1, v1}, {0, height, u0, v1}};
    for (const auto& c : corners)
        out.insert(out.end(), {m[0] * c[0] + m[2] * c[1] + m[4], m[1] * c[0] + m[3] * c[1] + m[5], c[2], c[3], white});
}

void spriteFrameBare(int frame)
{
    World& w = *g_world;
    w.vertices.clear();
    for (int i = 0; i < kSprites; ++i) {
        const Pose p = pose(i, frame);
        const float radians = p.rotation * kTurn / 360;
        const float c = std::cos(radians) * p.scale, s = std::sin(radians) * p.scale;
        // Rotation and scale combined, then the position. At 90 degrees and scale 0.5, c is 0 and
        // s is 0.5, so the corner (16, 0) lands 8 pixels below the sprite's origin.
        const float m[6] = {c, s, -s, c, p.x, p.y};
        const float u = static_cast<float>(i % 2) * 0.5f, v = static_cast<float>(i / 2 % 2) * 0.5f;
        pushQuad(w.vertices, m, 16, 16, u, v, u + 0.5f, v + 0.5f);
    }
    bindBare(w.atlas.entry()->texture()->glName());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(w.vertices.size() * 4), w.vertices.data(), GL_STREAM_DRAW);
    // One call covers 60,000 indices, since all sprites share the atlas. The index buffer must
    // hold at least kSprites quads.
    glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);
}

void changeTexts(int frame)
{
    World& w = *g_world;
    test::CommandWriter writer;
    for (int i = 0; i < kChangingTexts; ++i) {
        // Skips the sprites, their container and the static fields to reach the changing ones.
        const std::int32_t id = w.nodes[static_cast<std::size_t>(kSprites + 1 + kStaticTexts + i)]->id();
        // The number moves on by 7 each frame, so every changing field gets a new string each
        // time.
        std::string text = "score " + std::to_string(frame * 7 + i);
        // The word count uses the same size / 4 + 1 rule as setUp, leaving room for a zero byte:
        // "score 7" takes 2 words and "score 12" takes 3.
        writer.i(151).i(id).i(static_cast<std::int32_t>(text.size() / 4 + 1)).i(Text).s(text);
    }
    std::vector<std::uint8_t> bytes = writer.bytes();
    w.list->applyCommandBuffer(bytes.data(), bytes.size());
}

void textFrameRenderer(int frame)
{
    changeTexts(frame);
    rendererFrame(*g_world->texts);
}

// Redraws only the 50 changing rasters, then rebuilds the quads of all 550 fields. The rectangles
// and static textures are those the last renderer walk left in the fields.
void textFrameBare(int frame)
{
    World& w = *g_world;
    CanvasRenderingContext2D& context = *w.renderer->getCanvasContext();
    for (int i = 0; i < kChangingTexts; ++i) {
        auto& field = static_cast<TextField&>(*w.nodes[static_cast<std::size_t>(kSprites + 1 + kStaticTexts + i)]);
        const Rect& r = field.textureRect;
        // Moves the drawing by the rectangle's origin, so that its top left corner falls on the
        // texture's (0, 0). The quad loop adds r.x and r.y back when placing the texture.
        context.setTransform(1, 0, 0, 1, -r.x, -r.y);
        context.resize(static_cast<std::int32_t>(r.width - r.x), static_cast<std::int32_t>(r.height - r.y));
        context.nativeSetFontInfo(14, false, false);
        context.nativeSetFillStyle(0xFFFFFFFF);
        context.fillText("score " + std::to_string(frame * 7 + i), 0, 7);
        // Hands the field's texture over and stores the one returned, so the quad loop below picks
        // up the new raster.
        field.raster.texture = context.renderToTexture(std::move(field.raster.texture));
    }
    w.vertices.clear();
    std::vector<GLuint> textures;
    for (int i = 0; i < kStaticTexts + kChangingTexts; ++i) {
        auto& field = static_cast<TextField&>(*w.nodes[static_cast<std::size_t>(kSprites + 1 + i)]);
        const Rect& r = field.textureRect;
        const float m[6] = {1, 0, 0, 1, field.x + r.x, field.y + r.y};
        pushQuad(w.vertices, m, r.width - r.x, r.height - r.y, 0, 0, 1, 1);
        // A field without a raster still adds an entry, keeping textures[q] in step with quad q.
        textures.push_back(field.raster.texture ? field.raster.texture->glName() : 0);
    }
    // Comes after the canvas work, so that the state set here is what the draws use. It passes no
    // texture, because each draw binds its own.
    bindBare(0);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(w.vertices.size() * 4), w.vertices.data(), GL_STREAM_DRAW);
    for (std::size_t q = 0; q < textures.size(); ++q) {
        GlStateShadow::bindTexture(GL_TEXTURE_2D, textures[q]);
        // Six 16-bit indices make 12 bytes per quad: q = 3 starts at byte 36, index 18, and draws
        // vertices 12 to 15.
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(q * 12));
    }
}

// Numbers frames from 1, raising the count on each call so that no two calls draw the same frame,
// and converts nanoseconds to milliseconds.
template<typename Frame>
void timed(benchmark::State& state, const std::string& name, Frame frame)
{
    int count = 0;
    g_msPerFrame[name] = bestRoundNanoseconds(state, [&] { frame(++count); }) / 1e6;
}

void BM_Sprites_Renderer(benchmark::State& state)
{
    timed(state, "10,000 sprites/renderer", spriteFrameRenderer);
}
void BM_Sprites_Bare(benchmark::State& state)
{
    timed(state, "10,000 sprites/bare", spriteFrameBare);
}
void BM_Texts_Renderer(benchmark::State& state)
{
    timed(state, "550 texts, 50 changing/renderer", textFrameRenderer);
}
// Does its own walk first, so it also works when a filter leaves out the renderer benchmark.
void BM_Texts_Bare(benchmark::State& state)
{
    // The fields' textures and rectangles come from one walk of the renderer.
    textFrameRenderer(0);
    timed(state, "550 texts, 50 changing/bare", textFrameBare);
}
BENCHMARK(BM_Sprites_Renderer)->Iterations(20);
BENCHMARK(BM_Sprites_Bare)->Iterations(20);
BENCHMARK(BM_Texts_Renderer)->Iterations(20);
BENCHMARK(BM_Texts_Bare)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (!setUp())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-34s %12s %10s %7s\n", "frame", "renderer ms", "bare ms", "ratio");
    for (const char* name : {"10,000 sprites", "550 texts, 50 changing"}) {
        // Indexing the map adds 0 for a benchmark that did not run; a bare time of 0 then prints a
        // ratio of 0 instead of dividing by it.
        double renderer = g_msPerFrame[std::string(name) + "/renderer"];
        double bare = g_msPerFrame[std::string(name) + "/bare"];
        std::printf("%-34s %12.3f %10.3f %7.3f\n", name, renderer, bare, bare > 0 ? renderer / bare : 0.0);
    }
    // The targets are only printed; the exit code stays 0 whatever the ratios are.
    std::printf("targets: sprites <= 2, texts <= 1.5\n");
    return 0;
}
