#pragma once

// The graphics library as the native context sees it: made and owned by the
// platform context, it lends the root GL context its services and makes the
// texture memory manager, the start-up splash and the shared 2D context, and
// clears the font caches at stop. The canvas rendering contexts it makes reach
// the web library through its factory, and so does its PNG encoder. It
// registers its ostrel_native functions and script classes with an engine's
// registry. Main thread.

#include "runtime/graphics/gl/GLContextServices.h"
#include "runtime/web/WebLibrary.h"

#include <memory>

namespace ostrel {

class GLContext;
class NativeContext;
class IImageCache;
class IShared2dContext;
class ISplash;
class ScriptRegistry;

class GraphicsLibrary {
public:
    GraphicsLibrary();
    GraphicsLibrary(const GraphicsLibrary&) = delete;
    GraphicsLibrary& operator=(const GraphicsLibrary&) = delete;

    // What the root GL context is made with.
    const std::shared_ptr<const GLContextServices>& glServices() const { return m_glServices; }
    // Makes the rendering contexts of the canvases of `context` (WebGL so far).
    WebLibrary::CanvasContextFactory canvasContextFactory(NativeContext& context);
    WebLibrary::PngDataUrlEncoder pngDataUrlEncoder();
    // The image functions of ostrel_native (toDataUrl, saveToFile) and the "Canvas2D" classes.
    void registerScript(ScriptRegistry& registry);

    // screen: the GL context evictions and restores run on.
    std::unique_ptr<IImageCache> makeImageCache(GLContext* screen = nullptr);
    std::unique_ptr<ISplash> makeSplash();
    // Null without a root context. Script may hold the context too: the last reference ends it.
    std::shared_ptr<IShared2dContext> makeShared2dContext(GLContext* root);
    // Deletes every cached font face, the shared glyph texture and the font-file cache.
    // Nothing is cached yet, so this only counts its calls.
    void clearFontCaches() { ++m_fontCacheClears; }
    int fontCacheClearCount() const { return m_fontCacheClears; }

private:
    std::shared_ptr<const GLContextServices> m_glServices;
    int m_fontCacheClears = 0;
};

} // namespace ostrel
