#pragma once

// Inside the text stand-in: one FreeType library, the fontconfig set the
// engine matches families in (resources/bundle/fonts/fonts.conf; the system's
// set only when that file is missing), the bytes of every font file opened,
// the per-character fallback fonts, and the registered graphics fonts.
// Process-wide; every member function is safe from any thread.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <hb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _FcConfig FcConfig;
typedef struct _FcFontSet FcFontSet;

namespace ostrel::platform {

class GraphicsFont;

// The families of a CSS font-family list, in order, quotes removed: one entry for a single
// name. Blanks inside an unquoted name count as one.
std::vector<std::string> cssFamilyList(std::string_view text);
// serif, sans-serif, monospace and the other generic family keywords.
bool isGenericFamily(std::string_view family);

// One face of a font file, shared by every font made from it.
struct FontSource {
    FontSource(std::shared_ptr<const std::vector<std::uint8_t>> bytes, unsigned index);
    ~FontSource();
    FontSource(const FontSource&) = delete;
    FontSource& operator=(const FontSource&) = delete;

    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    unsigned index = 0;
    hb_face_t* hbFace = nullptr;
    std::string familyName;
    std::string postScriptName;
    // The face is itself bold; otherwise a bold font emboldens its outlines.
    bool bold = false;
};

class FontLibrary {
public:
    static FontLibrary& shared();

    // Null when the file cannot be read or holds no such face.
    std::shared_ptr<FontSource> sourceForFile(const std::string& path, unsigned index);
    // Null when FreeType cannot open the bytes.
    std::shared_ptr<FontSource> sourceForBytes(std::vector<std::uint8_t> bytes);
    // `family` is one family or a CSS list of them ("Courier New", monospace): the first one
    // present wins, each looked for among the registered fonts (family or PostScript name)
    // and then through fontconfig. Some font always answers while any font is installed.
    std::shared_ptr<FontSource> match(const std::string& family, bool bold);
    // The preferred font that has a glyph for the character, or null.
    std::shared_ptr<FontSource> fallbackFor(char32_t character, bool bold);

    bool registerFont(const std::shared_ptr<GraphicsFont>& font, std::string* error);
    void unregisterFont(const GraphicsFont& font);

    // FreeType faces of one library must be made and freed one at a time.
    FT_Face newFace(const FontSource& source);
    void doneFace(FT_Face face);
    FT_Library freetype() const { return m_freetype; }

private:
    FontLibrary();
    ~FontLibrary() = delete;

    std::shared_ptr<FontSource> sourceForFileLocked(const std::string& path, unsigned index);
    // One family; `present` tells whether the answer is that family (or its configured
    // stand-in) rather than what any unknown name gets.
    std::shared_ptr<FontSource> matchFamilyLocked(const std::string& family, bool bold, bool& present);
    FcFontSet* fallbackSetLocked(bool bold);

    std::mutex m_mutex;
    FT_Library m_freetype = nullptr;
    FcConfig* m_config = nullptr;
    std::map<std::pair<std::string, unsigned>, std::shared_ptr<FontSource>> m_files;
    std::map<std::pair<std::string, bool>, std::shared_ptr<FontSource>> m_matches;
    std::unordered_map<std::uint64_t, std::shared_ptr<FontSource>> m_fallbacks;
    FcFontSet* m_fallbackSets[2] = {nullptr, nullptr};
    std::vector<std::weak_ptr<GraphicsFont>> m_registered;
};

} // namespace ostrel::platform
