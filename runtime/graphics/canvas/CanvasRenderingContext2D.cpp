#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"

#include "runtime/core/FileSystem.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/gl/PixelRectangle.h"
#include "runtime/graphics/image/Image.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/graphics/painter/GradientStops.h"
#include "runtime/graphics/text/TextDrawCommand.h"
#include "runtime/graphics/text/TextGradient.h"
#include "runtime/graphics/text/TextRenderer.h"
#include "runtime/graphics/webgl/WebGLObjects.h"
#include "runtime/script/BoundObject.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace ostrel {

namespace {

constexpr float kTinyFontSize = 1.1920929e-7f;

GLuint makeLinearTexture()
{
    GLuint texture = 0;
    texture = GlStateShadow::genTexture();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

// An image's pixels, premultiplied (the painter blends with ONE, ONE_MINUS_SRC_ALPHA), from
// the texture the image keeps: decoded and uploaded once, then shared by every draw of it.
// Only 2D drawing samples that texture, so the painter sets its filter per draw.
class ImageSource final : public ImageDrawSource {
public:
    explicit ImageSource(ObjectRef<Image> image)
        : m_image(std::move(image))
    {
    }
    std::uint32_t textureForDrawing() override { return m_image->drawingTexture(); }
    const void* identity() const override { return m_image.get(); }
    std::unique_ptr<ImageDrawSource> keep() override { return std::make_unique<ImageSource>(std::move(m_image)); }
    bool filterable() const override { return true; }
    MemorySurface::Picture pixelsForPainting() override
    {
        const DecodedImage* pixels = m_image->drawingPixels();
        if (!pixels)
            return {};
        return {pixels->pixels.data(), pixels->width, pixels->height};
    }

private:
    ObjectRef<Image> m_image;
};

// Another canvas's shared texture, held until the command is drawn.
class SharedTextureSource final : public ImageDrawSource {
public:
    explicit SharedTextureSource(ObjectRef<WebGLTexture> texture)
        : m_texture(std::move(texture))
    {
    }
    std::uint32_t textureForDrawing() override { return m_texture ? m_texture->glName() : 0; }
    const void* identity() const override { return m_texture.get(); }
    std::unique_ptr<ImageDrawSource> keep() override
    {
        return std::make_unique<SharedTextureSource>(std::move(m_texture));
    }

private:
    ObjectRef<WebGLTexture> m_texture;
};

// Another 2D canvas, read where it is: its own texture on GL, its pixels in memory when its
// painter holds them. The canvas (and with it its texture) is held until the command is drawn;
// its pixels stay as they were when the draw was queued, since the canvas flushes the frames
// that read it before it changes (CanvasRenderingContext2D::settleReaders).
class CanvasSource final : public ImageDrawSource {
public:
    explicit CanvasSource(ObjectRef<CanvasRenderingContext2D> canvas)
        : m_canvas(std::move(canvas))
    {
    }
    std::uint32_t textureForDrawing() override { return m_canvas ? m_canvas->textureId() : 0; }
    const void* identity() const override { return m_canvas.get(); }
    std::unique_ptr<ImageDrawSource> keep() override { return std::make_unique<CanvasSource>(std::move(m_canvas)); }
    // Only painters sample a 2D canvas's texture (the screen's blit sets its own filter).
    bool filterable() const override { return true; }
    MemorySurface::Picture pixelsForPainting() override
    {
        return m_canvas ? m_canvas->heldPixels() : MemorySurface::Picture {};
    }

private:
    ObjectRef<CanvasRenderingContext2D> m_canvas;
};

// The painter queues text as its own command kind; the text engine draws through a target.
class TextCommandAdapter final : public PainterTextCommand {
public:
    explicit TextCommandAdapter(std::unique_ptr<TextDrawCommand> command)
        : m_command(std::move(command))
    {
    }
    void execute(std::int32_t, std::int32_t, bool) override
    {
        GLTextDrawTarget target;
        m_command->execute(target);
    }
    bool oneToOne() const override { return m_command->oneToOne(); }
    bool stroke() const override { return m_command->stroke(); }
    void paint(BitmapTarget& target) override
    {
        // The line is rasterised as for GL; its bitmap goes to the target instead of a texture.
        class Capture final : public TextDrawTarget {
        public:
            explicit Capture(BitmapTarget& target)
                : m_target(target)
            {
            }
            void uploadGlyphBitmap(unsigned, std::int32_t width, std::int32_t height,
                                   const std::uint8_t* pixels) override
            {
                m_bitmap = {pixels, width, height};
            }
            void drawGlyphQuad(unsigned, const TextQuad& quad) override
            {
                // Corner 1 is the bitmap's top-left.
                m_target.drawBitmap(m_bitmap, quad[4], quad[5]);
            }

        private:
            BitmapTarget& m_target;
            MemorySurface::Picture m_bitmap;
        };
        Capture capture(target);
        m_command->execute(capture);
    }

private:
    std::unique_ptr<TextDrawCommand> m_command;
};

void normalise(float& origin, float& size)
{
    if (size < 0) {
        origin += size;
        size = -size;
    }
}

} // namespace

CanvasRenderingContext2D::CanvasRenderingContext2D(HTMLCanvasElement* canvas, Shared2dContext& shared,
                                                   NativeContext* engine, FontCache* fonts, ResourceLocator* locator)
    : CanvasContext(canvas, Kind2D, engine)
    , m_target(canvas
                   ? std::make_unique<CanvasRenderTarget>(shared, std::int32_t(id()), canvas->width(), canvas->height())
                   : std::make_unique<CanvasRenderTarget>(shared, std::int32_t(id())))
    , m_fonts(fonts)
    , m_locator(locator)
{
    makeCurrent();
    // A frame painted in memory needs no stencil: only one drawn with GL fits it to the canvas.
    m_painter = VectorPainter::create(7, 0, m_target->framebuffer(), m_target->stencilBuffer(),
                                      shared.painterPrograms(7, 0), [this] { m_target->bindStencil(); });
}

ObjectRef<CanvasRenderingContext2D> CanvasRenderingContext2D::create(HTMLCanvasElement* canvas, Shared2dContext& shared,
                                                                     NativeContext* engine, FontCache* fonts,
                                                                     ResourceLocator* locator)
{
    ObjectRef<CanvasRenderingContext2D> context(new CanvasRenderingContext2D(canvas, shared, engine, fonts, locator));
    // A canvas the limits or the graphics memory budget leave without storage gets no context.
    if (!context->m_painter || (canvas && !context->m_target->hasStorage()))
        return {};
    return context;
}

CanvasRenderingContext2D::~CanvasRenderingContext2D()
{
    finishReading();
    // A reader holds its sources, so none reads this one now; the list is empty.
    m_readers.clear();
    if (m_target) {
        makeCurrent();
        m_sharedTexture.reset();
        m_textRenderer.reset();
        m_painter.reset();
        if (m_target->shared2dContext()->renderTarget() == m_target.get())
            m_target->shared2dContext()->setRenderTarget(nullptr);
        m_target.reset();
    }
}

void CanvasRenderingContext2D::makeCurrent()
{
    m_target->glContext()->makeCurrent();
    m_target->shared2dContext()->setRenderTarget(m_target.get());
}

// Frames -------------------------------------------------------------------------------

void CanvasRenderingContext2D::applyStateToFrame()
{
    const Transform& t = m_state.transform;
    m_painter->transform(t[0], t[1], t[2], t[3], t[4], t[5]);
    m_painter->setGlobalAlpha(m_state.globalAlpha);
    m_painter->setCompositeOperation(m_state.compositeOperation);
    if (m_state.fillGradientType >= 0)
        m_painter->setFillGradient(m_state.fillGradientType, m_state.fillGradient.data(), m_state.fillGradient.size());
    else
        m_painter->setFillColor(m_state.fillColor);
    if (m_state.strokeGradientType >= 0)
        m_painter->setStrokeGradient(m_state.strokeGradientType, m_state.strokeGradient.data(),
                                     m_state.strokeGradient.size());
    else
        m_painter->setStrokeColor(m_state.strokeColor);
    m_painter->setStrokeWidth(m_state.lineWidth);
    m_painter->setLineCap(m_state.lineCap);
}

void CanvasRenderingContext2D::beginFrame()
{
    m_painter->beginFrame(m_target->width(), m_target->height());
    m_hasPendingMove = false;
    m_frameBegun = true;
    m_painterDepth = 1;
    // The clips in force when the last frame ended hold in this one, each on the painter's
    // state of the save it came after, so that the restore that drops it drops it here too.
    std::size_t set = 0;
    auto setClips = [this, &set](const CanvasState& state) {
        for (; set < state.clips.size(); ++set)
            m_painter->clipToRegion(*state.clips[set]);
    };
    for (SavedState& saved : m_stateStack) {
        setClips(saved.state);
        saved.painterHolds = m_painterDepth < PainterContext::maxStates;
        saved.painterDefaults = saved.painterHolds;
        if (saved.painterHolds) {
            m_painter->save();
            ++m_painterDepth;
        }
    }
    setClips(m_state);
    applyStateToFrame();
    m_sharedTextureValid = false;
}

void CanvasRenderingContext2D::ensureFrame()
{
    if (!m_frameBegun)
        beginFrame();
}

void CanvasRenderingContext2D::flush(bool force)
{
    if (!m_frameBegun && !m_target->dirty() && !force)
        return;
    // Recorded drawing, or a storage the bind makes anew: the screen has a new picture to show.
    // A forced flush of a drawn target (a pixel read) changes nothing.
    if (m_frameBegun || m_target->dirty()) {
        // The frames that read this canvas are drawn first, from the pixels they were queued on.
        settleReaders();
        m_pictureVersion = m_target->shared2dContext()->nextPictureVersion();
    }
    // New storage (a resize, a texture lent out) holds nothing the painter kept.
    if (m_target->dirty() && m_painter)
        m_painter->targetChanged();
    if (m_target->dirty())
        m_changedKnown = false;
    m_target->bind();
    if (m_frameBegun) {
        GlStateShadow::enable(GL_BLEND);
        GlStateShadow::blendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GlStateShadow::disable(GL_STENCIL_TEST);
        m_painter->endFrame();
        m_frameBegun = false;
        if (m_textRenderer)
            m_textRenderer->frameEnded();
        finishReading();
        gatherPainterChange();
    }
    // A forced flush is for a reader of the pixels in the texture.
    if (force)
        catchUpTexture();
}

std::uint32_t CanvasRenderingContext2D::textureId() const
{
    catchUpTexture();
    return m_target->texture();
}

void CanvasRenderingContext2D::catchUpTexture() const
{
    if (!m_painter || !m_painter->textureBehind())
        return;
    m_target->glContext()->makeCurrent();
    m_painter->catchUpTexture();
}

void CanvasRenderingContext2D::gatherPainterChange()
{
    std::int32_t area[4];
    if (!m_painter || !m_painter->takeChangedArea(area)) {
        m_changedKnown = false;
        return;
    }
    addChange(area[0], area[1], area[2], area[3]);
}

void CanvasRenderingContext2D::addChange(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    if (!m_changedKnown || x0 >= x1 || y0 >= y1)
        return;
    if (m_changed[0] >= m_changed[2] || m_changed[1] >= m_changed[3]) {
        m_changed = {x0, y0, x1, y1};
        return;
    }
    m_changed = {std::min(m_changed[0], x0), std::min(m_changed[1], y0), std::max(m_changed[2], x1),
                 std::max(m_changed[3], y1)};
}

bool CanvasRenderingContext2D::takeChangedArea(std::int32_t area[4])
{
    const bool known = m_changedKnown;
    area[0] = m_changed[0];
    area[1] = m_changed[1];
    area[2] = std::max(m_changed[2] - m_changed[0], 0);
    area[3] = std::max(m_changed[3] - m_changed[1], 0);
    m_changedKnown = true;
    m_changed = {};
    return known;
}

void CanvasRenderingContext2D::readFrom(CanvasRenderingContext2D& source)
{
    for (const ObjectRef<CanvasRenderingContext2D>& held : m_reading) {
        if (held.get() == &source)
            return;
    }
    m_reading.push_back(ObjectRef<CanvasRenderingContext2D>::retained(&source));
    source.m_readers.push_back(this);
}

void CanvasRenderingContext2D::finishReading()
{
    // The sources may go with the last reference: each forgets this reader first.
    std::vector<ObjectRef<CanvasRenderingContext2D>> reading = std::move(m_reading);
    m_reading.clear();
    for (const ObjectRef<CanvasRenderingContext2D>& source : reading)
        std::erase(source->m_readers, this);
}

void CanvasRenderingContext2D::settleReaders()
{
    if (m_readers.empty() || m_settlingReaders)
        return;
    m_settlingReaders = true;
    while (!m_readers.empty()) {
        // A reader's flush takes it off the list (and may drop the last reference to another).
        ObjectRef<CanvasRenderingContext2D> reader = ObjectRef<CanvasRenderingContext2D>::retained(m_readers.back());
        reader->makeCurrent();
        reader->flush(false);
        std::erase(m_readers, reader.get());
    }
    m_settlingReaders = false;
    makeCurrent();
}

void CanvasRenderingContext2D::commit()
{
    if (!m_frameBegun && !m_target->dirty())
        return;
    makeCurrent();
    flush(false);
}

void CanvasRenderingContext2D::resize(std::int32_t width, std::int32_t height)
{
    m_target->resize(width, height);
    if (m_frameBegun) {
        makeCurrent();
        flush(false);
    }
}

bool CanvasRenderingContext2D::makeRoomForSize(std::int32_t width, std::int32_t height)
{
    if (!GraphicsMemory::canvasSizeAllowed(width, height, m_target->glContext()->maxTextureSize()))
        return true;
    // The page sets the size, with nothing of this context half drawn: storage larger than it
    // holds may free what the game dropped first (a scene change reusing its atlas canvas).
    // The reference keeps this context through what that frees.
    ObjectRef<CanvasRenderingContext2D> self = ObjectRef<CanvasRenderingContext2D>::retained(this);
    const std::uint64_t wanted = GraphicsMemory::canvasBytes(width, height);
    const std::uint64_t held = m_target->hasStorage()
        ? GraphicsMemory::canvasBytes(m_target->width(), m_target->height())
        : GraphicsMemory::canvasBytes(1, 1);
    return wanted <= held || GraphicsMemory::makeRoom(wanted - held);
}

void CanvasRenderingContext2D::resetToSize(std::int32_t width, std::int32_t height)
{
    // What was drawn before goes with the pixels: the recorded frame is rendered into the old
    // storage first, so that nothing of it lands on the cleared one.
    if (m_frameBegun) {
        makeCurrent();
        flush(false);
    }
    m_target->resize(width, height);
    m_target->setDirty(true);
    resetState();
    m_sharedTextureValid = false;
}

// Transform and state -------------------------------------------------------------------

void CanvasRenderingContext2D::scale(float sx, float sy)
{
    m_state.transform[0] *= sx;
    m_state.transform[1] *= sx;
    m_state.transform[2] *= sy;
    m_state.transform[3] *= sy;
    if (m_frameBegun)
        m_painter->scale(sx, sy);
}

void CanvasRenderingContext2D::rotate(float angle)
{
    float s = std::sin(angle);
    float k = std::cos(angle);
    auto& t = m_state.transform;
    Transform r = t;
    r[0] = t[0] * k + t[2] * s;
    r[1] = t[1] * k + t[3] * s;
    r[2] = t[2] * k - t[0] * s;
    r[3] = t[3] * k - t[1] * s;
    t = r;
    if (m_frameBegun)
        m_painter->rotate(angle);
}

void CanvasRenderingContext2D::translate(float x, float y)
{
    auto& t = m_state.transform;
    t[4] += t[0] * x + t[2] * y;
    t[5] += t[1] * x + t[3] * y;
    if (m_frameBegun)
        m_painter->translate(x, y);
}

void CanvasRenderingContext2D::transform(float p, float q, float r, float s, float u, float v)
{
    const Transform t = m_state.transform;
    m_state.transform = {p * t[0] + q * t[2], p * t[1] + q * t[3],        r * t[0] + s * t[2],
                         r * t[1] + s * t[3], u * t[0] + v * t[2] + t[4], u * t[1] + v * t[3] + t[5]};
    if (m_frameBegun)
        m_painter->transform(p, q, r, s, u, v);
}

void CanvasRenderingContext2D::setTransform(float a, float b, float c, float d, float e, float f)
{
    m_state.transform = {a, b, c, d, e, f};
    if (m_frameBegun) {
        m_painter->setTransform(1, 0, 0, 1, 0, 0);
        m_painter->transform(a, b, c, d, e, f);
    }
}

void CanvasRenderingContext2D::save()
{
    // The painter's state must be pushed too, or a clip set after this save would outlive the
    // matching restore (save is usually the first call of a drawing).
    ensureFrame();
    m_stateStack.push_back({m_state});
    if (m_painterDepth < PainterContext::maxStates) {
        m_painter->save();
        ++m_painterDepth;
        m_stateStack.back().painterHolds = true;
    }
}

void CanvasRenderingContext2D::restore()
{
    // As in a browser, a restore without a save keeps everything.
    if (m_stateStack.empty())
        return;
    SavedState saved = std::move(m_stateStack.back());
    m_stateStack.pop_back();
    bool painterHolds = saved.painterHolds;
    // A gradient costs the painter a texture: only one that differs is handed over again.
    bool fillGradientChanged = saved.state.fillGradientType != m_state.fillGradientType
        || saved.state.fillGradient != m_state.fillGradient;
    bool strokeGradientChanged = saved.state.strokeGradientType != m_state.strokeGradientType
        || saved.state.strokeGradient != m_state.strokeGradient;
    // The clips since the save go with it.
    bool clipsChanged = saved.state.clips != m_state.clips;
    takeState(std::move(saved.state));
    if (!m_frameBegun)
        return;
    if (!painterHolds && clipsChanged) {
        // Past the painter's depth a clip cannot be dropped inside the frame: the frame ends
        // here, and the next one sets the clips left.
        makeCurrent();
        flush(false);
        return;
    }
    if (painterHolds) {
        // The painter goes back to the state it pushed at the save, and drops the clips since.
        m_painter->restore();
        --m_painterDepth;
        if (!saved.painterDefaults)
            return;
    }
    // The save came in an earlier frame (or past the painter's depth): the painter gets the
    // state back.
    const Transform& t = m_state.transform;
    m_painter->setTransform(1, 0, 0, 1, 0, 0);
    m_painter->transform(t[0], t[1], t[2], t[3], t[4], t[5]);
    m_painter->setGlobalAlpha(m_state.globalAlpha);
    m_painter->setCompositeOperation(m_state.compositeOperation);
    if (m_state.fillGradientType < 0)
        m_painter->setFillColor(m_state.fillColor);
    else if (fillGradientChanged || saved.painterDefaults)
        m_painter->setFillGradient(m_state.fillGradientType, m_state.fillGradient.data(), m_state.fillGradient.size());
    if (m_state.strokeGradientType < 0)
        m_painter->setStrokeColor(m_state.strokeColor);
    else if (strokeGradientChanged || saved.painterDefaults)
        m_painter->setStrokeGradient(m_state.strokeGradientType, m_state.strokeGradient.data(),
                                     m_state.strokeGradient.size());
    m_painter->setStrokeWidth(m_state.lineWidth);
    m_painter->setLineCap(m_state.lineCap);
}

void CanvasRenderingContext2D::takeState(CanvasState state)
{
    bool fontChanged = state.fontFamily != m_state.fontFamily;
    m_state = std::move(state);
    if (fontChanged) {
        if (TextRenderer* renderer = textRenderer())
            renderer->restoreFontFamily(m_state.fontFamily);
    }
}

void CanvasRenderingContext2D::resetState()
{
    m_stateStack.clear();
    takeState(CanvasState());
    m_hasPendingMove = false;
}

void CanvasRenderingContext2D::nativeSetGlobalAlpha(float alpha)
{
    m_state.globalAlpha = alpha;
    if (m_frameBegun)
        m_painter->setGlobalAlpha(alpha);
}

void CanvasRenderingContext2D::nativeSetComposite(std::int32_t index)
{
    m_state.compositeOperation = index;
    if (m_frameBegun)
        m_painter->setCompositeOperation(index);
}

// Styles --------------------------------------------------------------------------------

void CanvasRenderingContext2D::nativeSetFillStyle(std::uint32_t color)
{
    ensureFrame();
    m_state.fillColor = color;
    m_state.fillGradientType = -1;
    m_state.fillGradient.clear();
    m_painter->setFillColor(color);
}

void CanvasRenderingContext2D::setFillGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
{
    ensureFrame();
    m_state.fillGradientType = type;
    m_state.fillGradient.assign(data, data + byteLength);
    m_painter->setFillGradient(type, m_state.fillGradient.data(), m_state.fillGradient.size());
}

void CanvasRenderingContext2D::nativeSetStrokeStyle(std::uint32_t color)
{
    ensureFrame();
    m_state.strokeColor = color;
    m_state.strokeGradientType = -1;
    m_state.strokeGradient.clear();
    m_painter->setStrokeColor(color);
}

void CanvasRenderingContext2D::setStrokeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength)
{
    ensureFrame();
    m_state.strokeGradientType = type;
    m_state.strokeGradient.assign(data, data + byteLength);
    m_painter->setStrokeGradient(type, m_state.strokeGradient.data(), m_state.strokeGradient.size());
}

