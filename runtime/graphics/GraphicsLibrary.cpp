#include "runtime/graphics/GraphicsLibrary.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/graphics/OstrelSplash.h"
#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/DrawingBuffer.h"
#include "runtime/graphics/gl/DrawingBufferProgram.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/gl/GlStateShadow.h"
#include "runtime/graphics/gl/GraphicsMemory.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/webgl/ImageCache.h"
#include "runtime/graphics/webgl/WebGLRenderingContext.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

namespace ostrel {

namespace {

std::shared_ptr<const GLContextServices> makeGLServices()
{
    auto services = std::make_shared<GLContextServices>();
    services->makeStateShadow = [] { return std::make_unique<GlStateShadow>(); };
    services->makeDrawingBuffer = [](GLContext& context, bool flip) {
        return std::make_unique<DrawingBuffer>(context, flip);
    };
    services->makeDrawingBufferProgram = [] {
        auto program = std::make_unique<DrawingBufferProgram>();
        program->init();
        return program;
    };
    return services;
}

// A browser answers no context for a canvas it cannot give storage: one past the size
// limits, or (when the canvas draws into storage of its own rather than on the screen) one
// the graphics memory budget cannot hold, even after freeing what the game dropped.
bool canvasMayHaveStorage(HTMLCanvasElement& canvas, std::int32_t kind, NativeContext& context)
{
    auto* screen = static_cast<GLContext*>(context.glContext());
    const std::int32_t maxSide = screen ? screen->maxTextureSize() : 0;
    if (!GraphicsMemory::canvasSizeAllowed(canvas.width(), canvas.height(), maxSide)) {
        nativeLog(LogLevel::Warning, "getContext: a canvas of %d x %d exceeds the canvas size limit", canvas.width(),
                  canvas.height());
        return false;
    }
    const bool onScreen = kind == ICanvasContext::KindWebGL && canvas.isMain() && context.runMode() != 1;
    // Asked by script, which holds the canvas, with nothing half drawn: what the game dropped
    // for this canvas (a scene change drops a level's canvases and asks for the next one's in
    // one frame) may be freed first.
    if (!onScreen && !GraphicsMemory::makeRoom(GraphicsMemory::canvasBytes(canvas.width(), canvas.height()))) {
        nativeLog(LogLevel::Warning, "getContext: a canvas of %d x %d is over the graphics memory budget",
                  canvas.width(), canvas.height());
        return false;
    }
    return true;
}

} // namespace

GraphicsLibrary::GraphicsLibrary()
    : m_glServices(makeGLServices())
    , m_fontCache(std::make_unique<FontCache>())
{
}

GraphicsLibrary::~GraphicsLibrary() = default;

void GraphicsLibrary::clearFontCaches()
{
    m_fontCache->clear();
    ++m_fontCacheClears;
}

WebLibrary::CanvasContextFactory GraphicsLibrary::canvasContextFactory(NativeContext& context)
{
    return [this, &context](HTMLCanvasElement& canvas, std::int32_t kind,
                            std::int32_t attributes) -> ObjectRef<CanvasContext> {
        if (!canvasMayHaveStorage(canvas, kind, context))
            return {};
        if (kind == ICanvasContext::Kind2D)
            return make2dContext(&canvas, context);
        if (kind != ICanvasContext::KindWebGL)
            return {};
        // The root GL context and the image cache were made from this library's own classes.
        WebGLEnvironment environment;
        environment.screen = static_cast<GLContext*>(context.glContext());
        environment.imageCache = static_cast<ImageCache*>(context.imageCache());
        environment.offScreenOnly = context.runMode() == 1;
        return WebGLRenderingContext::create(&canvas, attributes, environment, &context);
    };
}

ObjectRef<CanvasRenderingContext2D> GraphicsLibrary::make2dContext(HTMLCanvasElement* canvas, NativeContext& context)
{
    // Made on first use by the native context, which owns it; the one it holds must be the
    // one made here.
    IShared2dContext* owned = context.getShared2dContext();
    std::shared_ptr<Shared2dContext> shared = m_shared2dContext.lock();
    if (!owned || shared.get() != owned)
        return {};
    return CanvasRenderingContext2D::create(canvas, *shared, &context, m_fontCache.get(), context.getResourceLocator());
}

std::unique_ptr<IImageCache> GraphicsLibrary::makeImageCache(GLContext* screen)
{
    return std::make_unique<ImageCache>(screen);
}

std::unique_ptr<ISplash> GraphicsLibrary::makeSplash(std::int32_t logo)
{
    return std::make_unique<OstrelSplash>(logo);
}

std::shared_ptr<Shared2dContext> GraphicsLibrary::makeShared2dContext(GLContext* root)
{
    if (!root)
        return nullptr;
    std::shared_ptr<Shared2dContext> shared(new Shared2dContext(
                                                std::make_unique<GLContext>(root, GLContext::KindShared2d)),
                                            [](Shared2dContext* context) { context->release(); });
    m_shared2dContext = shared;
    return shared;
}

} // namespace ostrel
