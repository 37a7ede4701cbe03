#pragma once

// Stands in for the platform's graphics font and font manager: a font file's
// bytes opened with FreeType, its PostScript and family names, and the
// registration that makes the font findable by those names. Registered fonts
// are looked up before the fontconfig families (TextFont::fromFamily).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {

struct FontSource;

class GraphicsFont {
public:
    // Null when FreeType cannot open the bytes as a font (face 0 of a collection).
    static std::shared_ptr<GraphicsFont> create(std::vector<std::uint8_t> bytes);
    ~GraphicsFont();
    GraphicsFont(const GraphicsFont&) = delete;
    GraphicsFont& operator=(const GraphicsFont&) = delete;

    const std::string& postScriptName() const { return m_postScriptName; }
    const std::string& familyName() const;
    const std::shared_ptr<FontSource>& source() const { return m_source; }

private:
    explicit GraphicsFont(std::shared_ptr<FontSource> source, std::string postScriptName);

    std::shared_ptr<FontSource> m_source;
    std::string m_postScriptName;
};

// False, with the reason in `error`, when another font of the same PostScript
// name is registered; the font itself stays usable.
bool registerGraphicsFont(const std::shared_ptr<GraphicsFont>& font, std::string* error);
void unregisterGraphicsFont(const GraphicsFont& font);

} // namespace ostrel::platform
