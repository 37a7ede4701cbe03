#pragma once

// The 2D rendering context of a canvas: keeps the state that outlives a painter
// frame (transform and its stack, alpha, composite, styles, text settings),
// turns each call into painter calls, culls what falls outside the canvas, and
// renders the recorded frame into its render target when pixels are needed or
// the runtime frame ends. Frames open lazily; each new frame gets the whole
// canvas state re-applied, so state lasts across frames as in a browser, the clips
// in force included. Main thread.

#include "runtime/graphics/canvas/CanvasRenderTarget.h"
#include "runtime/graphics/gl/ContextAttachment.h"
#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/graphics/painter/VectorPainter.h"
#include "runtime/web/dom/CanvasContext.h"

#include <JavaScriptCore/JavaScript.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class FontCache;
class Image;
class ResourceLocator;
class TextGradient;
class TextRenderer;
class WebGLTexture;

class CanvasRenderingContext2D final : public CanvasContext, public IViewportSource {
public:
    using Transform = std::array<float, 6>;

    // On the shared 2D context; null when the painter cannot be made. engine may be null (a
    // context made outside a runtime); `fonts` (may be null: no text) must outlive the context.
    static ObjectRef<CanvasRenderingContext2D> create(HTMLCanvasElement* canvas, Shared2dContext& shared,
                                                      NativeContext* engine, FontCache* fonts,
                                                      ResourceLocator* locator);
    ~CanvasRenderingContext2D() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    // Frame control.
    void beginFrame();
    void flush(bool force);
    void commit() override;
    // The texture that holds the canvas's pixels: the rows painted in memory that it lacks are
    // uploaded first (the 2D GL context is current after that).
    std::uint32_t textureId() const override;
    std::int32_t textureWidth() const override { return m_target->width(); }
    std::int32_t textureHeight() const override { return m_target->height(); }
    std::uint64_t pictureVersion() const override { return m_pictureVersion; }
    bool takeChangedArea(std::int32_t area[4]) override;
    std::uint32_t getTextureId() const { return textureId(); }
    bool frameBegun() const { return m_frameBegun; }
    void makeCurrent() override;
    void resize(std::int32_t width, std::int32_t height) override;
    // Cleared, at its defaults and at the size, even the one it has (the page set the size).
    void resetToSize(std::int32_t width, std::int32_t height) override;
    bool makeRoomForSize(std::int32_t width, std::int32_t height) override;
    void setCanvasWidth(std::int32_t width) { m_target->resize(width, m_target->height()); }
    void setCanvasHeight(std::int32_t height) { m_target->resize(m_target->width(), height); }
    CanvasRenderTarget& renderTarget() { return *m_target; }

    GLRect viewportRect() const override { return {0, 0, m_target->width(), m_target->height()}; }
    GLRect scissorRect() const override { return viewportRect(); }

    // Transform and state.
    void scale(float sx, float sy);
    void rotate(float angle);
    void translate(float x, float y);
    void transform(float a, float b, float c, float d, float e, float f);
    void setTransform(float a, float b, float c, float d, float e, float f);
    void save();
    void restore();
    const Transform& currentTransform() const { return m_state.transform; }
    void nativeSetGlobalAlpha(float alpha);
    void nativeSetComposite(std::int32_t index);

