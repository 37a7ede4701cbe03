/*
 * Encodes 8-bit pixels as PNG or JPEG in memory and hands the result out as bytes, as a base64
 * data URL or as a file. The data URL and file functions check the sizes, resize when a different
 * destination size is asked for, and then encode; flipping is left to the encoders, which pick
 * their source rows in reverse. An encoder's failure ends in a longjmp back to its own setjmp and
 * comes out as an empty buffer, which the callers turn into a log line and a failure answer.
 */
#include "runtime/graphics/image/ImageEncoder.h"

#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/graphics/image/ImageDecoder.h"

#include <jpeglib.h>
#include <png.h>
#include <stb_image_resize.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

// Least size of the first output block. A 10 x 10 picture has only 400 bytes of RGBA, and the
// PNG's signature and chunks take room besides.
constexpr std::size_t kFirstPngCapacity = 16384;

// The PNG writer's growable output.
struct PngOutput {
    // Owned here until encodePngComponents passes the block on and sets this to null. length never
    // exceeds capacity.
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;

    ~PngOutput() { std::free(data); }
};

// Twice the larger of capacity and count always fits, since length is at most capacity: with 16000
// of 16384 bytes used, 1000 more make the block 32768. The old block is freed only after the copy,
// so when png_error leaves from here the destructor still finds a valid pointer.
void pngWriteData(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    if (count > out->capacity - out->length) {
        std::size_t grown = 2 * std::max(out->capacity, static_cast<std::size_t>(count));
        auto* block = static_cast<std::uint8_t*>(std::malloc(grown));
        // Dropping the bytes would hand out a broken PNG as a good one.
        if (!block)
            png_error(png, "cannot grow the output buffer");
        if (out->length)
            std::memcpy(block, out->data, out->length);
        std::free(out->data);
        out->data = block;
        out->capacity = grown;
    }
    std::memcpy(out->data + out->length, bytes, count);
    out->length += count;
}

// Has to exist although there is nothing to flush: given a null function, libpng uses its default,
// which treats the io pointer as a FILE.
void pngFlush(png_structp)
{
}

void pngWriteError(png_structp png, png_const_charp message)
{
    nativeLog(LogLevel::Error, "libpng_user_error_fn : %s.", message);
    png_longjmp(png, 1);
}

void pngWriteWarning(png_structp, png_const_charp message)
{
    nativeLog(LogLevel::Error, "libpng_user_warning_fn : %s.", message);
}

// Callers have limited components to 1 to 4 with pixelsUsable, so the default case is 4.
int pngColourType(std::int32_t components)
{
    switch (components) {
    case 1:
        return PNG_COLOR_TYPE_GRAY;
    case 2:
        return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3:
        return PNG_COLOR_TYPE_RGB;
    default:
        return PNG_COLOR_TYPE_RGB_ALPHA;
    }
}

// Limits the total at 4 bytes a pixel but, unlike imageSizeAllowed, not the sides: 100000 x 100
// passes. Two positive 32-bit sides times 4 still fit in 64 bits, so the product cannot wrap.
bool pixelsUsable(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t components)
{
    return pixels && width > 0 && height > 0 && components >= 1 && components <= 4
        && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u <= kMaxImageBytes;
}

// Heap state of one write, for the same reason as the decoder's: locals are indeterminate
// after a longjmp.
struct PngEncode {
    PngOutput output;
    std::vector<png_bytep> rows;
};

// The pixels at the destination size: `pixels` itself when the size is the same, else a
// resized copy in `storage`. Null when the sizes are unusable or resizing fails.
const std::uint8_t* atDestinationSize(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                      std::int32_t components, std::int32_t destWidth, std::int32_t destHeight,
                                      std::vector<std::uint8_t>& storage)
{
    // The source size is not checked on this path, so callers test it with pixelsUsable
    // beforehand. The result may point into the caller's pixels or into storage, and both must
    // outlive its use.
    if (destWidth == width && destHeight == height)
        return pixels;
    if (!pixelsUsable(pixels, destWidth, destHeight, components))
        return nullptr;
    storage.resize(static_cast<std::size_t>(destWidth) * static_cast<std::size_t>(destHeight)
                   * static_cast<std::size_t>(components));
    // The two strides of 0 tell the resizer that rows are tightly packed, which the encoders
    // expect too.
    if (!stbir_resize_uint8(pixels, width, height, 0, storage.data(), destWidth, destHeight, 0, components))
        return nullptr;
    return storage.data();
}