void CanvasRenderingContext2D::nativeSetLineWidth(float width)
{
    ensureFrame();
    m_state.lineWidth = width;
    m_painter->setStrokeWidth(width);
}

void CanvasRenderingContext2D::nativeSetLineCap(std::int32_t cap)
{
    ensureFrame();
    m_state.lineCap = cap == 1 || cap == 2 ? cap : 0;
    m_painter->setLineCap(m_state.lineCap);
}

void CanvasRenderingContext2D::nativeSetFontInfo(float size, bool bold, bool italic)
{
    m_state.fontSize = size;
    m_state.fontBold = bold;
    m_state.fontItalic = italic;
}

TextRenderer* CanvasRenderingContext2D::textRenderer()
{
    if (!m_textRenderer && m_fonts)
        m_textRenderer = std::make_unique<TextRenderer>(*m_fonts, m_locator);
    return m_textRenderer.get();
}

void CanvasRenderingContext2D::nativeSetFontPath(const std::string& family)
{
    m_state.fontFamily = family;
    if (TextRenderer* renderer = textRenderer())
        renderer->setFontFamily(family);
}

void CanvasRenderingContext2D::nativeSetTextBaseline(const std::string& text)
{
    static constexpr const char* names[] = {"alphabetic", "top", "hanging", "middle", "ideographic", "bottom"};
    m_state.textBaseline = 3;
    for (std::int32_t i = 0; i < 6; ++i)
        if (text == names[i])
            m_state.textBaseline = i;
}

