/*
 * Ties a font's registration with the text engine to the object's lifetime: the constructor
 * registers, the destructor unregisters. Loading is handed to the cache, so holders of one path
 * share one registration.
 */
#include "runtime/graphics/text/FontFile.h"

#include "platform/text/GraphicsFont.h"
#include "runtime/core/Log.h"
#include "runtime/graphics/text/FontCache.h"

namespace ostrel {

std::shared_ptr<FontFile> FontFile::load(const std::string& path, FontCache& cache)
{
    return cache.loadFile(path);
}

FontFile::FontFile(std::string path, std::shared_ptr<platform::GraphicsFont> graphicsFont)
    : m_path(std::move(path))
    , m_graphicsFont(std::move(graphicsFont))
{
    std::string error;
    m_registered = platform::registerGraphicsFont(m_graphicsFont, &error);
    if (!m_registered)
        nativeLog(LogLevel::Error, "Failed to load font: %s", error.c_str());
}

FontFile::~FontFile()
{
    // A font whose registration failed was never added by this object, so it must not be removed
    // here.
    if (m_registered)
        platform::unregisterGraphicsFont(*m_graphicsFont);
}

const std::string& FontFile::postScriptName() const
{
    return m_graphicsFont->postScriptName();
}

} // namespace ostrel
