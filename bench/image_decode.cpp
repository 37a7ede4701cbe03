// Decoding a 1024 x 1024 PNG and JPEG to RGBA through decodeImage (header and
// size checks, the completeness walk, the decoder, the output buffer) against
// the bare library loop it uses on the same bytes (libpng, libjpeg-turbo),
// with stb_image beside for comparison; and encodePng against a bare libpng
// write of the same rows. Prints MB/s of RGBA pixels and the time ratio of
// each of ours to its bare loop (target at most 1.1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image.h>

#include "runtime/graphics/image/ImageDecoder.h"
#include "runtime/graphics/image/ImageEncoder.h"

namespace {

// A single synthetic image is the source of everything measured here: it is encoded once to PNG
// and once to JPEG in memory, and the decode benchmarks share those files. Each benchmark hands a
// lambda to measure(), which times it and stores a throughput in a global table indexed by figure.
// After the benchmarks have run, main reads that table and sets each figure against its bare loop.
// The inputs are function-local statics built on first use, and main touches them before any
// benchmark starts so that building them is not timed.
constexpr int kSide = 1024;
// 1024 * 1024 * 4 gives 4,194,304 bytes. It is a double because it mostly enters rate
// calculations.
constexpr double kPixelBytes = double(kSide) * kSide * 4;

using Bytes = std::vector<std::uint8_t>;

// Smooth gradients with a little noise: compresses like a game texture, not like a flat fill.
const Bytes& rgbaPixels()
{
    static Bytes pixels = [] {
        Bytes out(static_cast<std::size_t>(kPixelBytes));
        // The fixed seed yields the same pixels on every run, so file sizes and timings can be
        // compared between runs.
        std::mt19937 random(11);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * kSide + x) * 4;
                // The cast wraps near the far edge: at x = 1023 the gradient is 255, and noise of
                // 7 gives 262, stored as 6.
                p[0] = static_cast<std::uint8_t>(x / 4 + random() % 8);
                p[1] = static_cast<std::uint8_t>(y / 4 + random() % 8);
                p[2] = static_cast<std::uint8_t>((x + y) / 8);
                // Alpha forms a checkerboard of 64-pixel squares: the square at the origin is 128,
                // the one to its right 255.
                p[3] = static_cast<std::uint8_t>(((x / 64 + y / 64) % 2) ? 255 : 128);
            }
        }
        return out;
    }();
    return pixels;
}

// libpng's write callback. It is called many times with small pieces, so it appends to the vector
// that was registered as the io pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The bare libpng write: default compression and filters, rows straight from the source.
Bytes bareEncodePng(const Bytes& pixels)
{
    Bytes out;
    // Room for the raw size means no reallocation during the write as long as the PNG stays
    // smaller than its pixels.
    out.reserve(pixels.size());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y)
        rows[y] = const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * kSide * 4);
    // libpng reports an error by jumping back here. The output and row vectors are built before
    // this point, so the jump skips no constructor and both are destroyed normally on return. The
    // empty result tells the caller that encoding failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

const Bytes& pngFile()
{
    static Bytes png = bareEncodePng(rgbaPixels());
    return png;
}

const Bytes& jpegFile()
{
    static Bytes jpeg = [] {
        const Bytes& rgba = rgbaPixels();
        jpeg_compress_struct info;
        jpeg_error_mgr errors;
        // The error manager must be in place before the compressor is created. The standard one
        // ends the process on a fatal error, so the calls below have no failure result to check.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&info, &buffer, &length);
        info.image_width = kSide;
        info.image_height = kSide;
        info.input_components = 4;
        // The extended colour space lets the four-byte rows go in unconverted; alpha is ignored,
        // as JPEG stores none. It must be set before jpeg_set_defaults, which derives the file's
        // colour space from it.
        info.in_color_space = JCS_EXT_RGBA;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its
        // own.
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(rgba.data() + static_cast<std::size_t>(info.next_scanline) * kSide * 4);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        // The buffer was allocated by libjpeg because it began as null, and its final address and
        // length are known only after jpeg_finish_compress. It is copied out here and then
        // released with free.
        Bytes out(buffer, buffer + length);
        std::free(buffer);
        return out;
    }();
    return jpeg;
}

// A read cursor over borrowed bytes. pos never passes the size, which keeps the subtraction in
// readMemory from wrapping.
struct MemorySource {
    const Bytes* bytes;
    std::size_t pos;
};

void readMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    // With 10 bytes and pos at 8, a request for 3 exceeds the 2 left. png_error does not return:
    // it jumps to the setjmp in bareDecodePng, so the copy below is never reached.
    if (length > source->bytes->size() - source->pos)
        png_error(png, "past the end");
    std::memcpy(out, source->bytes->data() + source->pos, length);
    source->pos += length;
}

// The bare libpng read of an RGBA PNG into one new (uninitialised) buffer, as a decode that
// hands out its pixels must allocate.
std::size_t bareDecodePng(const Bytes& png)
{
    MemorySource source {&png, 0};
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return 0;
    }
    png_set_read_fn(reader, &source, readMemory);
    png_read_info(reader, info);
    png_uint_32 height = png_get_image_height(reader, info);
    // No transformations are requested, so a row has its stored layout: 1024 pixels of 8-bit RGBA
    // make 4096 bytes.
    std::size_t rowBytes = png_get_rowbytes(reader, info);
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[rowBytes * height]);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = out.get() + y * rowBytes;
    png_read_image(reader, rows.data());
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    // Makes the pixels count as used, so the compiler cannot treat the decode's output as dead.
    benchmark::DoNotOptimize(out.get());
    return rowBytes * height;
}

