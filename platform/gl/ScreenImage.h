#pragma once

// What the screen shows after a present: RGBA8 pixels, top row first, as the user
// would see them. Tests read it; the host saves it as PNG (libpng).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class ScreenImage {
public:
    ScreenImage() = default;
    // Transparent black of the given size.
    ScreenImage(int width, int height);
    // pixels must hold width x height x 4 bytes; otherwise the image is left empty.
    ScreenImage(int width, int height, std::vector<uint8_t> pixels);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    const std::vector<uint8_t>& pixels() const { return m_pixels; }
    std::vector<uint8_t>& pixels() { return m_pixels; }

    // Makes the image width x height and keeps its storage when the byte count is
    // unchanged, so a read back into it costs no allocation or fill; the pixels are
    // then whatever the last picture left. Sizes of 0 or less empty it.
    void reset(int width, int height);

    // 0xRRGGBBAA; 0 outside the image.
    uint32_t pixel(int x, int y) const;

    bool writePng(const std::string& path) const;
    // Any PNG, converted to RGBA8; nothing for a missing, broken or oversized file.
    static std::optional<ScreenImage> readPng(const std::string& path);

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

} // namespace ostrel::platform
