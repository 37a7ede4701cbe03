// Layout of a text field holding one 35 KB paragraph of wrapped text (words, CJK sentences,
// closing punctuation; about 1,700 lines in a 300-pixel column at 30 px), measured
// through the renderer's offscreen 2D context as the renderer lays text out, against
// measuring the same 35 KB once with that context: every byte shaped once is the floor a
// layout cannot go below. Prints ms per layout, the lines, and the ratio to the floor.

#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/TextField.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

constexpr std::size_t kTextBytes = 35 * 1024;
constexpr float kColumn = 300;

std::string paragraphs(std::size_t bytes, std::uint32_t breakEvery)
{
    static const char* const words[] = {"the",
                                        "quick",
                                        "brown",
                                        "fox,",
                                        "jumps",
                                        "over.",
                                        "lazy",
                                        "dog!",
                                        "(hello)",
                                        "world?",
                                        "a",
                                        "12345",
                                        "supercalifragilisticexpialidocious",
                                        "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x80\x82",
                                        "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xE2\x80\xA6"};
    std::string out;
    std::uint32_t state = 35;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    while (out.size() < bytes) {
        out += words[next() % std::size(words)];
        const std::uint32_t gap = next();
        if (breakEvery && gap % breakEvery == 0)
            out += (gap / breakEvery) % 2 ? "\n" : "\r\n";
        else
            out += gap % 7 ? " " : "  ";
    }
    return out;
}

struct World {
    std::unique_ptr<GLContext> root;
    Shared2dContext* shared = nullptr;
    FontCache fonts;
    ObjectRef<CanvasRenderingContext2D> context;
    SceneTables tables;
    std::string text = paragraphs(kTextBytes, 0);
    std::vector<std::uint32_t> words;

    World()
    {
        root = std::make_unique<GLContext>(nullptr, GLContext::KindScreen);
        if (!root->eaglContext()) {
            std::fprintf(stderr, "no GL context\n");
            std::exit(1);
        }
        shared = new Shared2dContext(std::make_unique<GLContext>(root.get(), GLContext::KindShared2d));
        context = CanvasRenderingContext2D::create(nullptr, *shared, nullptr, &fonts, nullptr);
        tables.textContext = context.get();
        words.assign(text.size() / 4 + 1, 0);
        std::memcpy(words.data(), text.data(), text.size());
    }
    ~World()
    {
        tables.textContext = nullptr;
        context.reset();
        shared->release();
    }
};

World* g_world = nullptr;
std::map<std::string, double> g_ms;
std::int32_t g_lines = 0;

double bestMs(benchmark::State& state, auto round)
{
    double best = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        round();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        best = best == 0 ? ms : std::min(best, ms);
    }
    return best;
}

void BM_TextFieldLayout(benchmark::State& state)
{
    World& w = *g_world;
    g_ms["layout"] = bestMs(state, [&w] {
        TextField field(w.tables);
        float column = kColumn;
        std::uint32_t word;
        std::memcpy(&word, &column, 4);
        field.setProperty(FieldWidth, &word, 1);
        word = 1;
        field.setProperty(WordWrap, &word, 1);
        field.setProperty(Text, w.words.data(), w.words.size());
        field.layout();
        g_lines = field.intProperty(NumLines);
        benchmark::DoNotOptimize(g_lines);
    });
}

void BM_MeasureWholeTextOnce(benchmark::State& state)
{
    World& w = *g_world;
    g_ms["measure"] = bestMs(state, [&w] {
        w.context->nativeSetFontPath("Arial");
        w.context->nativeSetFontInfo(30, false, false);
        float width = w.context->nativeGetTextWidth(w.text);
        benchmark::DoNotOptimize(width);
    });
}

BENCHMARK(BM_TextFieldLayout)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureWholeTextOnce)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    World world;
    g_world = &world;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double layout = g_ms["layout"], measure = g_ms["measure"];
    std::printf("layout of %zu bytes (%d lines): %.2f ms; one measure of the whole text: %.2f ms; ratio %.1f\n",
                world.text.size(), g_lines, layout, measure, measure > 0 ? layout / measure : 0.0);
    return 0;
}