// The bare libjpeg-turbo read straight to RGBA, into a new buffer likewise.
std::size_t bareDecodeJpeg(const Bytes& jpeg)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Has to come after the header is read, which resets the colour space to a default, and before
    // decompression starts, which fixes the output format.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    std::size_t rowBytes = static_cast<std::size_t>(info.output_width) * 4;
    std::size_t total = rowBytes * info.output_height;
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[total]);
    while (info.output_scanline < info.output_height) {
        // output_scanline moves on with each row read, so the target address is derived from it
        // anew every time.
        JSAMPROW row = out.get() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(out.get());
    return total;
}

// Asking for 4 components makes stb_image expand the JPEG to RGBA too, so its result has the same
// size as the others. Returns 0 on failure.
std::size_t stbDecode(const Bytes& file)
{
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &components,
                                            4);
    if (!pixels)
        return 0;
    stbi_image_free(pixels);
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// The enumerators index g_mbps, and FigureCount, which must stay last, gives its length. An entry
// still at zero means that its benchmark was filtered out or failed.
enum Figure { OursPng, BarePng, StbPng, OursJpeg, BareJpeg, StbJpeg, OursEncode, BareEncode, FigureCount };
double g_mbps[FigureCount] = {};

// One figure: MB/s of RGBA pixels; `body` answers the pixel bytes it handled.
template<typename Body>
void measure(benchmark::State& state, Figure figure, Body body)
{
    // Timed separately from the library's own clock so that main can print the table. The library
    // may run a benchmark several times while it looks for an iteration count; each completed run
    // overwrites the entry, so the last one stands.
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::size_t handled = body();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!handled) {
            state.SkipWithError("nothing was decoded or encoded");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(double(state.iterations()) * kPixelBytes));
    // For example, 100 iterations in 0.5 s handle 419,430,400 bytes, which is about 838.9 MB/s.
    g_mbps[figure] = double(state.iterations()) * kPixelBytes / seconds / 1e6;
}

void BM_DecodeImagePng(benchmark::State& state)
{
    measure(state, OursPng, [] {
        // The image is destroyed when the lambda returns, so releasing its pixels is timed, as it
        // is in the bare loops.
        ostrel::DecodedImage image = ostrel::decodeImage(pngFile().data(), pngFile().size(), GL_UNSIGNED_BYTE, 4, false,
                                                         false);
        return static_cast<std::size_t>(image.pixels.size());
    });
}

void BM_BareLibpngDecode(benchmark::State& state)
{
    measure(state, BarePng, [] { return bareDecodePng(pngFile()); });
}

void BM_StbPngDecode(benchmark::State& state)
{
    measure(state, StbPng, [] { return stbDecode(pngFile()); });
}

void BM_DecodeImageJpeg(benchmark::State& state)
{
    measure(state, OursJpeg, [] {
        ostrel::DecodedImage image = ostrel::decodeImage(jpegFile().data(), jpegFile().size(), GL_UNSIGNED_BYTE, 4,
                                                         false, false);
        return static_cast<std::size_t>(image.pixels.size());
    });
}

void BM_BareLibjpegDecode(benchmark::State& state)
{
    measure(state, BareJpeg, [] { return bareDecodeJpeg(jpegFile()); });
}

void BM_StbJpegDecode(benchmark::State& state)
{
    measure(state, StbJpeg, [] { return stbDecode(jpegFile()); });
}

void BM_EncodePng(benchmark::State& state)
{
    measure(state, OursEncode, [] {
        ostrel::ByteBuffer png = ostrel::encodePng(false, rgbaPixels().data(), kSide, kSide);
        // Answers the size of the raw pixels, not of the PNG, so encoding is rated on the same
        // scale as decoding.
        return png.empty() ? std::size_t(0) : static_cast<std::size_t>(kPixelBytes);
    });
}

void BM_BareLibpngEncode(benchmark::State& state)
{
    measure(state, BareEncode, [] {
        Bytes png = bareEncodePng(rgbaPixels());
        return png.empty() ? std::size_t(0) : static_cast<std::size_t>(kPixelBytes);
    });
}

} // namespace

BENCHMARK(BM_DecodeImagePng)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibpngDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StbPngDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DecodeImageJpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibjpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StbJpegDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLibpngEncode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("%d x %d RGBA: PNG %.1f KB, JPEG (quality 90) %.1f KB\n", kSide, kSide, pngFile().size() / 1e3,
                jpegFile().size() / 1e3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // If the bare loop reaches 400 MB/s and ours 380, the ratio is 1.053, meaning 5.3 percent more
    // time. A figure that was not measured prints 0 instead of dividing by zero.
    auto row = [](const char* name, Figure figure, Figure bare) {
        // Time ratio: ours over the bare loop, the inverse of the throughput ratio.
        double ratio = g_mbps[figure] > 0 ? g_mbps[bare] / g_mbps[figure] : 0.0;
        std::printf("%-30s %10.1f %8.3f\n", name, g_mbps[figure], ratio);
    };
    std::printf("\n%-30s %10s %8s\n", "path (RGBA pixels)", "MB/s", "ratio");
    row("decodeImage PNG", OursPng, BarePng);
    row("bare libpng decode", BarePng, BarePng);
    row("stb_image PNG", StbPng, BarePng);
    row("decodeImage JPEG", OursJpeg, BareJpeg);
    row("bare libjpeg-turbo decode", BareJpeg, BareJpeg);
    row("stb_image JPEG", StbJpeg, BareJpeg);
    row("encodePng", OursEncode, BareEncode);
    row("bare libpng encode", BareEncode, BareEncode);
    return 0;
}
