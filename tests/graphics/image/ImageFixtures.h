#pragma once

// Small image files made in the test with the reference encoders themselves
// (libpng, libjpeg), plus a GIF written by hand, so each fixture's pixels are
// known exactly.

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::test {

using Bytes = std::vector<std::uint8_t>;

struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGBA;
    // Packed rows as libpng takes them for this depth and type.
    Bytes rows;
    std::vector<png_color> palette;
    Bytes transparency;
};

inline void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline Bytes makePng(const PngLayout& layout)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty())
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    if (!layout.transparency.empty())
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    png_write_info(png, info);
    std::size_t rowBytes = layout.rows.size() / layout.height;
    for (std::uint32_t y = 0; y < layout.height; ++y)
        png_write_row(png, layout.rows.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// `components` 1 (grey), 3 (RGB) or 4 (CMYK) channels; `stored` is the colour space written,
// libjpeg's default for the input when JCS_UNKNOWN (YCCK for CMYK).
inline Bytes makeJpeg(const Bytes& pixels, int width, int height, int components, int quality,
                      J_COLOR_SPACE stored = JCS_UNKNOWN)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    if (stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, stored);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + info.next_scanline * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// A 2 x 2 GIF89a: colours red, green, blue and white at indices 0 to 3 in reading order,
// index 3 transparent. The LZW data is written uncompressed: clear, 0, 1, 2 in 3 bits, then
// 3 and end in 4 bits (the code size grows once entry 7 is made).
inline Bytes makeGif(std::uint16_t screenWidth = 2, std::uint16_t screenHeight = 2)
{
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif.insert(gif.end(),
               {static_cast<std::uint8_t>(screenWidth & 0xFF), static_cast<std::uint8_t>(screenWidth >> 8),
                static_cast<std::uint8_t>(screenHeight & 0xFF), static_cast<std::uint8_t>(screenHeight >> 8), 0x81, 0,
                0});
    gif.insert(gif.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // Graphic control extension: transparent index 3.
    gif.insert(gif.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0});
    gif.insert(gif.end(), {0x02, 0x03, 0x44, 0x34, 0x05, 0x00});
    gif.push_back(0x3B);
    return gif;
}

} // namespace ostrel::test