    // Styles.
    void nativeSetFillStyle(std::uint32_t color);
    void setFillGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength);
    void nativeSetStrokeStyle(std::uint32_t color);
    void setStrokeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength);
    void nativeSetLineWidth(float width);
    void nativeSetLineCap(std::int32_t cap);
    void nativeSetFontInfo(float size, bool bold, bool italic);
    void nativeSetFontPath(const std::string& family);
    void nativeSetTextBaseline(const std::string& text);
    void nativeSetTextAlign(const std::string& text);
    std::int32_t textBaseline() const { return m_state.textBaseline; }
    std::int32_t textAlign() const { return m_state.textAlign; }

    // Paths.
    void beginPath();
    void closePath();
    void rect(float x, float y, float w, float h);
    void fill();
    void stroke();
    void clip();
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    void quadraticCurveTo(float cpx, float cpy, float x, float y);
    void bezierCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void nativeArc(float x, float y, float radius, float start, float end, bool anticlockwise);
    bool hasPendingMove() const { return m_hasPendingMove; }

    // Rectangles, images, pixels.
    void fillRect(float x, float y, float w, float h);
    void clearRect(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);
    // values: 2 (dx, dy), 4 (dx, dy, dw, dh) or 8 (sx, sy, sw, sh, dx, dy, dw, dh) numbers.
    void nativeDrawImage(Image* image, const float* values, std::size_t count);
    void nativeDrawCanvas(HTMLCanvasElement* source, const float* values, std::size_t count);
    void nativePutImageData(const std::uint8_t* bytes, std::size_t byteLength, std::int32_t width, std::int32_t height,
                            std::int32_t dx, std::int32_t dy, std::int32_t dirtyX, std::int32_t dirtyY,
                            std::int32_t dirtyWidth, std::int32_t dirtyHeight);
    // False, writing nothing, unless w, h > 0 and the destination holds w x h x 4 bytes.
    bool nativeGetImageData(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* destination,
                            std::size_t byteLength);

    // Text.
    float nativeGetTextWidth(const std::string& text);
    std::int32_t cutTextWithWidth(const std::string& text, float width);
    std::int32_t getMaxTextureSize() const;
    void fillText(const std::string& text, float x, float y) { drawText(text, x, y, false); }
    void strokeText(const std::string& text, float x, float y) { drawText(text, x, y, true); }

    // Textures and files.
    std::string toDataURL() override;
    // Empty when the rectangle or the destination size is not positive or writing fails.
    std::string toTempFilePathSync(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                                   std::int32_t destWidth, std::int32_t destHeight, bool jpeg, float quality);
    void copyToTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level,
                       std::uint32_t internalFormat) override;
    std::vector<std::uint8_t> readUploadPixels(bool premultiplied, std::int32_t& width, std::int32_t& height) override;
    void copyToSubTexture(std::uint32_t texture, std::uint32_t target, std::int32_t level, std::int32_t xOffset,
                          std::int32_t yOffset) override;
    ObjectRef<BoundObject> getSharedTexture() override;
    // The canvas's pixels in memory when its last frame was painted there and nothing has been
    // queued or written since; an empty picture otherwise.
    MemorySurface::Picture heldPixels();
    // Renders into `texture` (the target's own one is deleted) or, with null, detaches the
    // target's texture; either way the texture is the caller's afterwards.
    ObjectRef<WebGLTexture> renderToTexture(ObjectRef<WebGLTexture> texture);

    // The registration with the GL batch; a new one replaces (and unregisters) the old.
    ContextAttachment* batchEntry() const { return m_batchEntry.get(); }
    void setBatchEntry(std::unique_ptr<ContextAttachment> entry) { m_batchEntry = std::move(entry); }