void CanvasRenderingContext2D::nativeSetTextAlign(const std::string& text)
{
    // Canvas text runs left to right: "start" is the left edge and "end" the right one.
    m_state.textAlign = text == "center" ? 1 : text == "right" || text == "end" ? 2 : 0;
}

// Paths ---------------------------------------------------------------------------------

void CanvasRenderingContext2D::beginPath()
{
    ensureFrame();
    m_painter->beginPath();
}

void CanvasRenderingContext2D::closePath()
{
    ensureFrame();
    m_painter->closePath();
}

void CanvasRenderingContext2D::rect(float x, float y, float w, float h)
{
    ensureFrame();
    m_painter->rect(x, y, w, h);
}

void CanvasRenderingContext2D::fill()
{
    ensureFrame();
    m_painter->fill();
}

void CanvasRenderingContext2D::stroke()
{
    ensureFrame();
    m_painter->stroke();
}

void CanvasRenderingContext2D::clip()
{
    ensureFrame();
    auto region = std::make_shared<PainterClipRegion>();
    // A clip made since the last save is this level's: a new one intersects with it into one
    // region, as in a browser, so clipping every frame without a restore keeps one clip.
    std::size_t saved = m_stateStack.empty() ? 0 : m_stateStack.back().state.clips.size();
    if (m_state.clips.size() <= saved) {
        if (m_painter->clip(region.get()))
            m_state.clips.push_back(std::move(region));
        return;
    }
    if (!m_painter->clipRegion(*region))
        return;
    const PainterClipRegion& inForce = *m_state.clips.back();
    if (clip_region::same(inForce, *region))
        return;
    if (std::optional<PainterClipRegion> narrowed = clip_region::intersection(inForce, *region)) {
        auto kept = std::make_shared<const PainterClipRegion>(std::move(*narrowed));
        m_painter->clipToRegion(*kept, true);
        m_state.clips.back() = std::move(kept);
        return;
    }
    // Two shapes whose intersection has no exact outline: the new clip goes inside the other.
    m_painter->clipToRegion(*region);
    m_state.clips.push_back(std::move(region));
}

