#pragma once

// A canvas gradient for text. Text reaches the back end as a bitmap drawn with
// its one paint alpha, so a gradient fill or stroke is laid onto the glyphs when
// the line is rasterised: the line is drawn white and each pixel takes the
// gradient's colour at its place in the user space of the fillText or strokeText.
// The colours are those the painter gives shapes: the ramp of texels its decoder
// bakes (the canvas, which stands above both, hands it over), read without
// filtering, with the same linear and two-circle radial geometry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel {

class TextGradient {
public:
    static constexpr int kTexels = 1024;

    // From a gradient as the painter decodes the 2D context's buffer for shapes: type 0
    // linear with header (x0, y0, x1, y1, 0, 0) or any other type radial with header
    // (x0, y0, r0, x1, y1, r1), every value finite, and its stops baked into kTexels straight
    // RGBA texels. Null when the ramp is not kTexels long.
    static std::shared_ptr<const TextGradient> create(std::int32_t type, const std::array<float, 6>& header,
                                                      std::vector<std::uint8_t> texels);

    // The gradient's colour at (x, y), premultiplied.
    std::array<std::uint8_t, 4> colourAt(double x, double y) const;
    // Multiplies the premultiplied pixels of a white-drawn bitmap by the gradient. Pixel
    // (i, j) stands at (left + (i + 0.5) / scale, top + (j + 0.5) / scale) in user space.
    void paint(std::uint8_t* pixels, std::int32_t width, std::int32_t height, double left, double top,
               double scale) const;

private:
    TextGradient() = default;

    bool m_radial = false;
    // Paints nothing: a gradient of no extent, as in a browser.
    bool m_empty = false;
    float m_header[6] = {0, 0, 0, 0, 0, 0};
    // The radial gradient's paint space: origin at the start centre, scaled by m_scale.
    float m_scale = 1;
    std::array<float, 2> m_endCentre {0, 0};
    float m_startRadius = 0;
    float m_endRadius = 0;
    // Straight RGBA bytes.
    std::vector<std::uint8_t> m_texels;
};

} // namespace ostrel
