/*
 * Turns the bytes of an image file into tightly packed pixels, with libpng, libjpeg-turbo or
 * stb_image picked by the first bytes. decodeImage and decodeImageFile both end in decodeBytes,
 * which reads the header, reserves the pixels' memory, decodes, then premultiplies and packs to 16
 * bits, in that order. PNG and GIF data is walked block by block beforehand, so a cut file is
 * refused before its decoder runs. libpng and libjpeg report errors by longjmp, so what a decode
 * owns lives in a heap object made before setjmp.
 */
#include "runtime/graphics/image/ImageDecoder.h"

#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"

#include <GLES2/gl2.h>
#include <jpeglib.h>
// jpeglib.h wants <cstdio> before it; jerror.h names the warning codes.
#include <jerror.h>
#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool isPng(const std::uint8_t* bytes, std::size_t size)
{
    return size >= sizeof kPngSignature && std::memcmp(bytes, kPngSignature, sizeof kPngSignature) == 0;
}

// Whatever begins with a marker byte is a JPEG or nothing: stb_image would take it as a JPEG after
// any number of fill bytes, and its JPEG decoder asserts on damaged Huffman data, which ends the
// process. libjpeg-turbo decodes every JPEG, or refuses it.
bool isJpeg(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 1 && bytes[0] == 0xFF;
}

bool isGif(const std::uint8_t* bytes, std::size_t size)
{
    return size >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

// PNG stores numbers most significant byte first: 00 00 01 2C gives 300. Each byte is widened to
// unsigned before its shift, since an int could not hold a top bit moved up by 24.
std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16
        | static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// What the chunk walk of a PNG finds. The walk reads only lengths and types, so it costs
// nothing next to the decode; it sees a file cut anywhere, even inside the last chunk's CRC,
// which no decoder reads.
struct PngScan {
    bool headerFound = false;
    bool complete = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bitDepth = 0;
    std::uint8_t colorType = 0;
    bool transparency = false;
};

// Steps from chunk to chunk, each a 4-byte length, a 4-byte type, the data and a 4-byte CRC, and
// returns what it has at the first thing that does not fit. The caller must have checked the 8
// signature bytes with isPng. pos moves on only past a whole chunk, so it stays at or below size
// and size - pos cannot wrap.
PngScan scanPng(const std::uint8_t* bytes, std::size_t size)
{
    PngScan scan;
    std::size_t pos = sizeof kPngSignature;
    bool dataSeen = false;
    while (size - pos >= 8) {
        std::uint32_t length = bigEndian32(bytes + pos);
        const std::uint8_t* type = bytes + pos + 4;
        // PNG limits a length to 31 bits. The test also keeps length + 4 from overflowing where
        // size_t has 32 bits.
        if (length > 0x7FFFFFFFu)
            return scan;
        std::size_t available = size - pos - 8;
        bool whole = available >= static_cast<std::size_t>(length) + 4;
        // The first chunk must be an IHDR. Its 13 data bytes are enough, so a file cut inside the
        // CRC after them still gives its size, while complete stays false.
        if (!scan.headerFound) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 || available < 13)
                return scan;
            const std::uint8_t* data = bytes + pos + 8;
            scan.width = bigEndian32(data);
            scan.height = bigEndian32(data + 4);
            scan.bitDepth = data[8];
            scan.colorType = data[9];
            scan.headerFound = true;
        } else if (std::memcmp(type, "tRNS", 4) == 0 && !dataSeen) {
            scan.transparency = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            dataSeen = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            scan.complete = whole;
            return scan;
        }
        if (!whole)
            return scan;
        pos += 8 + static_cast<std::size_t>(length) + 4;
    }
    return scan;
}

// Channels once palette indexes are looked up and tRNS has become alpha: a palette file counts 3,
// or 4 with tRNS. 0 marks a colour type that PNG does not define.
std::int32_t pngComponents(const PngScan& scan)
{
    switch (scan.colorType) {
    case PNG_COLOR_TYPE_GRAY:
        return scan.transparency ? 2 : 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
        return scan.transparency ? 4 : 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 0;
    }
}