void CanvasRenderingContext2D::moveTo(float x, float y)
{
    ensureFrame();
    m_pendingMoveX = x;
    m_pendingMoveY = y;
    m_hasPendingMove = true;
}

void CanvasRenderingContext2D::applyPendingMove()
{
    ensureFrame();
    if (m_hasPendingMove) {
        m_painter->moveTo(m_pendingMoveX, m_pendingMoveY);
        m_hasPendingMove = false;
    }
}

void CanvasRenderingContext2D::lineTo(float x, float y)
{
    applyPendingMove();
    m_painter->lineTo(x, y);
}

void CanvasRenderingContext2D::quadraticCurveTo(float cpx, float cpy, float x, float y)
{
    applyPendingMove();
    m_painter->quadTo(cpx, cpy, x, y);
}

void CanvasRenderingContext2D::bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y)
{
    applyPendingMove();
    m_painter->bezierTo(c1x, c1y, c2x, c2y, x, y);
}

void CanvasRenderingContext2D::nativeArc(float x, float y, float radius, float start, float end, bool anticlockwise)
{
    applyPendingMove();
    m_painter->arc(anticlockwise, x, y, radius, start, end);
}

// Rectangles and images -----------------------------------------------------------------

bool CanvasRenderingContext2D::culled(float x, float y, float w, float h) const
{
    normalise(x, w);
    normalise(y, h);
    const Transform& t = m_state.transform;
    float minX = 3.4028235e38f, minY = 3.4028235e38f, maxX = -1, maxY = -1;
    const float xs[2] = {x, x + w};
    const float ys[2] = {y, y + h};
    for (float px : xs)
        for (float py : ys) {
            float dx = t[0] * px + t[2] * py + t[4];
            float dy = t[1] * px + t[3] * py + t[5];
            minX = std::min(minX, dx);
            minY = std::min(minY, dy);
            maxX = std::max(maxX, dx);
            maxY = std::max(maxY, dy);
        }
    return !(maxX > 0 && maxY > 0 && minX < float(m_target->width()) && minY < float(m_target->height()));
}

