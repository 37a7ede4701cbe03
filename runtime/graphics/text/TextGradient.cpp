/*
 * Colours the glyphs of a line that was drawn white, pixel by pixel, with a linear or two-circle
 * radial gradient. The geometry is worked out once in create; paint then walks the bitmap and asks
 * colourAt for the colour at the centre of each covered pixel. Nothing changes after create, so
 * one gradient can serve several draws. Colours leave colourAt premultiplied, so paint has only to
 * scale them by the coverage.
 */
#include "runtime/graphics/text/TextGradient.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

std::shared_ptr<const TextGradient> TextGradient::create(std::int32_t type, const std::array<float, 6>& header,
                                                         std::vector<std::uint8_t> texels)
{
    if (texels.size() != std::size_t(kTexels) * 4)
        return nullptr;
    std::shared_ptr<TextGradient> gradient(new TextGradient());
    gradient->m_radial = type != 0;
    std::copy(header.begin(), header.end(), gradient->m_header);
    gradient->m_texels = std::move(texels);

    if (gradient->m_radial) {
        float x0 = header[0], y0 = header[1], r0 = header[2], x1 = header[3], y1 = header[4], r1 = header[5];
        // Dividing by the largest extent lets the fixed thresholds in colourAt suit small and
        // large gradients alike. With r0 = 0, r1 = 50 and centres 100 apart in x, the scale is
        // 100, the end centre (1, 0) and the end radius 0.5.
        float scale = std::max({std::fabs(r0), std::fabs(r1), std::fabs(x1 - x0), std::fabs(y1 - y0)});
        gradient->m_empty = !(scale > 0);
        if (scale > 0) {
            gradient->m_scale = scale;
            gradient->m_endCentre = {(x1 - x0) / scale, (y1 - y0) / scale};
            gradient->m_startRadius = r0 / scale;
            gradient->m_endRadius = r1 / scale;
        }
    } else {
        float dx = header[2] - header[0], dy = header[3] - header[1];
        // colourAt divides by this squared length, so a zero one has to be caught here.
        gradient->m_empty = dx * dx + dy * dy == 0;
    }
    return gradient;
}

std::array<std::uint8_t, 4> TextGradient::colourAt(double x, double y) const
{
    if (m_empty)
        return {0, 0, 0, 0};
    double t = 0;
    if (m_radial) {
        // The circle of parameter t has its centre and radius moved from the start circle's
        // to the end circle's; the point takes the largest t whose circle passes through it
        // with a radius not below 0, and no colour when none does.
        double px = (x - m_header[0]) / m_scale, py = (y - m_header[1]) / m_scale;
        double cx = m_endCentre[0], cy = m_endCentre[1];
        double startR = m_startRadius, dr = double(m_endRadius) - startR;
        // A circle through p satisfies |p - t * centre| = startR + t * dr, which squared gives a *
        // t * t - 2 * b * t + c = 0. With a near 0 the equation is linear and t = c / (2 * b);
        // with b near 0 as well, as for two equal circles, the point gets no colour.
        double a = cx * cx + cy * cy - dr * dr;
        double b = px * cx + py * cy + startR * dr;
        double c = px * px + py * py - startR * startR;
        bool reached = false;
        if (std::fabs(a) < 1e-6) {
            if (std::fabs(b) > 1e-9) {
                t = c / (2 * b);
                reached = startR + t * dr >= 0;
            }
        } else {
            double disc = b * b - a * c;
            if (disc >= 0) {
                double root = std::sqrt(disc);
                double high = std::max((b + root) / a, (b - root) / a);
                double low = std::min((b + root) / a, (b - root) / a);
                t = startR + high * dr >= 0 ? high : low;
                reached = startR + t * dr >= 0;
            }
        }
        if (!reached)
            return {0, 0, 0, 0};
    } else {
        double dx = double(m_header[2]) - m_header[0], dy = double(m_header[3]) - m_header[1];
        // The point is projected onto the axis: t is 0 at the start and 1 at the end. In the ramp,
        // 0.5 picks texel 512, and 1 would pick 1024, so it is cut to 1023.
        t = ((x - m_header[0]) * dx + (y - m_header[1]) * dy) / (dx * dx + dy * dy);
    }
    // Nearest texel, clamped at both ends.
    int index = std::isfinite(t) ? int(std::clamp(std::floor(t * kTexels), 0.0, double(kTexels - 1))) : 0;
    const std::uint8_t* texel = &m_texels[std::size_t(index) * 4];
    unsigned alpha = texel[3];
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
    return {std::uint8_t((texel[0] * alpha + 127) / 255), std::uint8_t((texel[1] * alpha + 127) / 255),
            std::uint8_t((texel[2] * alpha + 127) / 255), std::uint8_t(alpha)};
}

void TextGradient::paint(std::uint8_t* pixels, std::int32_t width, std::int32_t height, double left, double top,
                         double scale) const
{
    if (!pixels || width <= 0 || height <= 0 || !(scale > 0))
        return;
    for (std::int32_t j = 0; j < height; ++j) {
        double y = top + (j + 0.5) / scale;
        std::uint8_t* row = pixels + std::size_t(j) * std::size_t(width) * 4;
        for (std::int32_t i = 0; i < width; ++i) {
            std::uint8_t* pixel = row + std::size_t(i) * 4;
            // White premultiplied: every channel holds the coverage.
            unsigned coverage = pixel[3];
            if (!coverage)
                continue;
            std::array<std::uint8_t, 4> colour = colourAt(left + (i + 0.5) / scale, y);
            // The coverage had to be read before this loop, because the last pass overwrites
            // pixel[3].
            for (int c = 0; c < 4; ++c)
                pixel[c] = std::uint8_t((colour[std::size_t(c)] * coverage + 127) / 255);
        }
    }
}

} // namespace ostrel
