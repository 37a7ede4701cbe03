#pragma once

// The one bitmap every text line is drawn into before its upload: premultiplied
// RGBA, top row first, grown to the largest line drawn and never shrunk. Lines
// longer or taller than the largest texture are cut to it.

#include "platform/text/TextFont.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel {

class FontFace;

class TextBitmap {
public:
    // Lays the text out with the face, ready for rasterize; the size is 0 x 0 until then.
    // False when there is nothing to draw.
    bool layout(const FontFace& face, std::string_view text);
    // The advance width of the laid-out line, in device pixels: what alignment measures.
    double advance() const { return m_line.width(); }
    // Draws the laid-out line, filled or stroked with the face's stroke width, in the colour
    // 0xRRGGBB. The pen starts penPhase (in [0, 1)) right of a whole pixel, the baseline lies
    // on a row boundary, and a margin of whole pixels (half the stroke width, rounded up) goes
    // round the line, so a bitmap placed on whole device pixels puts the glyphs where a
    // browser does. False (and a 0 x 0 size) when nothing is to be drawn.
    bool rasterize(const FontFace& face, std::uint32_t rgb, bool stroke, std::int32_t maxSize, double penPhase = 0);
    // Back to empty, storage released.
    void reset();

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    // From the top row to the baseline, in device pixels; a whole number.
    float baselineOffset() const { return m_baselineOffset; }
    // From the left column to the pen's start, in device pixels: the margin and the phase.
    float penOffset() const { return m_penOffset; }
    const std::uint8_t* pixels() const { return m_pixels.data(); }
    std::uint8_t* pixels() { return m_pixels.data(); }
    std::size_t capacity() const { return m_pixels.size(); }

private:
    std::vector<std::uint8_t> m_pixels;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    float m_baselineOffset = 0;
    float m_penOffset = 0;
    bool m_laidOut = false;
    platform::TextLine m_line;
};

} // namespace ostrel
