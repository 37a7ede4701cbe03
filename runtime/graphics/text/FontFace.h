#pragma once

// A font at one size, stroke width and style, made for a FontKey: from a font
// file when the key's text names a readable one, else from the family. Held by
// the face cache and by every queued text command that draws with it.

#include "runtime/graphics/text/FontKey.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostrel {

namespace platform {
class TextFont;
}

class FontCache;
class FontFile;

class FontFace {
public:
    // The cache's face for the key, made with init on a miss.
    static std::shared_ptr<FontFace> get(const FontKey& key, FontCache& cache);
    // Null when the key's size is not a positive finite number or no font is installed.
    static std::shared_ptr<FontFace> init(const FontKey& key, FontCache& cache);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    float size() const { return m_size; }
    float strokeWidth() const { return m_strokeWidth; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    float ascent() const { return m_ascent; }
    float descent() const { return m_descent; }
    float lineHeight() const { return m_ascent + m_descent; }
    // The em box around the baseline, which the top, middle and bottom baselines refer to.
    float emAscent() const { return m_emAscent; }
    float emDescent() const { return m_emDescent; }
    // The family the engine reports for a family font; the file's family for a file font.
    const std::string& familyName() const { return m_familyName; }
    const std::shared_ptr<FontFile>& file() const { return m_file; }
    platform::TextFont& font() const { return *m_font; }

    float width(std::string_view text) const;
    // The UTF-8 byte length of the longest prefix, cut between composed characters, that fits
    // the width; -1 when the whole text fits.
    std::int32_t cutTextWithWidth(std::string_view text, float width) const;

private:
    FontFace() = default;

    float m_size = 0;
    float m_strokeWidth = 0;
    bool m_bold = false;
    bool m_italic = false;
    float m_ascent = 0;
    float m_descent = 0;
    float m_emAscent = 0;
    float m_emDescent = 0;
    std::string m_familyName;
    std::shared_ptr<FontFile> m_file;
    std::unique_ptr<platform::TextFont> m_font;
};

} // namespace ostrel
