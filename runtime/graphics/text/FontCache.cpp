/*
 * Keeps faces, font files and glyph textures for reuse. A face request that misses goes to
 * FontFace::init, which calls back into this cache for the path check and the file, so faces made
 * from one path share one registered file. The face map and the use list hold the same keys and
 * must change together. Texture work needs a current GL context, both when a texture is made and
 * in clear.
 */
#include "runtime/graphics/text/FontCache.h"

#include "platform/text/GraphicsFont.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/text/FontFace.h"
#include "runtime/graphics/text/FontFile.h"

#include <GLES2/gl2.h>

#include <filesystem>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

} // namespace

FontCache::FontCache() = default;

FontCache::~FontCache()
{
    // The GL textures go with their context; only the fonts are released here.
    m_faces.clear();
    m_files.clear();
}

std::shared_ptr<FontFace> FontCache::face(const FontKey& key)
{
    if (auto found = m_faces.find(key); found != m_faces.end()) {
        // Splicing moves the node to the front without copying the key, and the iterator stored in
        // the entry stays valid.
        m_uses.splice(m_uses.begin(), m_uses, found->second.use);
        return found->second.face;
    }
    std::shared_ptr<FontFace> made = FontFace::init(key, *this);
    if (!made)
        return nullptr;
    m_uses.push_front(key);
    m_faces.emplace(key, Entry {made, m_uses.begin()});
    // A text whose scale animates asks for a new size every frame: only the most recent faces
    // stay. A dropped face still queued for drawing lives on in its command.
    while (m_faces.size() > kMaxFaces) {
        // Erase from the map first: the key passed is a reference into the list node that the next
        // line destroys.
        m_faces.erase(m_uses.back());
        m_uses.pop_back();
    }
    return made;
}

std::string FontCache::fontFilePath(const std::string& path) const
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return {};
    // Relative names are resources of the mounted packages and the bundle, normalised there.
    if (path.front() != '/')
        return FileUtils::fileExists(path) ? path : std::string();
    std::error_code ec;
    // Resolving symbolic links and dot-dot parts first means the directory check below judges
    // where the file really lies, not how its path is spelled.
    fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(real, ec))
        return {};
    for (const std::string& root :
         {FileUtils::getWorkDirectory(), FileSystem::packageDirectory(), getBundleResourcePath()}) {
        if (FileUtils::isInsideDirectory(real.string(), root))
            return path;
    }
    return {};
}

std::shared_ptr<FontFile> FontCache::loadFile(const std::string& path)
{
    if (auto found = m_files.find(path); found != m_files.end())
        return found->second;
    // Failures return before anything is stored, so a path that failed is tried afresh on the next
    // call.
    if (fontFilePath(path).empty())
        return nullptr;
    ByteBuffer bytes = FileUtils::readFile(path, true);
    if (bytes.empty())
        return nullptr;
    auto graphicsFont = platform::GraphicsFont::create(
        std::vector<std::uint8_t>(bytes.data(), bytes.data() + static_cast<std::size_t>(bytes.size())));
    if (!graphicsFont)
        return nullptr;
    auto file = std::make_shared<FontFile>(path, std::move(graphicsFont));
    m_files.emplace(path, file);
    return file;
}

std::string FontCache::getFontPostScriptName(const std::string& path)
{
    std::shared_ptr<FontFile> file = loadFile(path);
    return file ? file->postScriptName() : std::string();
}

void FontCache::readTextureLimits()
{
    if (m_maxTextureSize)
        return;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    // A stored value above zero marks the limit as read; 2048 stands in when the query yields
    // nothing.
    m_maxTextureSize = largest > 0 ? largest : 2048;
}

namespace {

GLuint makeGlyphTexture()
{
    GLint bound = 0;
    // The caller's texture binding is saved here and put back at the end, so making a texture
    // leaves that GL state unchanged.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return texture;
}

} // namespace

unsigned FontCache::glyphTexture(std::size_t bitmapBytes)
{
    // Only the ring branch advances the counter, so large bitmaps use up no turn. A 512 by 128
    // bitmap at 4 bytes a pixel is exactly 262144 bytes and still takes a ring slot; the 65th ring
    // line gets slot 0 again.
    unsigned& texture = bitmapBytes > kGlyphTextureBytes ? m_largeGlyphTexture
                                                         : m_glyphTextures[m_nextGlyphTexture++ % kGlyphTextures];
    if (!texture)
        texture = makeGlyphTexture();
    return texture;
}

void FontCache::clear()
{
    m_faces.clear();
    m_uses.clear();
    for (unsigned& texture : m_glyphTextures) {
        if (texture)
            glDeleteTextures(1, &texture);
        // Zero means not made yet, so glyphTexture creates a new texture if text is drawn after a
        // clear.
        texture = 0;
    }
    m_nextGlyphTexture = 0;
    if (m_largeGlyphTexture) {
        glDeleteTextures(1, &m_largeGlyphTexture);
        m_largeGlyphTexture = 0;
    }
    m_bitmap.reset();
    // Files go whether or not text was drawn: a stopped runtime keeps no font registered.
    m_files.clear();
}

} // namespace ostrel
