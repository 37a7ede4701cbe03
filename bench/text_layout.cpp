// Layout of a text field holding one 35 KB paragraph of wrapped text (words, CJK sentences,
// closing punctuation; about 1,700 lines in a 300-pixel column at 30 px), measured
// through the renderer's offscreen 2D context as the renderer lays text out, against
// measuring the same 35 KB once with that context: every byte shaped once is the floor a
// layout cannot go below. Prints ms per layout (thread CPU time, best of five), the lines,
// and the ratio to the floor.

#include "runtime/graphics/canvas/CanvasRenderingContext2D.h"
#include "runtime/graphics/canvas/Shared2dContext.h"
#include "runtime/graphics/gl/GLContext.h"
#include "runtime/graphics/text/FontCache.h"
#include "runtime/nr/display/SceneTables.h"
#include "runtime/nr/display/TextField.h"
#include "tests/nr/display/TextParagraphs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::nr;

namespace {

constexpr std::size_t kTextBytes = 35 * 1024;
constexpr float kColumn = 300;

struct World {
    std::unique_ptr<GLContext> root;
    Shared2dContext* shared = nullptr;
    FontCache fonts;
    ObjectRef<CanvasRenderingContext2D> context;
    SceneTables tables;
    std::string text = test::textParagraphs(kTextBytes, 35, 0);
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

double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The fastest round in the thread's own CPU time: on a machine shared with other work, the
// wall clock counts the time the thread waited for a processor.
double bestMs(benchmark::State& state, auto round)
{
    double best = 0;
    for (auto _ : state) {
        const double start = threadMs();
        round();
        const double ms = threadMs() - start;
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
