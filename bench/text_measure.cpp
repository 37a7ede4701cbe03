// measureText of a 20-character Latin line and a 10-character Chinese line in
// family Arial (the Chinese characters through the per-character fallback),
// against shaping the same text with bare HarfBuzz on the same font file and
// summing the advances. Prints nanoseconds per call and the ratio to the bare
// shaping (from alternating batches, the fastest of each).

#include "runtime/graphics/text/FontCache.h"
#include "runtime/graphics/text/TextRenderer.h"

#include <hb.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string kLatin = "Score: 1024 Level 7!";     // 20 characters
const std::string kChinese = "得分排行榜第一名玩家中"; // 10 characters
constexpr float kSize = 20;

const std::string& textOf(int which)
{
    return which == 0 ? kLatin : kChinese;
}

// measureText through the runtime: the renderer of a 2D context in family Arial.
struct Ours {
    ostrel::FontCache cache;
    ostrel::TextRenderer renderer {cache, nullptr};
    const std::string& text;

    explicit Ours(int which)
        : text(textOf(which))
    {
        renderer.setFontFamily("Arial");
        if (!(renderer.measureText(text, false, false, kSize) > 0))
            std::abort();
    }
    float operator()() { return renderer.measureText(text, false, false, kSize); }
};

// Bare HarfBuzz on the file the engine picks for the text: DejaVu Sans for Arial, WenQuanYi
// Zen Hei for the Chinese characters.
struct Bare {
    hb_blob_t* blob;
    hb_face_t* face;
    hb_font_t* font;
    hb_buffer_t* buffer = hb_buffer_create();
    const std::string& text;

    explicit Bare(int which)
        : blob(hb_blob_create_from_file(which == 0 ? "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
                                                   : "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"))
        , face(hb_face_create(blob, 0))
        , font(hb_font_create(face))
        , text(textOf(which))
    {
        int scale = static_cast<int>(kSize * 64);
        hb_font_set_scale(font, scale, scale);
    }
    ~Bare()
    {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    float operator()()
    {
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(font, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        double width = 0;
        for (unsigned i = 0; i < count; ++i)
            width += positions[i].x_advance / 64.0;
        return static_cast<float>(width);
    }
};

void BM_MeasureText(benchmark::State& state)
{
    Ours ours(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ours());
}

void BM_BareHarfBuzz(benchmark::State& state)
{
    Bare bare(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bare());
}

// The machine is shared: the two are timed in alternating batches and the fastest batch of
// each is kept, so a burst of other load does not land on one side only.
template<typename Body>
double fastestBatch(Body& body, int batch)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < batch; ++i)
        benchmark::DoNotOptimize(body());
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / batch;
}

} // namespace

BENCHMARK(BM_MeasureText)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_BareHarfBuzz)->Arg(0)->Arg(1)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-28s %14s %14s %10s\n", "measureText, 20 px", "ns/call", "bare ns/call", "ratio");
    const char* names[] = {"20 Latin characters", "10 Chinese characters"};
    for (int which = 0; which < 2; ++which) {
        Ours ours(which);
        Bare bare(which);
        double bestOurs = 1e30;
        double bestBare = 1e30;
        for (int round = 0; round < 200; ++round) {
            bestOurs = std::min(bestOurs, fastestBatch(ours, 500));
            bestBare = std::min(bestBare, fastestBatch(bare, 500));
        }
        std::printf("%-28s %14.0f %14.0f %10.2f\n", names[which], bestOurs, bestBare, bestOurs / bestBare);
    }
    return 0;
}
