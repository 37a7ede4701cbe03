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

#include <functional>
#include <memory>

namespace ostrel {

class CanvasRenderingContext2D;
class FontCache;
class GLContext;
class HTMLCanvasElement;
class IImageCache;
class ISplash;
class NativeContext;
class ResourceLocator;
class ScriptRegistry;
class Shared2dContext;

class GraphicsLibrary {
public:
    GraphicsLibrary();
    ~GraphicsLibrary();
    GraphicsLibrary(const GraphicsLibrary&) = delete;
    GraphicsLibrary& operator=(const GraphicsLibrary&) = delete;

    // What the root GL context is made with.
    const std::shared_ptr<const GLContextServices>& glServices() const { return m_glServices; }
    // Makes the rendering contexts of the canvases of `context`.
    WebLibrary::CanvasContextFactory canvasContextFactory(NativeContext& context);
    // A 2D context of `context` (canvas may be null: an offscreen one) on the shared 2D context,
    // with this library's fonts; none when `context` has no shared 2D context of this library.
    ObjectRef<CanvasRenderingContext2D> make2dContext(HTMLCanvasElement* canvas, NativeContext& context);
    WebLibrary::PngDataUrlEncoder pngDataUrlEncoder();
    // The ostrel_native functions of this library (images, fonts) and its script classes;
    // `locator` answers the page's resource locator when a call runs.
    void registerScript(ScriptRegistry& registry, std::function<ResourceLocator*()> locator = {});

    // screen: the GL context evictions and restores run on.
    std::unique_ptr<IImageCache> makeImageCache(GLContext* screen = nullptr);
    // logo: the "ostrel.logo" value (RuntimeOptions::logo).
    std::unique_ptr<ISplash> makeSplash(std::int32_t logo);
    // Null without a root context. Script may hold the context too: the last reference ends it.
    // The native context owns what this makes; the library keeps it by its type for canvases.
    std::shared_ptr<Shared2dContext> makeShared2dContext(GLContext* root);

    FontCache& fontCache() { return *m_fontCache; }
    // Deletes every cached font face, the shared glyph texture and bitmap and the font-file
    // cache (the runtime's stop step); counted, so the stop order can be checked.
    void clearFontCaches();
    int fontCacheClearCount() const { return m_fontCacheClears; }

private:
    std::shared_ptr<const GLContextServices> m_glServices;
    std::unique_ptr<FontCache> m_fontCache;
    // The last shared 2D context made, as the native context's owning reference keeps it.
    std::weak_ptr<Shared2dContext> m_shared2dContext;
    int m_fontCacheClears = 0;
};

} // namespace ostrel
