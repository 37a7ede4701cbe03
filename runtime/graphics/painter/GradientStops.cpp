#include "runtime/graphics/painter/GradientStops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

namespace ostrel {

namespace {

// Colours are kept as their byte values: mixing two equal colours then gives the
// colour back exactly, where mixing the fractions / 255 could truncate one short.
struct GradientStop {
    float offset;
    float color[4];
};

// Fills texels [trunc(o0 x 1024), trunc(o1 x 1024)) with the colours between the two ends.
void bakeSegment(std::uint8_t* texels, float o0, const float* c0, float o1, const float* c1)
{
    const int n = gradientRampTexels;
    int begin = int(std::clamp(o0, 0.0f, 1.0f) * float(n));
    int end = int(std::clamp(o1, 0.0f, 1.0f) * float(n));
    for (int i = begin; i < end; ++i) {
        // A non-empty range means o1 > o0, so the division is safe.
        float t = std::clamp((float(i) / float(n) - o0) / (o1 - o0), 0.0f, 1.0f);
        for (int channel = 0; channel < 4; ++channel) {
            double value = double(c0[channel]) * (1.0 - double(t)) + double(c1[channel]) * double(t);
            texels[i * 4 + channel] = std::uint8_t(std::clamp(int(value), 0, 255));
        }
    }
}

void bakeStops(std::uint8_t* texels, const GradientStop* stops, std::size_t count)
{
    if (count == 0)
        return;
    bakeSegment(texels, 0, stops[0].color, stops[0].offset, stops[0].color);
    for (std::size_t i = 0; i + 1 < count; ++i)
        bakeSegment(texels, stops[i].offset, stops[i].color, stops[i + 1].offset, stops[i + 1].color);
    bakeSegment(texels, stops[count - 1].offset, stops[count - 1].color, 1, stops[count - 1].color);
}

} // namespace

bool decodeGradient(std::int32_t type, const std::uint8_t* data, std::size_t byteLength, std::array<float, 6>& header,
                    std::uint8_t* texels)
{
    if (!data)
        byteLength = 0;
    // The header and the stops come from script: only bytes below byteLength are read.
    std::size_t headerFloats = type != 0 ? 6 : 4;
    std::size_t headerBytes = headerFloats * 4;
    header.fill(0);
    for (std::size_t i = 0; i < headerFloats && (i + 1) * 4 <= byteLength; ++i)
        std::memcpy(&header[i], data + i * 4, 4);
    for (float value : header) {
        if (!std::isfinite(value))
            return false;
    }

    // Gradients of a game rarely have many stops: those fit on the stack, and a frame that
    // sets a gradient per draw allocates nothing for them.
    std::size_t stopCount = byteLength > headerBytes ? (byteLength - headerBytes) / 8 : 0;
    GradientStop fixedStops[32];
    std::vector<GradientStop> allocatedStops;
    GradientStop* stops = fixedStops;
    if (stopCount > std::size(fixedStops)) {
        allocatedStops.resize(stopCount);
        stops = allocatedStops.data();
    }
    std::size_t used = 0;
    for (std::size_t i = 0; i < stopCount; ++i) {
        const std::uint8_t* stop = data + headerBytes + i * 8;
        float offset;
        std::uint32_t color;
        std::memcpy(&offset, stop, 4);
        std::memcpy(&color, stop + 4, 4);
        // A browser refuses a non-finite offset when the stop is added.
        if (!std::isfinite(offset))
            continue;
        stops[used].offset = offset;
        for (int channel = 0; channel < 4; ++channel)
            stops[used].color[channel] = float((color >> (24 - 8 * channel)) & 0xFF);
        ++used;
    }

    // Stops out of order leave gaps between their texels: those stay transparent.
    std::memset(texels, 0, std::size_t(gradientRampTexels) * 4);
    bakeStops(texels, stops, used);
    return true;
}

} // namespace ostrel
