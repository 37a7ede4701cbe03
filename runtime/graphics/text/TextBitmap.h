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
    // Lays the text out with the face and draws it, filled or stroked with the face's stroke
    // width, in the colour 0xRRGGBB. False (and a 0 x 0 size) when nothing is to be drawn.
    bool rasterize(const FontFace& face, std::string_view text, std::uint32_t rgb, bool stroke, std::int32_t maxSize);
    // Back to empty, storage released.
    void reset();

    std::int32_t width() const { return m_width; }
    std::int32_t height() const { return m_height; }
    // From the top row to the baseline, in device pixels.
    float baselineOffset() const { return m_baselineOffset; }
    const std::uint8_t* pixels() const { return m_pixels.data(); }
    std::size_t capacity() const { return m_pixels.size(); }

private:
    std::vector<std::uint8_t> m_pixels;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    float m_baselineOffset = 0;
    platform::TextLine m_line;
};

} // namespace ostrel
