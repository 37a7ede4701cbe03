/*
 * Maps ids to borrowed image pointers, so an image has to be unregistered before it is freed, or
 * findImage would hand out a dangling pointer.
 */
#include "runtime/core/ImageSystem.h"

#include "runtime/core/Log.h"

namespace ostrel {

ImageSystem::ImageSystem(NativeContext* context)
    : m_context(context)
{
    m_images.max_load_factor(1.0f);
}

void ImageSystem::registerImage(std::uint32_t id, Image* image)
{
    if (image)
        m_images.emplace(id, image);
}

void ImageSystem::unregisterImage(std::uint32_t id, Image* image)
{
    // Erasure goes by the id alone; the pointer only serves the log line.
    if (m_images.erase(id))
        return;
    nativeLog(LogLevel::Error, "Deleting image FAILED! Image object img is not in the cache. img:%p",
              static_cast<void*>(image));
}

Image* ImageSystem::findImage(std::uint32_t id) const
{
    auto found = m_images.find(id);
    return found == m_images.end() ? nullptr : found->second;
}

} // namespace ostrel