struct JpegErrors {
    // Must stay first, because jpegWriteErrorExit casts the manager's address to JpegErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegWriteErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    nativeLog(LogLevel::Error, "JPEG encoding failed: %s", message);
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

struct JpegEncode {
    JpegErrors errors;
    jpeg_compress_struct info;
    // Null with a length of 0 makes jpeg_mem_dest allocate the block itself, with malloc, hence
    // the std::free in the destructor.
    unsigned char* output = nullptr;
    unsigned long length = 0;
    std::vector<std::uint8_t> greyRow;

    ~JpegEncode() { std::free(output); }
};

// Needs input that passed pixelsUsable and a quality from jpegQuality. Grey with alpha has no
// matching input layout in libjpeg, so its grey values are gathered row by row in greyRow.
ByteBuffer encodeJpeg(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t components,
                      std::int32_t quality, bool flipY)
{
    auto job = std::make_unique<JpegEncode>();
    jpeg_compress_struct* info = &job->info;
    info->err = jpeg_std_error(&job->errors.manager);
    job->errors.manager.error_exit = jpegWriteErrorExit;
    jpeg_create_compress(info);
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_compress(info);
        return {};
    }
    jpeg_mem_dest(info, &job->output, &job->length);
    info->image_width = static_cast<JDIMENSION>(width);
    info->image_height = static_cast<JDIMENSION>(height);
    switch (components) {
    case 4:
        // The alpha channel is dropped: JPEG has none.
        info->input_components = 4;
        info->in_color_space = JCS_EXT_RGBA;
        break;
    case 3:
        info->input_components = 3;
        info->in_color_space = JCS_RGB;
        break;
    default:
        info->input_components = 1;
        info->in_color_space = JCS_GRAYSCALE;
        break;
    }
    // The defaults depend on in_color_space, so it is set before this call. They include a
    // quality, so the caller's has to come after.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    if (components == 2)
        job->greyRow.resize(static_cast<std::size_t>(width));
    while (info->next_scanline < info->image_height) {
        // jpeg_write_scanlines advances next_scanline, which is what moves the loop on. With flipY
        // and a height of 4, the first line written is source row 3.
        std::size_t y = info->next_scanline;
        const std::uint8_t* row = pixels + (flipY ? static_cast<std::size_t>(height) - 1 - y : y) * rowBytes;
        JSAMPROW source = const_cast<JSAMPROW>(row);
        if (components == 2) {
            for (std::size_t x = 0; x < job->greyRow.size(); ++x)
                job->greyRow[x] = row[2 * x];
            source = job->greyRow.data();
        }
        jpeg_write_scanlines(info, &source, 1);
    }
    // Stores the final block and its length in output and length, so neither is read before this.
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    ByteBuffer bytes;
    if (!bytes.assign(job->output, job->length))
        return {};
    return bytes;
}

bool writeWholeFile(const std::string& path, const ByteBuffer& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        nativeLog(LogLevel::Error, "savePixelsToFile: cannot open %s", path.c_str());
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), file) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show up only here. It stands on
    // the left of && so that the file is closed even after a short write.
    written = std::fclose(file) == 0 && written;
    if (!written) {
        nativeLog(LogLevel::Error, "savePixelsToFile: cannot write %s", path.c_str());
        // What the failed write left is no picture; only a plain file is ours to remove.
        if (isRegularFile(path))
            std::remove(path.c_str());
    }
    return written;
}

} // namespace

ByteBuffer encodePngComponents(bool flipY, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                               std::int32_t components)
{
    if (!pixelsUsable(pixels, width, height, components))
        return {};
    auto job = std::make_unique<PngEncode>();
    // Room for the raw RGBA size, which most pictures stay below once compressed; pngWriteData
    // grows the block if one does not.
    std::uint64_t first = static_cast<std::uint64_t>(width) * 4u * static_cast<std::uint64_t>(height);
    job->output.capacity = static_cast<std::size_t>(std::max<std::uint64_t>(first, kFirstPngCapacity));
    job->output.data = static_cast<std::uint8_t*>(std::malloc(job->output.capacity));
    if (!job->output.data)
        return {};
    std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    job->rows.resize(static_cast<std::size_t>(height));
    // Only the pointers are reversed, so a flip costs no copy. libpng wants non-const rows but
    // just reads them when writing.
    for (std::int32_t y = 0; y < height; ++y) {
        std::int32_t source = flipY ? height - 1 - y : y;
        job->rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(pixels
                                                                       + static_cast<std::size_t>(source) * rowBytes);
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngWriteError, pngWriteWarning);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return {};
    }
    // png, info and job keep their values from before this point, so both can be released after a
    // longjmp, and job frees the partial output.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &job->output, pngWriteData, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 pngColourType(components), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, job->rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    ByteBuffer bytes;
    bytes.adopt(job->output.data, job->output.length);
    // The block now belongs to bytes; without this, job's destructor would free it a second time.
    job->output.data = nullptr;
    return bytes;
}