// Walks a GIF's blocks up to its trailer: stb_image reads past the end of a cut file as
// zeros and would hand back a picture made of them.
bool gifComplete(const std::uint8_t* bytes, std::size_t size)
{
    if (size < 13)
        return false;
    std::size_t pos = 13;
    // Bit 7 says that a table follows and the low three bits give its size: flags 0x87 mean 256
    // colours of 3 bytes, so 768 bytes are skipped. pos may land beyond size; the test of pos
    // after each call catches that.
    auto skipColourTable = [&](std::uint8_t flags) {
        if (flags & 0x80)
            pos += 3u * (1u << ((flags & 7) + 1));
    };
    // A sub-block is a length byte and that many bytes, and a zero length ends the run. False
    // means the data ran out before that zero.
    auto skipSubBlocks = [&]() {
        while (pos < size) {
            std::uint8_t length = bytes[pos++];
            if (!length)
                return true;
            pos += length;
        }
        return false;
    };
    skipColourTable(bytes[10]);
    while (pos < size) {
        std::uint8_t kind = bytes[pos++];
        if (kind == 0x3B)
            return true;
        if (kind == 0x21) {
            if (pos >= size)
                return false;
            ++pos;
            if (!skipSubBlocks())
                return false;
        } else if (kind == 0x2C) {
            // Nine descriptor bytes and the LZW code size must still follow. pos is at most size
            // here, so the subtraction cannot wrap.
            if (size - pos < 10)
                return false;
            std::uint8_t flags = bytes[pos + 8];
            pos += 9;
            skipColourTable(flags);
            // The LZW code size, then the data.
            if (pos >= size)
                return false;
            ++pos;
            if (!skipSubBlocks())
                return false;
        } else {
            return false;
        }
    }
    return false;
}

// ---- libpng ----

struct PngSource {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t pos;
};

// libpng's read callback has to deliver all of length or not return. png_error leaves through
// pngErrorFn, so the copy runs only when the bytes are there, and pos never passes size.
void pngReadData(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->size - source->pos) {
        nativeLog(LogLevel::Error, "libpng_user_read_data past buffer");
        // Copying nothing would leave libpng to decode whatever the buffer held.
        png_error(png, "read past the end of the data");
    }
    std::memcpy(out, source->bytes + source->pos, length);
    source->pos += length;
}

// libpng requires that its error handler does not return. The jump lands at the setjmp in
// decodePng, which frees libpng's structures and reports failure.
void pngErrorFn(png_structp png, png_const_charp message)
{
    nativeLog(LogLevel::Error, "libpng_user_error_fn : %s.", message);
    png_longjmp(png, 1);
}

void pngWarningFn(png_structp, png_const_charp message)
{
    nativeLog(LogLevel::Error, "libpng_user_warning_fn : %s.", message);
}

