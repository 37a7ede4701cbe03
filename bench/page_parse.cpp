// Loading a 1 MB page with 200 inline scripts and no writes, against one bare
// gumbo parse of the same text. Without writes the document parses once and
// walks the output by source offsets, so the ratio shows what carrying the
// tree and stopping at each script cost on top of the parse itself.
//
// Then pages whose scripts write: 300 scripts that each write a <div>, and
// 100 that each write a <script src>, each against the same page whose
// scripts run but write nothing. Written pieces that stand alone are parsed
// alone, so writing should cost little more than not writing.
//
// Then a hostile page: 40,000 unclosed elements, each a parse error. Loaded by
// the document against one bare gumbo parse that records no errors. The bare
// parse walks the whole open-element stack at each start tag, so it takes
// time with the square of the depth; the document caps the depth first, so
// its load should take a fraction of that. Both in CPU time of this thread.

#include "runtime/core/DomParserHost.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/web/dom/DomParser.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdio>
#include <cstring>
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

// Runs "write:TEXT" scripts by writing TEXT (with "<\/" read as "</"); any other script runs and writes nothing. A
// script download answers at once.
struct WritingHost final : DomParserHost {
    void loadScript(const char* url, std::unique_ptr<ScriptLoadCallback> loader) override
    {
        RequestInfo request;
        request.url = url;
        loader->onLoaded(request);
        ++downloads;
    }
    void runScriptFile(const char*) override { }
    void evaluate(const char* text, const char*, std::int32_t) override
    {
        ++evaluated;
        if (std::strncmp(text, "write:", 6) != 0)
            return;
        // "<\/" keeps a written end tag from ending the script that writes it.
        std::string written = text + 6;
        for (std::size_t at; (at = written.find("<\\/")) != std::string::npos;)
            written.replace(at, 3, "</");
        parser->write(written.c_str());
    }
    void onHtmlLoaded() override { ++loaded; }
    void reserved() override { }
    void logError(const char*, const char*) override { }
    DomParser* parser = nullptr;
    int evaluated = 0;
    int downloads = 0;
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

// About 1 MB of rows with `scripts` inline scripts spread through it, each with the given text.
std::string pageWithScripts(int scripts, const std::string& script)
{
    constexpr std::size_t kSize = 1 << 20;
    std::string out = "<!DOCTYPE html>\n<html><head><title>bench</title></head><body>\n";
    std::string block;
    for (int i = 0; i < 40; ++i) {
        block += "<div class=\"row r" + std::to_string(i) + "\" id=\"cell" + std::to_string(i)
            + "\"><span>text &amp; more text</span><a href=\"#x\">link</a><img src=\"a.png\"></div>\n";
    }
    for (int s = 0; s < scripts; ++s) {
        std::size_t target = kSize * static_cast<std::size_t>(s + 1) / static_cast<std::size_t>(scripts);
        while (out.size() < target)
            out += block;
        out += "<script>" + script + "</script>\n";
    }
    out += "</body></html>\n";
    return out;
}

struct WritingPage {
    const char* name;
    int scripts;
    std::string written;
};

const WritingPage kWritingPages[] = {
    {"div", 300, "<div class=\"written\">w</div>"},
    {"script src", 100, "<script src=\"http://127.0.0.1/s.js\"><\\/script>"},
};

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
// Per writing page: without writes, with writes.
double s_writeSeconds[2][2] = {};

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

// state.range(0): the writing page; state.range(1): 1 when the scripts write.
void BM_DomParserWrites(benchmark::State& state)
{
    const WritingPage& kind = kWritingPages[state.range(0)];
    bool writes = state.range(1) == 1;
    const std::string text = pageWithScripts(kind.scripts, (writes ? "write:" : "skip:") + kind.written);
    for (auto _ : state) {
        auto host = std::make_unique<WritingHost>();
        WritingHost* counts = host.get();
        auto* parser = new DomParser(std::move(host));
        counts->parser = parser;
        parser->start();
        parser->loadHtmlText("http://127.0.0.1/bench.html", text);
        bool whole = counts->loaded == 1 && counts->evaluated == kind.scripts
            && (!writes || kind.written.find("src") == std::string::npos || counts->downloads == kind.scripts)
            && (!writes || kind.written.find("src") != std::string::npos
                || static_cast<int>(parser->getElementsByClassName("written").size()) == kind.scripts);
        if (!whole)
            state.SkipWithError("the page did not load whole");
        parser->destroy();
        parser->release();
    }
    state.SetLabel(std::string(kind.name) + (writes ? " written" : " not written"));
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
            // With repetitions, the mean and the spread come as runs of their own.
            if (run.run_type != Run::RT_Iteration)
                continue;
            double seconds = run.GetAdjustedRealTime() / 1e3;
            double cpuSeconds = run.GetAdjustedCPUTime() / 1e3;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_DomParserLoadUnclosed", 0) == 0)
                s_unclosedParserSeconds = cpuSeconds;
            else if (name.rfind("BM_GumboParseUnclosed", 0) == 0)
                s_unclosedGumboSeconds = cpuSeconds;
            else if (name.rfind("BM_DomParserLoad", 0) == 0)
                s_parserSeconds = seconds;
            else if (name.rfind("BM_GumboParse", 0) == 0)
                s_gumboSeconds = seconds;
            for (int page = 0; page < 2; ++page) {
                for (int writes = 0; writes < 2; ++writes) {
                    std::string name = "BM_DomParserWrites/" + std::to_string(page) + "/" + std::to_string(writes);
                    if (run.benchmark_name().rfind(name, 0) == 0)
                        s_writeSeconds[page][writes] = seconds;
                }
            }
        }
    }
};

} // namespace

BENCHMARK(BM_DomParserLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DomParserWrites)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DomParserLoadUnclosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GumboParseUnclosed)->Unit(benchmark::kMillisecond);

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
    for (int page = 0; page < 2; ++page) {
        const WritingPage& kind = kWritingPages[page];
        if (s_writeSeconds[page][0] > 0 && s_writeSeconds[page][1] > 0)
            std::printf("ratio (%d scripts writing %s / the same page without writes): %.3f (target at most 1.5)\n",
                        kind.scripts, kind.name, s_writeSeconds[page][1] / s_writeSeconds[page][0]);
    }
    std::printf("unclosed page: %zu bytes, %d unclosed elements\n", unclosedPage().size(), kUnclosed);
    if (s_unclosedParserSeconds > 0 && s_unclosedGumboSeconds > 0)
        std::printf("ratio of CPU time (DomParser load / one gumbo parse without errors): %.3f (target at most 3)\n"
                    "CPU time: DomParser load %.3f s (target under 1), gumbo parse %.3f s\n",
                    s_unclosedParserSeconds / s_unclosedGumboSeconds, s_unclosedParserSeconds, s_unclosedGumboSeconds);
    return 0;
}
