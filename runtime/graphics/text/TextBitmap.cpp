/*
 * Draws one line of text into a reusable pixel buffer. layout must succeed before rasterize, which
 * sizes the box from the stored line, clears it and draws; the same line can be rasterized again
 * without a new layout. Width and height stay zero unless drawing succeeded.
 */
#include "runtime/graphics/text/TextBitmap.h"

#include "runtime/core/Log.h"
#include "runtime/graphics/text/FontFace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ostrel {

bool TextBitmap::layout(const FontFace& face, std::string_view text)
{
    m_width = 0;
    m_height = 0;
    m_laidOut = false;
    if (text.empty())
        return false;
    face.font().layout(text, m_line);
    m_laidOut = m_line.hasGlyphs();
    return m_laidOut;
}

bool TextBitmap::rasterize(const FontFace& face, std::uint32_t rgb, bool stroke, std::int32_t maxSize, double penPhase)
{
    m_width = 0;
    m_height = 0;
    if (!m_laidOut || maxSize < 1)
        return false;
    // The phase is the fraction of a pixel by which the pen starts late; NaN and values outside
    // the range become 0.
    if (!(penPhase >= 0 && penPhase < 1))
        penPhase = 0;

    // The line's box from the baseline, y up, widened to whole rows so that the baseline sits
    // on a row boundary, and a margin for the stroke's outer half.
    double sw = face.strokeWidth();
    double margin = std::ceil(sw / 2);
    double top = std::ceil(std::max(m_line.ascent(), 0.0));
    double bottom = std::ceil(std::max(m_line.descent(), 0.0));
    // For stroke width 3, phase 0.25, line width 10.5, ascent 9.2 and descent 2.1, the margin is 2
    // and the box 15 by 17, with the baseline at 12 and the pen at 2.25.
    double width = std::ceil(margin + penPhase + m_line.width() + margin);
    double height = top + bottom + 2 * margin;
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
    // The buffer only grows between resets, so it may hold an earlier line's pixels; just the part
    // in use is cleared.
    std::memset(m_pixels.data(), 0, bytes);
    m_baselineOffset = static_cast<float>(top + margin);
    m_penOffset = static_cast<float>(margin + penPhase);

    auto byte = [rgb](int shift) { return static_cast<std::uint8_t>((rgb >> shift) & 0xFF); };
    if (!m_line.draw(m_pixels.data(), w, h, m_penOffset, m_baselineOffset, byte(16), byte(8), byte(0), stroke, sw))
        return false;
    m_width = w;
    m_height = h;
    return true;
}

void TextBitmap::reset()
{
    // Assigning an empty buffer, rather than only zeroing the size, drops the old contents, and
    // the next text must be laid out again.
    m_pixels = {};
    m_width = 0;
    m_height = 0;
    m_baselineOffset = 0;
    m_penOffset = 0;
    m_laidOut = false;
}

} // namespace ostrel