ByteBuffer encodePng(bool flipY, const std::uint8_t* rgba, std::int32_t width, std::int32_t height)
{
    return encodePngComponents(flipY, rgba, width, height, 4);
}

std::string encodePngDataURL(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, bool flipY,
                             std::int32_t destWidth, std::int32_t destHeight)
{
    static constexpr char kPrefix[] = "data:image/png;base64,";
    // 0 or less means the source size, for each side alone: 200 x 100 with a destination of 50 x 0
    // becomes 50 x 100.
    if (destWidth <= 0)
        destWidth = width;
    if (destHeight <= 0)
        destHeight = height;
    std::vector<std::uint8_t> resized;
    // The source is checked first because atDestinationSize returns it unchecked when the sizes
    // match.
    const std::uint8_t* pixels = pixelsUsable(rgba, width, height, 4)
        ? atDestinationSize(rgba, width, height, 4, destWidth, destHeight, resized)
        : nullptr;
    ByteBuffer png = pixels ? encodePng(flipY, pixels, destWidth, destHeight) : ByteBuffer();
    if (png.empty()) {
        nativeLog(LogLevel::Error, "encodePngDataURL: cannot encode %d x %d as %d x %d", width, height, destWidth,
                  destHeight);
        // What a browser answers for a canvas with no pixels: never a PNG prefix with no PNG.
        return "data:,";
    }
    return kPrefix + base64Encode(png.data(), static_cast<std::size_t>(png.size()));
}

std::int32_t jpegQuality(double quality)
{
    // Truncated toward zero as an integer conversion would; NaN and out-of-range values are
    // clamped first so the conversion is defined.
    double clamped = std::isnan(quality) ? 0.0 : std::fmin(std::fmax(quality, -1.0), 1000.0);
    auto q = static_cast<std::int32_t>(clamped);
    // 0 stands for the default, and after truncation so do fractions and NaN: 0.8 becomes 0 and
    // then 90. Of the rest, 250 gives 100 and -5 gives 1.
    if (q == 0)
        q = 90;
    if (q > 100)
        q = 100;
    if (q < 2)
        q = 1;
    return q;
}

bool savePixelsToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                      bool flipY, std::int32_t destWidth, std::int32_t destHeight, std::int32_t components,
                      double quality, bool asJpeg)
{
    if (destWidth <= 0)
        destWidth = width;
    if (destHeight <= 0)
        destHeight = height;
    // Both sizes are tested before any work, so a bad request is logged with its numbers and no
    // file is opened.
    if (path.empty() || !pixelsUsable(pixels, width, height, components)
        || !pixelsUsable(pixels, destWidth, destHeight, components)) {
        nativeLog(LogLevel::Error, "savePixelsToFile: %d x %d pixels with %d components cannot be saved", width, height,
                  components);
        return false;
    }
    std::vector<std::uint8_t> resized;
    const std::uint8_t* source = atDestinationSize(pixels, width, height, components, destWidth, destHeight, resized);
    ByteBuffer encoded;
    // The file is opened only after encoding has succeeded, so a failed encode leaves an existing
    // file at path untouched. quality plays no part for PNG.
    if (source) {
        encoded = asJpeg ? encodeJpeg(source, destWidth, destHeight, components, jpegQuality(quality), flipY)
                         : encodePngComponents(flipY, source, destWidth, destHeight, components);
    }
    if (encoded.empty()) {
        nativeLog(LogLevel::Error, "savePixelsToFile: encoding %s failed", path.c_str());
        return false;
    }
    return writeWholeFile(path, encoded);
}

} // namespace ostrel
