#pragma once

// The fonts of one runtime: the face cache (at most 256 faces, the least
// recently used dropped first; a face still queued for drawing lives on in its
// commands), the cache of registered font files, and the bitmap and glyph
// textures that all text is drawn through. Owned by the graphics library and
// cleared when the runtime stops. Main thread.
//
// Font files are read only inside the game's work directory, its package
// directory and the application bundle, or from a mounted package; any other
// path is a family name.

#include "runtime/graphics/text/FontKey.h"
#include "runtime/graphics/text/TextBitmap.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace ostrel {

class FontFace;
class FontFile;

class FontCache {
public:
    static constexpr std::size_t kMaxFaces = 256;

    FontCache();
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The cached face, or a new one; null when no face can be made for the key.
    std::shared_ptr<FontFace> face(const FontKey& key);
    // The cached file with one more holder, or the file read, opened and registered; null
    // (and nothing cached) when it cannot be read or is no font.
    std::shared_ptr<FontFile> loadFile(const std::string& path);
    // The PostScript name of the font file at the path (relative paths are resources of the
    // packages and the bundle); empty when it is no readable font.
    std::string getFontPostScriptName(const std::string& path);
    // The path, when it names a font file this runtime may read; else empty.
    std::string fontFilePath(const std::string& path) const;

    // Deletes every face, the glyph textures and bitmap, and the file cache.
    void clear();

    // Reads the GL limits on first use, with the GL context current then.
    void readTextureLimits();
    // The texture for the next line of text whose bitmap has this many bytes, made on first
    // use. Lines take the textures of a ring in turn: a texture that a queued draw still reads
    // would make a software rasteriser finish that draw, and everything queued before it,
    // before the upload, so a texture comes round again only after kGlyphTextures lines. A
    // bitmap over kGlyphTextureBytes goes to one texture of its own kind, so the ring holds
    // at most kGlyphTextures * kGlyphTextureBytes.
    unsigned glyphTexture(std::size_t bitmapBytes);
    static constexpr std::size_t kGlyphTextures = 64;
    static constexpr std::size_t kGlyphTextureBytes = 256 * 1024;
    std::int32_t maxTextureSize() const { return m_maxTextureSize; }
    TextBitmap& bitmap() { return m_bitmap; }

    std::size_t faceCount() const { return m_faces.size(); }
    std::size_t fileCount() const { return m_files.size(); }

private:
    struct Entry {
        std::shared_ptr<FontFace> face;
        std::list<FontKey>::iterator use;
    };

    std::unordered_map<FontKey, Entry, FontKeyHash> m_faces;
    // Most recently used first.
    std::list<FontKey> m_uses;
    std::unordered_map<std::string, std::shared_ptr<FontFile>> m_files;
    TextBitmap m_bitmap;
    std::array<unsigned, kGlyphTextures> m_glyphTextures {};
    std::size_t m_nextGlyphTexture = 0;
    unsigned m_largeGlyphTexture = 0;
    std::int32_t m_maxTextureSize = 0;
};

} // namespace ostrel