bool CanvasRenderingContext2D::culledDraw(float x, float y, float w, float h)
{
    if (!culled(x, y, w, h))
        return false;
    // Under copy, source-in and the others that keep nothing outside the shape, even a shape
    // off the canvas leaves nothing of the old picture.
    if (BlendState::forCompositeOperation(m_state.compositeOperation).drawing() != CompositeDrawing::Direct) {
        ensureFrame();
        m_painter->clearView();
    }
    return true;
}

void CanvasRenderingContext2D::fillRect(float x, float y, float w, float h)
{
    if (culledDraw(x, y, w, h))
        return;
    ensureFrame();
    m_painter->fillRect(x, y, w, h);
}

void CanvasRenderingContext2D::clearRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    if (!w || !h || culled(float(x), float(y), float(w), float(h)))
        return;
    ensureFrame();
    m_painter->clearRect(float(x), float(y), float(w), float(h));
}

void CanvasRenderingContext2D::queueQuad(float sx, float sy, float sw, float sh, float sourceWidth, float sourceHeight,
                                         float dx, float dy, float dw, float dh, ImageDrawCommand command)
{
    normalise(sx, sw);
    normalise(sy, sh);
    normalise(dx, dw);
    normalise(dy, dh);
    float u0 = sx / sourceWidth, u1 = (sx + sw) / sourceWidth;
    float v0 = sy / sourceHeight, v1 = (sy + sh) / sourceHeight;
    const Transform& t = m_state.transform;
    auto corner = [&](float x, float y, float u, float v) {
        PainterVertex vertex {};
        vertex.x = t[0] * x + t[2] * y + t[4];
        vertex.y = t[1] * x + t[3] * y + t[5];
        vertex.u = u;
        vertex.v = v;
        return vertex;
    };
    command.vertices = {corner(dx, dy + dh, u0, v1), corner(dx, dy, u0, v0), corner(dx + dw, dy + dh, u1, v1),
                        corner(dx + dw, dy, u1, v0)};
    // Drawn at its own size by a transform that only moves it, from whole texels to whole
    // device pixels: no pixel centre falls between two texels.
    auto whole = [](float f) { return f == std::floor(f); };
    command.pixelAligned = t[0] == 1 && t[1] == 0 && t[2] == 0 && t[3] == 1 && dw == sw && dh == sh && whole(sx)
        && whole(sy) && whole(command.vertices[1].x) && whole(command.vertices[1].y);
    m_painter->drawImage(std::move(command));
}

namespace {

// The three argument forms as (sx, sy, sw, sh, dx, dy, dw, dh); false for another count.
bool imageRects(const float* v, std::size_t count, float sourceWidth, float sourceHeight, float out[8])
{
    if (count == 2) {
        float r[8] = {0, 0, sourceWidth, sourceHeight, v[0], v[1], sourceWidth, sourceHeight};
        std::copy_n(r, 8, out);
        return true;
    }
    if (count == 4) {
        float r[8] = {0, 0, sourceWidth, sourceHeight, v[0], v[1], v[2], v[3]};
        std::copy_n(r, 8, out);
        return true;
    }
    if (count == 8) {
        std::copy_n(v, 8, out);
        return true;
    }
    return false;
}

// A source rectangle reaching past the source is cut to it, and the destination with it in
// proportion, as a browser does: no texel is stretched over the part that lies outside. False
// when nothing of the source is left.
bool clipToSource(float r[8], float sourceWidth, float sourceHeight)
{
    normalise(r[0], r[2]);
    normalise(r[1], r[3]);
    normalise(r[4], r[6]);
    normalise(r[5], r[7]);
    float x0 = std::max(r[0], 0.0f), x1 = std::min(r[0] + r[2], sourceWidth);
    float y0 = std::max(r[1], 0.0f), y1 = std::min(r[1] + r[3], sourceHeight);
    if (!(x1 > x0) || !(y1 > y0))
        return false;
    if (x0 == r[0] && x1 == r[0] + r[2] && y0 == r[1] && y1 == r[1] + r[3])
        return true;
    float scaleX = r[6] / r[2], scaleY = r[7] / r[3];
    r[4] += (x0 - r[0]) * scaleX;
    r[6] = (x1 - x0) * scaleX;
    r[5] += (y0 - r[1]) * scaleY;
    r[7] = (y1 - y0) * scaleY;
    r[0] = x0;
    r[2] = x1 - x0;
    r[1] = y0;
    r[3] = y1 - y0;
    return true;
}

} // namespace