// Heap state of one libpng decode: a longjmp out of libpng leaves the frame's locals
// indeterminate, memory behind a pointer set before setjmp stays as it was.
struct PngDecode {
    PngSource source {};
    ByteBuffer pixels;
    std::vector<png_bytep> rows;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Sets up libpng's transforms so that each row arrives in the final buffer with the requested
// channels at 8 bits. Failures found here are raised with png_error and so leave through the same
// exit as libpng's own. out is written only after the last read, so a failure leaves it as it was.
bool decodePng(const std::uint8_t* bytes, std::size_t size, std::int32_t components, bool flipY, DecodedImage* out)
{
    auto job = std::make_unique<PngDecode>();
    job->source = {bytes, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorFn, pngWarningFn);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // png, info and job are set before this point and not changed until the decode is over, so
    // their values still hold when a longjmp comes back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job->source, pngReadData);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &job->width, &job->height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    if (!imageSizeAllowed(job->width, job->height))
        png_error(png, "image too large");
    bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    bool colour = (colorType & PNG_COLOR_MASK_COLOR) != 0;
    bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    // These transforms bring every sample to 8 bits: 16-bit ones lose their low byte, palette
    // indexes become RGB, and small greys are scaled up, so a 1-bit white becomes 255.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (trns)
        png_set_tRNS_to_alpha(png);
    // The caller's channel count, as stb_image gives it for the other formats.
    if (components >= 3 && !colour)
        png_set_gray_to_rgb(png);
    // The 1 asks for a silent conversion of coloured pixels, and each -1 selects libpng's default
    // weight.
    if (components <= 2 && colour)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if ((components == 4 || components == 2) && !alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // alpha also covers a tRNS chunk, which was turned into a channel above and so has to be taken
    // out again.
    if ((components == 3 || components == 1) && alpha)
        png_set_strip_alpha(png);
    // Has to precede png_read_update_info, which settles the output layout; png_read_image then
    // combines the passes of an interlaced file.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    std::size_t rowBytes = static_cast<std::size_t>(job->width) * static_cast<std::size_t>(components);
    // Rows are spaced by rowBytes, so a longer row from libpng would run into its neighbour or
    // past the block. A width of 100 with 4 channels must give 400.
    if (png_get_rowbytes(png, info) != rowBytes)
        png_error(png, "unexpected row size");
    void* block = std::malloc(rowBytes * job->height);
    if (!block)
        png_error(png, "out of memory");
    // Given to job before any further libpng call, so that the block has an owner when a read
    // below jumps out.
    job->pixels.adopt(block, rowBytes * job->height);
    job->rows.resize(job->height);
    // The row pointers do the flip without a second pass: with flipY and a height of 4, the file's
    // row 0 is written at row 3.
    for (std::uint32_t y = 0; y < job->height; ++y) {
        std::uint32_t target = flipY ? job->height - 1 - y : y;
        job->rows[y] = job->pixels.data() + static_cast<std::size_t>(target) * rowBytes;
    }
    png_read_image(png, job->rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out->pixels = std::move(job->pixels);
    out->width = static_cast<std::int32_t>(job->width);
    out->height = static_cast<std::int32_t>(job->height);
    return true;
}

// ---- libjpeg-turbo ----

struct JpegErrors {
    // Must stay the first member: the callbacks receive a pointer to this manager and cast it to
    // JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool truncated = false;
};

// Stands in for libjpeg's default handler, which ends the process. It must not return either, so
// it jumps to the setjmp in decodeJpeg.
void jpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    nativeLog(LogLevel::Error, "Could not load image %s", message);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// Negative levels are warnings, the rest is trace output. A warning other than the early end of
// data is only counted, and decoding goes on.
void jpegEmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    // A cut file decodes as grey after the cut; that is a truncated file, not a picture.
    if (info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegErrors*>(info->err)->truncated = true;
    ++info->err->num_warnings;
}

enum class JpegResult { Decoded, Failed };

// Ink to light as stb_image turns it (x * y / 255, rounded), for the CMYK and YCCK files that
// libjpeg-turbo hands out as CMYK: Adobe's inverted ink, the form nearly all of them take.
std::uint8_t inkTimesBlack(std::uint8_t ink, std::uint8_t black)
{
    // Divides by 255 using shifts: ink 200 and black 128 give t = 25728, then (25728 + 100) >> 8 =
    // 100, where 25600 / 255 is 100.4. Two values of 255 give 255.
    unsigned t = unsigned(ink) * black + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

struct JpegDecode {
    JpegErrors errors;
    jpeg_decompress_struct info;
    ByteBuffer pixels;
    std::vector<std::uint8_t> sourceRow;
};

// Reads one row at a time, straight into the result where libjpeg-turbo can produce the requested
// layout, and through sourceRow for ink and for grey with alpha. Having every row is not enough
// for success: a file whose data ended early is refused as well.
JpegResult decodeJpeg(const std::uint8_t* bytes, std::size_t size, std::int32_t components, bool flipY,
                      DecodedImage* out)
{
    auto job = std::make_unique<JpegDecode>();
    jpeg_decompress_struct* info = &job->info;
    info->err = jpeg_std_error(&job->errors.manager);
    job->errors.manager.error_exit = jpegErrorExit;
    job->errors.manager.emit_message = jpegEmitMessage;
    jpeg_create_decompress(info);
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(info);
        return JpegResult::Failed;
    }
    jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(info, TRUE);
    // libjpeg-turbo does not convert these to RGB or grey, so it is asked for CMYK and the loop
    // below does the rest.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    if (!imageSizeAllowed(info->image_width, info->image_height)) {
        nativeLog(LogLevel::Error, "Could not load image too large");
        jpeg_destroy_decompress(info);
        return JpegResult::Failed;
    }
    // components is 1 to 4, which leaves 0 free to mean ink, whatever the caller asked for. Grey
    // serves both 1 and 2 channels; the loop adds the second.
    switch (cmyk ? 0 : components) {
    case 0:
        info->out_color_space = JCS_CMYK;
        break;
    case 4:
        info->out_color_space = JCS_EXT_RGBA;
        break;
    case 3:
        info->out_color_space = JCS_RGB;
        break;
    default:
        info->out_color_space = JCS_GRAYSCALE;
        break;
    }
    jpeg_start_decompress(info);
    std::size_t width = info->output_width;
    std::size_t height = info->output_height;
    std::size_t rowBytes = width * static_cast<std::size_t>(components);
    void* block = std::malloc(rowBytes * height);
    if (!block) {
        jpeg_destroy_decompress(info);
        return JpegResult::Failed;
    }
    job->pixels.adopt(block, rowBytes * height);
    if (cmyk)
        job->sourceRow.resize(width * 4);
    else if (components == 2)
        job->sourceRow.resize(width);
    while (info->output_scanline < info->output_height) {
        std::size_t y = info->output_scanline;
        std::uint8_t* row = job->pixels.data() + (flipY ? height - 1 - y : y) * rowBytes;
        JSAMPROW target = cmyk || components == 2 ? job->sourceRow.data() : row;
        if (jpeg_read_scanlines(info, &target, 1) != 1)
            break;
        if (cmyk) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* ink = &job->sourceRow[4 * x];
                std::uint8_t r = inkTimesBlack(ink[0], ink[3]);
                std::uint8_t g = inkTimesBlack(ink[1], ink[3]);
                std::uint8_t b = inkTimesBlack(ink[2], ink[3]);
                std::uint8_t* out = row + x * static_cast<std::size_t>(components);
                if (components >= 3) {
                    out[0] = r;
                    out[1] = g;
                    out[2] = b;
                } else {
                    // The weights add up to 256, so white stays 255. Red 200, green 100 and blue
                    // 50 give 31850 >> 8 = 124.
                    out[0] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
                }
                if (components == 4 || components == 2)
                    out[components - 1] = 0xFF;
            }
        } else if (components == 2) {
            for (std::size_t x = 0; x < width; ++x) {
                row[2 * x] = job->sourceRow[x];
                row[2 * x + 1] = 0xFF;
            }
        }
    }
    bool complete = info->output_scanline == info->output_height;
    // libjpeg treats finishing with rows unread as an error. Finishing also reads on to the end
    // marker, which can still set truncated, so that flag is tested only afterwards.
    if (complete)
        jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    if (!complete || job->errors.truncated) {
        nativeLog(LogLevel::Error, "Could not load image truncated JPEG data");
        return JpegResult::Failed;
    }
    out->pixels = std::move(job->pixels);
    out->width = static_cast<std::int32_t>(width);
    out->height = static_cast<std::int32_t>(height);
    return JpegResult::Decoded;
}

