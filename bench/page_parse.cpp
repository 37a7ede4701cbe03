// Loading a 1 MB page with 200 inline scripts and no writes, against one bare
// gumbo parse of the same text. Without writes the document parses once and
// walks the output by source offsets, so the ratio shows what carrying the
// tree and stopping at each script cost on top of the parse itself.
//
// Then a hostile page: 40,000 unclosed elements, each a parse error. Loaded by
// the document against one bare gumbo parse that records no errors, so the
// ratio shows whether the document pays for errors nobody reads.

#include "runtime/core/DomParserHost.h"
#include "runtime/web/dom/DomParser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdio>
#include <memory>
#include <string>

using namespace ostrel;

namespace {

struct CountingHost final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char* text, const char*, std::int32_t) override { evaluated += text[0] != '\0'; }
    void onHtmlLoaded() override { ++loaded; }
    void reserved() override { }
    void logError(const char*, const char*) override { }
    int evaluated = 0;
    int loaded = 0;
};

const std::string& page()
{
    static const std::string text = [] {
        constexpr std::size_t kSize = 1 << 20;
        constexpr int kScripts = 200;
        std::string out = "<!DOCTYPE html>\n<html><head><title>bench</title></head><body>\n";
        std::string block;
        for (int i = 0; i < 40; ++i) {
            block += "<div class=\"row r" + std::to_string(i) + "\" id=\"cell" + std::to_string(i)
                + "\"><span>text &amp; more text</span><a href=\"#x\">link</a><img src=\"a.png\"></div>\n";
        }
        for (int s = 0; s < kScripts; ++s) {
            std::size_t target = kSize * static_cast<std::size_t>(s + 1) / kScripts;
            while (out.size() < target)
                out += block;
            out += "<script>var v" + std::to_string(s) + " = " + std::to_string(s) + ";</script>\n";
        }
        out += "</body></html>\n";
        return out;
    }();
    return text;
}

constexpr int kUnclosed = 40000;

const std::string& unclosedPage()
{
    static const std::string text = [] {
        std::string out = "<!DOCTYPE html>\n<html><body>\n";
        for (int i = 0; i < kUnclosed; ++i)
            out += "<div>";
        return out;
    }();
    return text;
}

double s_parserSeconds = 0;
double s_gumboSeconds = 0;
double s_unclosedParserSeconds = 0;
double s_unclosedGumboSeconds = 0;

void BM_DomParserLoad(benchmark::State& state)
{
    const std::string& text = page();
    for (auto _ : state) {
        auto host = std::make_unique<CountingHost>();
        CountingHost* counts = host.get();
        auto* parser = new DomParser(std::move(host));
        parser->start();
        parser->loadHtmlText("http://127.0.0.1/bench.html", text);
        if (counts->evaluated != 200 || counts->loaded != 1)
            state.SkipWithError("the page did not load whole");
        parser->destroy();
        parser->release();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_GumboParse(benchmark::State& state)
{
    const std::string& text = page();
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_DomParserLoadUnclosed(benchmark::State& state)
{
    const std::string& text = unclosedPage();
    for (auto _ : state) {
        auto host = std::make_unique<CountingHost>();
        CountingHost* counts = host.get();
        auto* parser = new DomParser(std::move(host));
        parser->start();
        parser->loadHtmlText("http://127.0.0.1/unclosed.html", text);
        if (counts->loaded != 1)
            state.SkipWithError("the page did not load whole");
        parser->destroy();
        parser->release();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_GumboParseUnclosed(benchmark::State& state)
{
    const std::string& text = unclosedPage();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&options, text.data(), text.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&options, output);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            double seconds = run.GetAdjustedRealTime() / 1e3;
            const std::string name = run.benchmark_name();
            bool unclosed = name.find("Unclosed") != std::string::npos;
            if (name.find("DomParser") != std::string::npos)
                (unclosed ? s_unclosedParserSeconds : s_parserSeconds) = seconds;
            else if (name.find("Gumbo") != std::string::npos)
                (unclosed ? s_unclosedGumboSeconds : s_gumboSeconds) = seconds;
        }
    }
};

} // namespace

BENCHMARK(BM_DomParserLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DomParserLoadUnclosed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GumboParseUnclosed)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("page: %zu bytes, 200 inline scripts\n", page().size());
    if (s_parserSeconds > 0 && s_gumboSeconds > 0)
        std::printf("ratio (DomParser load / one gumbo parse): %.3f (target at most 1.5)\n",
                    s_parserSeconds / s_gumboSeconds);
    std::printf("unclosed page: %zu bytes, %d unclosed elements\n", unclosedPage().size(), kUnclosed);
    if (s_unclosedParserSeconds > 0 && s_unclosedGumboSeconds > 0)
        std::printf("ratio (DomParser load / one gumbo parse without errors): %.3f (target at most 3; load %.3f s, "
                    "target under 1)\n",
                    s_unclosedParserSeconds / s_unclosedGumboSeconds, s_unclosedParserSeconds);
    return 0;
}