void CanvasRenderingContext2D::nativeDrawImage(Image* image, const float* values, std::size_t count)
{
    if (!image) {
        nativeLog(LogLevel::Error, "nativeDrawImage: image is null");
        return;
    }
    float w = float(image->width()), h = float(image->height());
    float r[8];
    if (!w || !h || !imageRects(values, count, w, h, r))
        return;
    if (std::int32_t(r[2]) == 0 || std::int32_t(r[3]) == 0 || std::int32_t(r[6]) == 0 || std::int32_t(r[7]) == 0)
        return;
    if (!clipToSource(r, w, h) || culledDraw(r[4], r[5], r[6], r[7]))
        return;
    ensureFrame();
    ImageSource source(ObjectRef<Image>::retained(image));
    ImageDrawCommand command;
    command.source = &source;
    queueQuad(r[0], r[1], r[2], r[3], w, h, r[4], r[5], r[6], r[7], std::move(command));
}

void CanvasRenderingContext2D::nativeDrawCanvas(HTMLCanvasElement* source, const float* values, std::size_t count)
{
    if (!source)
        return;
    float w = float(source->width()), h = float(source->height());
    float r[8];
    if (!w || !h || !imageRects(values, count, w, h, r))
        return;
    if (std::int32_t(r[2]) == 0 || std::int32_t(r[3]) == 0 || std::int32_t(r[6]) == 0 || std::int32_t(r[7]) == 0)
        return;
    if (!clipToSource(r, w, h) || culledDraw(r[4], r[5], r[6], r[7]))
        return;
    CanvasContext* sourceContext = source->context();
    if (!sourceContext) {
        clearRect(std::int32_t(r[4]), std::int32_t(r[5]), std::int32_t(r[6]), std::int32_t(r[7]));
        return;
    }
    // Another 2D canvas is drawn from where its pixels are; only a canvas drawn into itself
    // needs a copy of what it held (a texture cannot be read while it is drawn into).
    if (auto* canvas2D = dynamic_cast<CanvasRenderingContext2D*>(sourceContext); canvas2D && canvas2D != this) {
        canvas2D->makeCurrent();
        canvas2D->flush(false);
        // Its texture is uploaded only if this frame is drawn with GL (CanvasSource).
        if (!canvas2D->m_target->texture())
            return;
        makeCurrent();
        ensureFrame();
        readFrom(*canvas2D);
        CanvasSource canvasSource(ObjectRef<CanvasRenderingContext2D>::retained(canvas2D));
        ImageDrawCommand command;
        command.source = &canvasSource;
        queueQuad(r[0], r[1], r[2], r[3], w, h, r[4], r[5], r[6], r[7], std::move(command));
        return;
    }
    ObjectRef<BoundObject> shared = sourceContext->getSharedTexture();
    auto* texture = dynamic_cast<WebGLTexture*>(shared.get());
    if (!texture)
        return;
    // getSharedTexture may have switched the bound target to the source canvas.
    makeCurrent();
    ensureFrame();
    SharedTextureSource canvasTexture(ObjectRef<WebGLTexture>::retained(texture));
    ImageDrawCommand command;
    command.source = &canvasTexture;
    queueQuad(r[0], r[1], r[2], r[3], w, h, r[4], r[5], r[6], r[7], std::move(command));
}

void CanvasRenderingContext2D::nativePutImageData(const std::uint8_t* bytes, std::size_t byteLength, std::int32_t width,
                                                  std::int32_t height, std::int32_t dx, std::int32_t dy,
                                                  std::int32_t dirtyX, std::int32_t dirtyY, std::int32_t dirtyWidth,
                                                  std::int32_t dirtyHeight)
{
    if (!bytes || width <= 0 || height <= 0
        || std::uint64_t(byteLength) < std::uint64_t(width) * std::uint64_t(height) * 4)
        return;
    // The dirty rectangle is cut to the image data as a browser does (a negative size counts
    // back from its corner), in 64 bits since script gives any values.
    std::int64_t left = dirtyX, top = dirtyY, right = left + std::int64_t(dirtyWidth),
                 bottom = top + std::int64_t(dirtyHeight);
    GLRect dirty = clipPixelRectangle(std::min(left, right), std::min(top, bottom), std::abs(right - left),
                                      std::abs(bottom - top), width, height);
    if (dirty.width <= 0 || dirty.height <= 0)
        return;
    // As in a browser the pixels replace the canvas's own, in canvas pixels: no transform,
    // global alpha, composite operation or clip, and a transparent pixel leaves transparency.
    // The part that lands on the canvas is what is written.
    std::int64_t destinationX = std::int64_t(dx) + dirty.x, destinationY = std::int64_t(dy) + dirty.y;
    GLRect onCanvas = clipPixelRectangle(destinationX, destinationY, dirty.width, dirty.height, m_target->width(),
                                         m_target->height());
    if (onCanvas.width <= 0 || onCanvas.height <= 0)
        return;
    std::size_t sourceX = std::size_t(onCanvas.x - std::int64_t(dx)),
                sourceY = std::size_t(onCanvas.y - std::int64_t(dy));
    // The canvas keeps premultiplied colour, top row first.
    std::vector<std::uint8_t> rows(std::size_t(onCanvas.width) * std::size_t(onCanvas.height) * 4);
    for (std::size_t row = 0; row < std::size_t(onCanvas.height); ++row) {
        const std::uint8_t* from = bytes + ((sourceY + row) * std::size_t(width) + sourceX) * 4;
        std::uint8_t* to = rows.data() + row * std::size_t(onCanvas.width) * 4;
        for (std::size_t i = 0; i < std::size_t(onCanvas.width) * 4; i += 4) {
            unsigned alpha = from[i + 3];
            for (int c = 0; c < 3; ++c)
                to[i + c] = std::uint8_t((from[i + c] * alpha + 127) / 255);
            to[i + 3] = std::uint8_t(alpha);
        }
    }
    // What was drawn before lands first; what comes after draws over the new pixels.
    makeCurrent();
    flush(true);
    settleReaders();
    m_pictureVersion = m_target->shared2dContext()->nextPictureVersion();
    m_sharedTextureValid = false;
    if (m_painter)
        m_painter->targetChanged();
    m_changedKnown = false;
    GlStateShadow::pixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, m_target->texture());
    GlStateShadow::texSubImage2D(GL_TEXTURE_2D, 0, onCanvas.x, onCanvas.y, onCanvas.width, onCanvas.height, GL_RGBA,
                                 GL_UNSIGNED_BYTE, rows.data());
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
}