private:
    CanvasRenderingContext2D(HTMLCanvasElement* canvas, Shared2dContext& shared, NativeContext* engine,
                             FontCache* fonts, ResourceLocator* locator);
    // Every setting of the canvas state, as a browser keeps them: what save() keeps and
    // restore() gives back.
    struct CanvasState {
        Transform transform {1, 0, 0, 1, 0, 0};
        float globalAlpha = 1;
        std::int32_t compositeOperation = std::int32_t(CompositeOperation::SourceOver);
        std::uint32_t fillColor = 0xFFFFFFFF;
        std::uint32_t strokeColor = 0x000000FF;
        std::int32_t fillGradientType = -1;
        std::vector<std::uint8_t> fillGradient;
        std::int32_t strokeGradientType = -1;
        std::vector<std::uint8_t> strokeGradient;
        float lineWidth = 1;
        std::int32_t lineCap = 0;
        float fontSize = 10;
        bool fontBold = false;
        bool fontItalic = false;
        // The family or font file last handed to the text renderer; empty for its default.
        std::string fontFamily;
        std::int32_t textBaseline = 0;
        std::int32_t textAlign = 0;
        // The clips in force, outermost first, as the painter set them (in device space): a new
        // frame sets them again. A save shares them; a clip after it adds one of its own.
        std::vector<std::shared_ptr<const PainterClipRegion>> clips;
    };
    struct SavedState {
        CanvasState state;
        // The painter pushed a state of its own for this save, in the frame still open.
        bool painterHolds = false;
        // That push came when the frame began, to hold the clips of the save's level: the
        // painter's state there is its default one, and the restore hands over the saved one.
        bool painterDefaults = false;
    };
    // Makes `state` the context's own (the painter is not told).
    void takeState(CanvasState state);
    void applyStateToFrame();
    // Sets the canvas state to its defaults, as a new canvas has it.
    void resetState();

    void ensureFrame();
    void applyPendingMove();
    bool culled(float x, float y, float w, float h) const;
    // culled, for a draw: one dropped under copy still clears the canvas.
    bool culledDraw(float x, float y, float w, float h);
    void queueQuad(float sx, float sy, float sw, float sh, float sourceWidth, float sourceHeight, float dx, float dy,
                   float dw, float dh, ImageDrawCommand command);
    void readPixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint8_t* destination);
    // The target's texture takes the rows painted in memory that it lacks, for a reader of the
    // texture: GL drawing, a pixel read, the screen.
    void catchUpTexture() const;
    void drawText(const std::string& text, float x, float y, bool strokeText);
    // Another 2D canvas drawn into this one is read where it is, its own texture (or its pixels
    // in memory), not copied: this canvas's queued frame reads `source` until it is flushed, so
    // the source flushes its readers before its own pixels change.
    void readFrom(CanvasRenderingContext2D& source);
    // The queued frame was drawn (or dropped): it reads no other canvas now.
    void finishReading();
    // Flushes the canvases whose queued frames read this one, before its pixels change.
    void settleReaders();
    // The fill's or the stroke's gradient as text paints it; null for a solid colour.
    std::shared_ptr<const TextGradient> textGradient(bool stroke);
    TextRenderer* textRenderer();

    std::unique_ptr<CanvasRenderTarget> m_target;
    std::unique_ptr<VectorPainter> m_painter;
    std::unique_ptr<TextRenderer> m_textRenderer;
    FontCache* m_fonts;
    ResourceLocator* m_locator;
    // The canvas state now; its fill and stroke styles are re-applied to every new frame.
    CanvasState m_state;
    std::vector<SavedState> m_stateStack;
    struct TextGradientCache {
        std::int32_t type = -1;
        std::vector<std::uint8_t> data;
        std::shared_ptr<const TextGradient> gradient;
    };
    // Fill and stroke.
    TextGradientCache m_textGradients[2];
    float m_pendingMoveX = 0;
    float m_pendingMoveY = 0;
    bool m_hasPendingMove = false;
    bool m_frameBegun = false;
    // The version of the picture the texture holds; see ICanvasContext::pictureVersion.
    std::uint64_t m_pictureVersion = 0;
    // States on the painter's stack in this frame (it holds at most PainterContext::maxStates).
    std::int32_t m_painterDepth = 1;
    bool m_sharedTextureValid = false;
    ObjectRef<WebGLTexture> m_sharedTexture;
    std::int32_t m_sharedTextureWidth = 0;
    std::int32_t m_sharedTextureHeight = 0;
    // The canvases whose queued frames read this one's texture, and those this one's reads (held,
    // so that their textures stay until the frame is drawn).
    std::vector<CanvasRenderingContext2D*> m_readers;
    std::vector<ObjectRef<CanvasRenderingContext2D>> m_reading;
    bool m_settlingReaders = false;
    // The texels changed since the last takeChangedArea: within m_changed (x0, y0, x1, y1), or
    // anywhere.
    bool m_changedKnown = false;
    std::array<std::int32_t, 4> m_changed {};
    // Adds what the painter changed to m_changed.
    void gatherPainterChange();
    void addChange(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    std::unique_ptr<ContextAttachment> m_batchEntry;
};

// The 2D context behind a script value of its class; null for anything else.
CanvasRenderingContext2D* canvas2DContextOf(JSContextRef ctx, JSValueRef value);
void installCanvasRenderingContext2DClass(JSContextRef ctx, JSObjectRef target);

} // namespace ostrel