// ---- stb_image ----

bool decodeWithStb(const std::uint8_t* bytes, std::size_t size, std::int32_t components, bool flipY, DecodedImage* out)
{
    if (size > static_cast<std::size_t>(INT_MAX)) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", "too large");
        return false;
    }
    int width = 0;
    int height = 0;
    int inFile = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes, static_cast<int>(size), &width, &height, &inFile, components);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason ? reason : "");
        return false;
    }
    std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    // stb_image allocates with malloc, which the buffer frees.
    out->pixels.adopt(pixels, rowBytes * static_cast<std::size_t>(height));
    out->width = width;
    out->height = height;
    if (flipY)
        flipRowsVertically(out->pixels.data(), rowBytes, height);
    return true;
}

// The path behind both public decoders. The header gives the size to reserve, the reservation must
// succeed before a decoder allocates, and premultiplying works on 8-bit channels, so it comes
// before packing. Each failure returns an image without pixels.
DecodedImage decodeBytes(const std::uint8_t* bytes, std::size_t size, std::uint32_t glType, std::int32_t components,
                         bool premultiply, bool flipY)
{
    DecodedImage result;
    if (components < 1 || components > 4) {
        nativeLog(LogLevel::Error, "decodeImage: %d components", components);
        return result;
    }
    ImageHeader header;
    std::string reason;
    // stb_image reads the header of everything but PNG, JPEG included, so a file it does not
    // recognise stops here, before libjpeg-turbo sees it.
    if (!bytes || !readImageHeader(bytes, size, &header, &reason)) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
        return result;
    }
    // The pixels count against the graphics memory budget while they live: a small file that
    // decodes to a huge picture is refused before the memory is taken.
    if (!result.memory.resize(static_cast<std::uint64_t>(header.width) * static_cast<std::uint64_t>(header.height)
                              * static_cast<std::uint64_t>(components))) {
        nativeLog(LogLevel::Error, "Could not load image: %d x %d pixels are over the graphics memory budget",
                  header.width, header.height);
        return result;
    }
    bool decoded = false;
    if (isPng(bytes, size)) {
        if (!scanPng(bytes, size).complete)
            nativeLog(LogLevel::Error, "%s%s", "Could not load image ", "truncated PNG data");
        else
            decoded = decodePng(bytes, size, components, flipY, &result);
    } else if (isJpeg(bytes, size)) {
        decoded = decodeJpeg(bytes, size, components, flipY, &result) == JpegResult::Decoded;
    } else if (isGif(bytes, size) && !gifComplete(bytes, size)) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", "truncated GIF data");
    } else {
        decoded = decodeWithStb(bytes, size, components, flipY, &result);
    }
    if (!decoded)
        return {};
    if (components == 4 && premultiply)
        premultiplyAlpha(result.pixels.data(), result.width, result.height, 1);
    if (glType == GL_UNSIGNED_BYTE)
        return result;
    ByteBuffer packed = convertPixels(result.pixels.data(), result.width, result.height, components, glType);
    if (packed.empty())
        return {};
    result.pixels = std::move(packed);
    return result;
}

} // namespace