void CanvasRenderingContext2D::readPixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                          std::uint8_t* destination)
{
    makeCurrent();
    flush(true);
    glFlush();
    GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, 1);
    // Script chooses the rectangle: only the part on the canvas reaches GL, the rest reads zero.
    readPixelsClipped(x, y, w, h, m_target->width(), m_target->height(), GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, destination);
    // The canvas holds premultiplied colour; script and image files see it straight, as in a browser.
    unpremultiplyAlpha(destination, std::size_t(w) * std::size_t(h));
}

std::vector<std::uint8_t> CanvasRenderingContext2D::readUploadPixels(bool premultiplied, std::int32_t& width,
                                                                     std::int32_t& height)
{
    width = m_target->width();
    height = m_target->height();
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    makeCurrent();
    flush(true);
    glFlush();
    GlStateShadow::pixelStorei(GL_PACK_ALIGNMENT, 1);
    readPixelsClipped(0, 0, width, height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, 4, 1, pixels.data());
    if (!premultiplied)
        unpremultiplyAlpha(pixels.data(), std::size_t(width) * std::size_t(height));
    return pixels;
}

bool CanvasRenderingContext2D::nativeGetImageData(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                                  std::uint8_t* destination, std::size_t byteLength)
{
    // The destination is script memory: never write past its end.
    if (!destination || w <= 0 || h <= 0 || std::uint64_t(byteLength) < std::uint64_t(w) * std::uint64_t(h) * 4) {
        nativeLog(LogLevel::Error, "getImageData: %zu bytes for %dx%d pixels", byteLength, w, h);
        return false;
    }
    readPixels(x, y, w, h, destination);
    return true;
}

// Text ----------------------------------------------------------------------------------

float CanvasRenderingContext2D::nativeGetTextWidth(const std::string& text)
{
    if (!(std::fabs(m_state.fontSize) > kTinyFontSize) || text.empty())
        return 0;
    TextRenderer* renderer = textRenderer();
    return renderer ? renderer->measureText(text, m_state.fontBold, m_state.fontItalic, m_state.fontSize) : 0;
}

std::int32_t CanvasRenderingContext2D::cutTextWithWidth(const std::string& text, float width)
{
    if (std::fabs(m_state.fontSize) < kTinyFontSize || text.empty())
        return -1;
    TextRenderer* renderer = textRenderer();
    return renderer ? renderer->cutTextWithWidth(text, m_state.fontBold, m_state.fontItalic, width, m_state.fontSize)
                    : -1;
}

std::int32_t CanvasRenderingContext2D::getMaxTextureSize() const
{
    return m_target->glContext()->maxTextureSize();
}

void CanvasRenderingContext2D::drawText(const std::string& text, float x, float y, bool strokeText)
{
    // As in a browser, text at no place (NaN, an infinity) is not drawn.
    if (std::fabs(m_state.fontSize) < kTinyFontSize || text.empty() || !std::isfinite(x) || !std::isfinite(y))
        return;
    ensureFrame();
    TextRenderer* renderer = textRenderer();
    if (!renderer)
        return;
    float width = m_painter->getStrokeWidth();
    auto command = strokeText
        ? TextDrawCommand::createStroke(*renderer, text, m_state.strokeColor, m_state.fontBold, m_state.fontItalic,
                                        m_state.textBaseline, m_state.textAlign, m_state.transform.data(), x, y,
                                        m_state.fontSize, width)
        : TextDrawCommand::createFill(*renderer, text, m_state.fillColor, m_state.fontBold, m_state.fontItalic,
                                      m_state.textBaseline, m_state.textAlign, m_state.transform.data(), x, y,
                                      m_state.fontSize, width);
    if (!command)
        return;
    command->setGradient(textGradient(strokeText));
    m_painter->drawText(std::make_unique<TextCommandAdapter>(std::move(command)));
}

static_assert(TextGradient::kTexels == gradientRampTexels, "text takes the ramp the painter bakes");

std::shared_ptr<const TextGradient> CanvasRenderingContext2D::textGradient(bool stroke)
{
    std::int32_t type = stroke ? m_state.strokeGradientType : m_state.fillGradientType;
    if (type < 0)
        return nullptr;
    const std::vector<std::uint8_t>& data = stroke ? m_state.strokeGradient : m_state.fillGradient;
    // Text drawn every frame with one gradient bakes its colours once.
    TextGradientCache& cache = m_textGradients[stroke ? 1 : 0];
    if (!cache.gradient || cache.type != type || cache.data != data) {
        cache.type = type;
        cache.data = data;
        std::array<float, 6> header;
        std::vector<std::uint8_t> texels(std::size_t(gradientRampTexels) * 4);
        cache.gradient = decodeGradient(type, data.data(), data.size(), header, texels.data())
            ? TextGradient::create(type, header, std::move(texels))
            : nullptr;
    }
    return cache.gradient;
}

// Pixels and textures -------------------------------------------------------------------

std::string CanvasRenderingContext2D::toDataURL()
{
    // The render target keeps at least one pixel; a canvas of none is "data:," as in a browser.
    if (canvas() && (canvas()->width() <= 0 || canvas()->height() <= 0)) {
        nativeLog(LogLevel::Error, "toDataURL: a %d x %d canvas has no pixels to encode", canvas()->width(),
                  canvas()->height());
        return "data:,";
    }
    std::int32_t w = m_target->width(), h = m_target->height();
    std::vector<std::uint8_t> pixels(std::size_t(w) * std::size_t(h) * 4);
    readPixels(0, 0, w, h, pixels.data());
    return encodePngDataURL(pixels.data(), w, h, false, 0, 0);
}

