#include "runtime/core/ImageSystem.h"

#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"

namespace ostrel {

namespace {

ImageSystem* currentRegistry()
{
    NativeContext* context = NativeContext::current();
    return context ? context->imageSystem() : nullptr;
}

} // namespace

ImageSystem::ImageSystem(NativeContext* context)
    : m_context(context)
{
    m_images.max_load_factor(1.0f);
}

void ImageSystem::registerImage(std::uint32_t id, Image* image)
{
    ImageSystem* registry = currentRegistry();
    if (!image || !registry)
        return;
    registry->m_images.emplace(id, image);
}

void ImageSystem::unregisterImage(std::uint32_t id, Image* image)
{
    ImageSystem* registry = currentRegistry();
    if (registry && registry->m_images.erase(id))
        return;
    nativeLog(LogLevel::Error, "Deleting image FAILED! Image object img is not in the cache. img:%p", static_cast<void*>(image));
}

Image* ImageSystem::findImage(std::uint32_t id)
{
    ImageSystem* registry = currentRegistry();
    if (!registry)
        return nullptr;
    auto found = registry->m_images.find(id);
    return found == registry->m_images.end() ? nullptr : found->second;
}

} // namespace ostrel