// Counts 4 bytes a pixel whatever the channel count: 8192 x 8192 is exactly 256 MiB and passes,
// 16384 x 16384 does not. The side tests come first and keep the product from overflowing. The
// 64-bit parameters take a PNG's unsigned 32-bit sides without turning them negative.
bool imageSizeAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide
        && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u <= kMaxImageBytes;
}

// Fills header only on success and reason only on failure; either may be null. A PNG needs only
// its IHDR here, so a cut one can pass and is refused later by decodeBytes.
bool readImageHeader(const std::uint8_t* bytes, std::size_t size, ImageHeader* header, std::string* reason)
{
    auto fail = [reason](const char* text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (!bytes || !size)
        return fail("no data");
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int32_t components = 0;
    if (isPng(bytes, size)) {
        PngScan scan = scanPng(bytes, size);
        if (!scan.headerFound)
            return fail("bad PNG header");
        width = scan.width;
        height = scan.height;
        components = pngComponents(scan);
        if (!components)
            return fail("bad PNG colour type");
    } else {
        if (size > static_cast<std::size_t>(INT_MAX))
            return fail("too large");
        int w = 0;
        int h = 0;
        int n = 0;
        if (!stbi_info_from_memory(bytes, static_cast<int>(size), &w, &h, &n)) {
            const char* text = stbi_failure_reason();
            return fail(text ? text : "unknown image type");
        }
        width = w;
        height = h;
        components = n;
    }
    if (components < 1 || components > 4)
        return fail("unsupported channel count");
    if (!imageSizeAllowed(width, height))
        return fail(width <= 0 || height <= 0 ? "empty image" : "image too large");
    if (header) {
        header->width = static_cast<std::int32_t>(width);
        header->height = static_cast<std::int32_t>(height);
        header->components = components;
    }
    return true;
}

ByteBuffer readImageFile(const std::string& path, std::string* reason)
{
    // An absolute path is a file on disk; a relative one a packaged resource, then the bundle's.
    ByteBuffer bytes = FileUtils::readFile(path, true);
    // An empty file cannot be told from an unreadable one here, so both give this reason.
    if (bytes.empty() && reason)
        *reason = "can't fopen";
    return bytes;
}

DecodedImage decodeImage(const std::uint8_t* bytes, std::size_t size, std::uint32_t glType, std::int32_t components,
                         bool premultiply, bool flipY)
{
    return decodeBytes(bytes, size, glType, components, premultiply, flipY);
}

DecodedImage decodeImageFile(const std::string& path, std::uint32_t glType, std::int32_t components, bool premultiply,
                             bool flipY)
{
    std::string reason;
    ByteBuffer bytes = readImageFile(path, &reason);
    if (bytes.empty()) {
        nativeLog(LogLevel::Error, "%s%s", "Could not load image ", reason.c_str());
        return {};
    }
    return decodeBytes(bytes.data(), static_cast<std::size_t>(bytes.size()), glType, components, premultiply, flipY);
}

// The first switch settles the channel count a type needs and the second packs, so nothing is
// allocated for input that is refused. Each result pixel is a uint16_t in native byte order, as GL
// reads packed types.
ByteBuffer convertPixels(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t components,
                         std::uint32_t glType)
{
    ByteBuffer result;
    const char* typeName = nullptr;
    std::int32_t wanted = 0;
    switch (glType) {
    case GL_UNSIGNED_SHORT_4_4_4_4:
        typeName = "GL_UNSIGNED_SHORT_4_4_4_4";
        wanted = 4;
        break;
    case GL_UNSIGNED_SHORT_5_5_5_1:
        typeName = "GL_UNSIGNED_SHORT_5_5_5_1";
        wanted = 4;
        break;
    case GL_UNSIGNED_SHORT_5_6_5:
        typeName = "GL_UNSIGNED_SHORT_5_6_5";
        wanted = 3;
        break;
    default:
        return result;
    }
    if (components != wanted) {
        nativeLog(LogLevel::Error, "convert_pixels failed: %s with %d components", typeName, components);
        return result;
    }
    if (!pixels || width <= 0 || height <= 0)
        return result;
    std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    void* block = std::malloc(count * sizeof(std::uint16_t));
    if (!block)
        return result;
    auto* out = static_cast<std::uint16_t*>(block);
    const std::uint8_t* p = pixels;
    switch (glType) {
    // Keeps the top 4 bits of each channel: (255, 128, 64, 255) becomes 0xF84F.
    case GL_UNSIGNED_SHORT_4_4_4_4:
        for (std::size_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<std::uint16_t>((p[0] >> 4) << 12 | (p[1] >> 4) << 8 | (p[2] >> 4) << 4 | (p[3] >> 4));
        break;
    // Five bits for each colour, and an alpha above 0 sets the last bit: (255, 128, 64, 255)
    // becomes 0xFC11.
    case GL_UNSIGNED_SHORT_5_5_5_1:
        for (std::size_t i = 0; i < count; ++i, p += 4)
            out[i] = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 3) << 6 | (p[2] >> 3) << 1
                                                | (p[3] ? 1 : 0));
        break;
    // Only 5_6_5 gets here, since other types returned in the first switch. Green keeps 6 bits:
    // (255, 128, 64) becomes 0xFC08.
    default:
        for (std::size_t i = 0; i < count; ++i, p += 3)
            out[i] = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        break;
    }
    result.adopt(block, count * sizeof(std::uint16_t));
    return result;
}

