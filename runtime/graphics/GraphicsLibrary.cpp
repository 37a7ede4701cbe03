#include "runtime/graphics/GraphicsLibrary.h"

#include "runtime/graphics/OstrelSplash.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/image/ImageCache.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextBinding.h"

namespace ostrel {

GraphicsLibrary::GraphicsLibrary()
    : m_glServices(std::make_shared<const GLContextServices>())
    , m_fontCache(std::make_unique<FontCache>())
{
}

GraphicsLibrary::~GraphicsLibrary() = default;

void GraphicsLibrary::registerScript(ScriptRegistry& registry, std::function<ResourceLocator*()> locator)
{
    registerTextFunctions(registry, *m_fontCache, std::move(locator));
}

void GraphicsLibrary::clearFontCaches()
{
    m_fontCache->clear();
    ++m_fontCacheClears;
}

std::unique_ptr<IImageCache> GraphicsLibrary::makeImageCache()
{
    return std::make_unique<ImageCache>();
}

std::unique_ptr<ISplash> GraphicsLibrary::makeSplash()
{
    return std::make_unique<OstrelSplash>();
}

std::shared_ptr<IShared2dContext> GraphicsLibrary::makeShared2dContext(GLContext* root)
{
    if (!root)
        return nullptr;
    return std::shared_ptr<IShared2dContext>(new Shared2dContext(
                                                 std::make_unique<GLContext>(root, GLContext::KindShared2d)),
                                             [](Shared2dContext* context) { context->release(); });
}

} // namespace ostrel
