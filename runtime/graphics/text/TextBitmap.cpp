#include "runtime/graphics/text/TextBitmap.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/text/FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel {

bool TextBitmap::rasterize(const FontFace& face, std::string_view text, std::uint32_t rgb, bool stroke,
                           std::int32_t maxSize)
{
    m_width = 0;
    m_height = 0;
    if (text.empty() || maxSize < 1)
        return false;
    face.font().layout(text, m_line);
    if (!m_line.hasGlyphs())
        return false;

    // The line's box: origin (0, -descent) from the baseline, y up.
    double oy = -m_line.descent();
    double bh = m_line.ascent() + m_line.descent();
    double sw = face.strokeWidth();
    double top = std::max(oy + bh, 0.0);
    double width = std::ceil(m_line.width() + sw);
    double height = std::ceil(top - oy + sw);
    if (!(width >= 1) || !(height >= 1))
        return false;
    if (width > maxSize || height > maxSize) {
        nativeLog(LogLevel::Warning, "Text of %.0f x %.0f pixels is cut to the largest texture, %d pixels", width,
                  height, maxSize);
        width = std::min<double>(width, maxSize);
        height = std::min<double>(height, maxSize);
    }
    auto w = static_cast<std::int32_t>(width);
    auto h = static_cast<std::int32_t>(height);
    std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (m_pixels.size() < bytes)
        m_pixels.resize(bytes);
    std::memset(m_pixels.data(), 0, bytes);
    m_baselineOffset = static_cast<float>(top + sw / 2);

    auto byte = [rgb](int shift) { return static_cast<std::uint8_t>((rgb >> shift) & 0xFF); };
    if (!m_line.draw(m_pixels.data(), w, h, sw / 2, m_baselineOffset, byte(16), byte(8), byte(0), stroke, sw))
        return false;
    m_width = w;
    m_height = h;
    return true;
}

void TextBitmap::reset()
{
    m_pixels = {};
    m_width = 0;
    m_height = 0;
    m_baselineOffset = 0;
}

} // namespace ostrel