void premultiplyAlpha(std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t alignment)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    std::size_t rowBytes = static_cast<std::size_t>(width) * 4u;
    // Rounds the row step up: 3 pixels are 12 bytes, and an alignment of 8 makes that 16. The
    // padding itself is not touched.
    if (alignment > 1)
        rowBytes = (rowBytes + static_cast<std::size_t>(alignment) - 1) / static_cast<std::size_t>(alignment)
            * static_cast<std::size_t>(alignment);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* p = pixels + static_cast<std::size_t>(y) * rowBytes;
        for (std::int32_t x = 0; x < width; ++x, p += 4) {
            // Adding 1 keeps opaque pixels exact, as x * 256 >> 8 is x, while alpha 0 still gives
            // 0. Colour 200 at alpha 128 becomes 200 * 129 >> 8 = 100.
            unsigned c = p[3] + 1u;
            p[0] = static_cast<std::uint8_t>((p[0] * c) >> 8);
            p[1] = static_cast<std::uint8_t>((p[1] * c) >> 8);
            p[2] = static_cast<std::uint8_t>((p[2] * c) >> 8);
        }
    }
}

void unpremultiplyAlpha(std::uint8_t* pixels, std::size_t pixelCount)
{
    if (!pixels)
        return;
    std::uint8_t* end = pixels + pixelCount * 4;
    for (std::uint8_t* p = pixels; p < end; p += 4) {
        unsigned alpha = p[3];
        if (alpha == 0 || alpha == 255)
            continue;
        // 100 at alpha 128 gives 25564 / 128 = 199, so a colour of 200 that was premultiplied
        // comes back one lower. The cap is for a colour above its alpha: 200 at alpha 100 would
        // give 510.
        for (int i = 0; i < 3; ++i)
            p[i] = static_cast<std::uint8_t>(std::min(255u, (p[i] * 255u + alpha / 2) / alpha));
    }
}

// Swaps rows in pairs from the outside in, and the middle row of an odd count stays where it is.
// Fewer than 2 rows return early, which also keeps rows - 1 from going negative.
void flipRowsVertically(std::uint8_t* pixels, std::size_t rowBytes, std::int32_t rows)
{
    if (!pixels || rows < 2)
        return;
    std::uint8_t* top = pixels;
    std::uint8_t* bottom = pixels + static_cast<std::size_t>(rows - 1) * rowBytes;
    while (top < bottom) {
        std::swap_ranges(top, top + rowBytes, bottom);
        top += rowBytes;
        bottom -= rowBytes;
    }
}

std::int32_t channelsOfGLFormat(std::uint32_t format)
{
    switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

std::int32_t componentsForGLFormat(std::uint32_t format)
{
    std::int32_t channels = channelsOfGLFormat(format);
    if (!channels)
        nativeLog(LogLevel::Warning, "Image: unhandled format %x", format);
    return channels;
}

} // namespace ostrel