std::string CanvasRenderingContext2D::toTempFilePathSync(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                                         std::int32_t destWidth, std::int32_t destHeight, bool jpeg,
                                                         float quality)
{
    if (w <= 0 || h <= 0 || destWidth <= 0 || destHeight <= 0)
        return {};
    std::uint64_t bytes = std::uint64_t(w) * std::uint64_t(h) * 4;
    if (bytes > std::uint64_t(std::numeric_limits<std::int32_t>::max()))
        return {};
    std::string diskPath, virtualPath;
    FileSystem::makeTempFilePath(&diskPath, &virtualPath, jpeg ? ".jpg" : ".png");
    std::vector<std::uint8_t> pixels(bytes);
    readPixels(x, y, w, h, pixels.data());
    if (!savePixelsToFile(diskPath, pixels.data(), w, h, false, destWidth, destHeight, 4, double(quality) * 100, jpeg))
        return {};
    return virtualPath;
}

void CanvasRenderingContext2D::copyToTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                                             std::uint32_t)
{
    makeCurrent();
    flush(true);
    // The canvas framebuffer holds the top row first, so a straight copy keeps the row order.
    GlStateShadow::activeTexture(GL_TEXTURE0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    glCopyTexImage2D(target, level, GL_RGBA, 0, 0, m_target->width(), m_target->height(), 0);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
}

void CanvasRenderingContext2D::copyToSubTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                                                std::int32_t xOffset, std::int32_t yOffset)
{
    makeCurrent();
    flush(true);
    GlStateShadow::bindTexture(GL_TEXTURE_2D, texture);
    glCopyTexSubImage2D(target, level, xOffset, yOffset, 0, 0, m_target->width(), m_target->height());
    glFlush();
    GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
}

ObjectRef<BoundObject> CanvasRenderingContext2D::getSharedTexture()
{
    if (!m_sharedTextureValid || !m_sharedTexture) {
        makeCurrent();
        flush(true);
        const std::int32_t width = m_target->width(), height = m_target->height();
        // The copy of last time serves again when nothing else holds it (the draws queued on it
        // were drawn by the flush) and it has the size: written over, nothing allocated.
        if (m_sharedTexture && m_sharedTexture->refCount() == 1 && m_sharedTextureWidth == width
            && m_sharedTextureHeight == height) {
            GlStateShadow::activeTexture(GL_TEXTURE0);
            GlStateShadow::bindTexture(GL_TEXTURE_2D, m_sharedTexture->glName());
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
            GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
            m_sharedTextureValid = true;
            return ObjectRef<BoundObject>(ObjectRef<WebGLTexture>::retained(m_sharedTexture.get()));
        }
        GLuint name = makeLinearTexture();
        GlStateShadow::bindTexture(GL_TEXTURE_2D, 0);
        m_sharedTexture = ObjectRef<WebGLTexture>(new WebGLTexture(engine(), name));
        // The copy is a canvas's worth of pixels of its own: the budget counts it until the
        // texture goes, and one it cannot hold, even after freeing what the game dropped where
        // script asked for the draw, is not made.
        const std::uint64_t bytes = GraphicsMemory::canvasBytes(width, height);
        if (!m_sharedTexture->reserveLevel(GL_TEXTURE_2D, 0, bytes)
            && !(GraphicsMemory::makeRoomInCall(bytes) && m_sharedTexture->reserveLevel(GL_TEXTURE_2D, 0, bytes))) {
            nativeLog(LogLevel::Warning,
                      "drawImage: a %d x %d canvas drawn needs a copy the graphics memory budget has no room for; "
                      "nothing drawn",
                      width, height);
            m_sharedTexture = nullptr;
            return {};
        }
        copyToTexture(name, GL_TEXTURE_2D, 0, GL_RGBA);
        m_sharedTextureWidth = width;
        m_sharedTextureHeight = height;
        m_sharedTextureValid = true;
    }
    return ObjectRef<BoundObject>(ObjectRef<WebGLTexture>::retained(m_sharedTexture.get()));
}

MemorySurface::Picture CanvasRenderingContext2D::heldPixels()
{
    if (m_frameBegun || m_target->dirty() || !m_painter)
        return {};
    MemorySurface::Picture picture = m_painter->heldPixels(m_target->texture());
    if (picture.width != m_target->width() || picture.height != m_target->height())
        return {};
    return picture;
}

ObjectRef<WebGLTexture> CanvasRenderingContext2D::renderToTexture(ObjectRef<WebGLTexture> texture)
{
    makeCurrent();
    // The frames that read this canvas are drawn before its texture leaves.
    settleReaders();
    m_changedKnown = false;
    // The texture leaves with the canvas's pixels: the budget counts it from here until it goes.
    const std::uint64_t bytes = GraphicsMemory::canvasBytes(m_target->width(), m_target->height());
    if (texture) {
        if (!texture->reserveLevel(GL_TEXTURE_2D, 0, bytes))
            return {};
        GLuint own = m_target->texture();
        if (own && own != texture->glName())
            GlStateShadow::deleteTexture(own);
        m_target->setTexture(texture->glName());
        m_target->setDirty(true);
        flush(true);
        m_target->setTexture(0);
        m_target->setDirty(true);
        return texture;
    }
    flush(true);
    GLuint own = m_target->texture();
    m_target->setTexture(0);
    m_target->setDirty(true);
    ObjectRef<WebGLTexture> handed(new WebGLTexture(engine(), own));
    // Refused, the texture goes at once (with the reference): the canvas makes a new one anyway.
    if (own && !handed->reserveLevel(GL_TEXTURE_2D, 0, bytes))
        return {};
    return handed;
}

void CanvasRenderingContext2D::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

// Every call a page makes on a context checks its this object here: the bound object's class
// answers it without an engine call, where asking the engine for the script object's class takes
// its lock (script objects of the class are only ever bound to a context).
CanvasRenderingContext2D* canvas2DContextOf(JSContextRef, JSValueRef value)
{
    return boundObjectAs<CanvasRenderingContext2D>(value);
}

} // namespace ostrel
