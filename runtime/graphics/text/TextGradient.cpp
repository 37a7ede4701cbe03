#include "runtime/graphics/text/TextGradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace ostrel {

namespace {

struct Stop {
    float offset;
    float color[4];
};

// Texels [trunc(o0 x n), trunc(o1 x n)) get the colours between the two ends, as the painter
// bakes its gradient textures.
void bakeSegment(std::uint8_t* texels, float o0, const float* c0, float o1, const float* c1)
{
    const int n = TextGradient::kTexels;
    int begin = int(std::clamp(o0, 0.0f, 1.0f) * float(n));
    int end = int(std::clamp(o1, 0.0f, 1.0f) * float(n));
    for (int i = begin; i < end; ++i) {
        float t = std::clamp((float(i) / float(n) - o0) / (o1 - o0), 0.0f, 1.0f);
        for (int channel = 0; channel < 4; ++channel) {
            double value = double(c0[channel]) * (1.0 - double(t)) + double(c1[channel]) * double(t);
            texels[i * 4 + channel] = std::uint8_t(std::clamp(int(value), 0, 255));
        }
    }
}

} // namespace

std::shared_ptr<const TextGradient> TextGradient::create(std::int32_t type, const std::uint8_t* data,
                                                         std::size_t byteLength)
{
    if (!data)
        byteLength = 0;
    std::shared_ptr<TextGradient> gradient(new TextGradient());
    gradient->m_radial = type != 0;
    std::size_t headerFloats = gradient->m_radial ? 6 : 4;
    std::size_t headerBytes = headerFloats * 4;
    float* header = gradient->m_header;
    for (std::size_t i = 0; i < headerFloats && (i + 1) * 4 <= byteLength; ++i)
        std::memcpy(&header[i], data + i * 4, 4);
    for (std::size_t i = 0; i < std::size(gradient->m_header); ++i) {
        if (!std::isfinite(header[i]))
            return nullptr;
    }

    std::vector<Stop> stops;
    std::size_t stopCount = byteLength > headerBytes ? (byteLength - headerBytes) / 8 : 0;
    for (std::size_t i = 0; i < stopCount; ++i) {
        const std::uint8_t* stop = data + headerBytes + i * 8;
        float offset;
        std::uint32_t color;
        std::memcpy(&offset, stop, 4);
        std::memcpy(&color, stop + 4, 4);
        if (!std::isfinite(offset))
            continue;
        Stop entry {offset, {}};
        for (int channel = 0; channel < 4; ++channel)
            entry.color[channel] = float((color >> (24 - 8 * channel)) & 0xFF);
        stops.push_back(entry);
    }
    gradient->m_texels.assign(std::size_t(kTexels) * 4, 0);
    std::uint8_t* texels = gradient->m_texels.data();
    if (!stops.empty()) {
        bakeSegment(texels, 0, stops.front().color, stops.front().offset, stops.front().color);
        for (std::size_t i = 0; i + 1 < stops.size(); ++i)
            bakeSegment(texels, stops[i].offset, stops[i].color, stops[i + 1].offset, stops[i + 1].color);
        bakeSegment(texels, stops.back().offset, stops.back().color, 1, stops.back().color);
    }

    if (gradient->m_radial) {
        float x0 = header[0], y0 = header[1], r0 = header[2], x1 = header[3], y1 = header[4], r1 = header[5];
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
        t = ((x - m_header[0]) * dx + (y - m_header[1]) * dy) / (dx * dx + dy * dy);
    }
    // Nearest texel, clamped at both ends.
    int index = std::isfinite(t) ? int(std::clamp(std::floor(t * kTexels), 0.0, double(kTexels - 1))) : 0;
    const std::uint8_t* texel = &m_texels[std::size_t(index) * 4];
    unsigned alpha = texel[3];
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
            for (int c = 0; c < 4; ++c)
                pixel[c] = std::uint8_t((colour[std::size_t(c)] * coverage + 127) / 255);
        }
    }
}

} // namespace ostrel
