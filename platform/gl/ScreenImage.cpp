/*
 * Holds a picture as tightly packed RGBA bytes, four to a pixel, and moves it to and from PNG
 * files through libpng's simplified API. The sized constructors and reset keep the buffer length
 * equal to width x height x 4, which pixel and writePng rely on when they index or hand over the
 * buffer.
 */
#include "platform/gl/ScreenImage.h"

#include <png.h>

#include <cstring>

namespace ostrel::platform {

namespace {

// Larger than any screen; bounds what a broken or hostile file can make us allocate.
constexpr png_uint_32 maxSide = 16384;

} // namespace

ScreenImage::ScreenImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<size_t>(width) * height * 4, 0);
}

ScreenImage::ScreenImage(int width, int height, std::vector<uint8_t> pixels)
{
    // A 2x3 picture must bring exactly 24 bytes; otherwise neither size nor pixels are taken over.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * height * 4)
        return;
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

void ScreenImage::reset(int width, int height)
{
    if (width <= 0 || height <= 0) {
        *this = ScreenImage();
        return;
    }
    m_width = width;
    m_height = height;
    // Unlike the constructor's assign, this does not clear: old bytes remain until overwritten,
    // and a same-size reset allocates nothing.
    m_pixels.resize(static_cast<size_t>(width) * height * 4);
}

uint32_t ScreenImage::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return 0;
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    // Red lands in the top byte: 0x11, 0x22, 0x33, 0xFF give 0x112233FF.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool ScreenImage::writePng(const std::string& path) const
{
    if (isEmpty())
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(m_width);
    image.height = static_cast<png_uint_32>(m_height);
    image.format = PNG_FORMAT_RGBA;
    bool written = png_image_write_to_file(&image, path.c_str(), 0, m_pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

std::optional<ScreenImage> ScreenImage::readPng(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    // Checked before the buffer is allocated; at the limit on both sides it takes 16384 x 16384 x
    // 4 bytes, 1 GiB.
    if (image.width == 0 || image.height == 0 || image.width > maxSide || image.height > maxSide) {
        png_image_free(&image);
        return std::nullopt;
    }
    // Must precede PNG_IMAGE_SIZE, which derives the byte count from the format; libpng converts
    // other pixel layouts to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return ScreenImage(static_cast<int>(image.width), static_cast<int>(image.height), std::move(pixels));
}

} // namespace ostrel::platform
