// The page parse driven through a host that stands in for the network and the
// script engine: downloads wait until the test answers them, and "scripts" are
// a tiny command language ("log X", "write HTML", "find ID", "lastscript",
// separated by '|') so each case shows exactly what ran, in what order, and
// what it saw of the document.

#include "runtime/web/dom/DomParser.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/DomParserHost.h"
#include "runtime/core/Log.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/SystemLog.h"
#include "runtime/web/dom/DomDocument.h"
#include "runtime/web/dom/DomNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace ostrel;

#if defined(__SANITIZE_ADDRESS__)
// Supplied by the sanitizer's runtime; declared by hand so that no sanitizer header is needed.
extern "C" std::size_t __sanitizer_get_heap_size();
#endif

namespace {

using Lines = std::vector<std::string>;

// Bytes the sanitizer's allocator has mapped for the heap. It keeps what it mapped, so growth
// shows the peak of a step, also when the step freed its memory before it returned.
std::optional<std::size_t> heapMapped()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_heap_size();
#else
    // Without the sanitizer there is no figure, and the memory test skips its size check.
    return std::nullopt;
#endif
}

std::string fixturePath(const std::string& name)
{
    // Falls back to the current directory when the variable is unset, so the tests then have to be
    // started from the source root.
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/web/fixtures/pages/" + name;
}

Lines s_parserLogLines;

void captureParserLog(std::string_view line)
{
    s_parserLogLines.emplace_back(line);
}

bool logged(const std::string& text)
{
    for (const std::string& line : s_parserLogLines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

struct PageHost;

// What the host and the test share: the journal, the pending downloads and the parser.
struct PageState {
    Lines journal;
    // A download stays here, with its loader, until the test takes it out. There is one entry per
    // URL: a second request for a URL still waiting replaces its loader.
    std::map<std::string, std::unique_ptr<ScriptLoadCallback>> downloads;
    // The "file" each downloaded URL runs.
    std::map<std::string, std::string> files;
    DomParser* parser = nullptr;
    int htmlLoaded = 0;
    // The text of the script now running, which lastscript compares with the last script element.
    std::string runningText;

    void run(const std::string& script)
    {
        // The previous text is restored at the end, so a script run from inside another leaves the
        // outer one's text in place.
        std::string previous = runningText;
        runningText = script;
        // Splitting at '|' makes "log a|log b" two statements, so no argument can contain that
        // character.
        std::stringstream statements(script);
        std::string statement;
        while (std::getline(statements, statement, '|'))
            runStatement(statement);
        runningText = previous;
    }

    void runStatement(std::string statement)
    {
        // Blanks and line breaks in front are dropped, so a "log m" on a line of its own still
        // runs; those at the end stay in the argument.
        while (!statement.empty() && (statement.front() == ' ' || statement.front() == '\n'))
            statement.erase(0, 1);
        // With no blank in the statement, find gives npos and the whole of it is the command; the
        // argument is then empty, as for "lastscript". "log a b" splits into "log" and "a b".
        std::string command = statement.substr(0, statement.find(' '));
        std::string argument = statement.size() > command.size() ? statement.substr(command.size() + 1) : "";
        if (command == "log") {
            journal.push_back(argument);
        } else if (command == "write") {
            // "<\/" keeps an end tag inside a script from ending the script.
            for (std::size_t at; (at = argument.find("<\\/")) != std::string::npos;)
                argument.replace(at, 3, "</");
            // Each turn of the loop above takes out one backslash, so it ends when none of these
            // sequences is left.
            parser->write(argument.c_str());
        } else if (command == "find") {
            journal.push_back((parser->getElementById(argument) ? "found " : "missing ") + argument);
        } else if (command == "lastscript") {
            // The running script is the last one when the last script element's first child holds
            // the text being run; an empty list or a script without text counts as "other".
            std::vector<DomNode*> scripts = parser->getElementsByTagName("script");
            const DomNode* last = scripts.empty() ? nullptr : scripts.back();
            bool self = last && !last->children().empty() && last->children()[0]->text() == runningText;
            journal.push_back("scripts " + std::to_string(scripts.size())
                              + (self ? " last is self" : " last is other"));
        }
    }

    void answer(const std::string& url, bool ok)
    {
        auto found = downloads.find(url);
        ASSERT_NE(found, downloads.end()) << url;
        // The loader leaves the map before it is called, because the call can carry the parse on
        // to the next script and so change downloads.
        std::unique_ptr<ScriptLoadCallback> loader = std::move(found->second);
        downloads.erase(found);
        if (ok) {
            RequestInfo request;
            request.url = url;
            loader->onLoaded(request);
        } else {
            loader->onError({.url = url, .path = {}, .status = 404, .code = RequestError::Code::Status});
        }
    }
};

struct PageHost final : DomParserHost {
    explicit PageHost(PageState& state)
        : state(state)
    {
    }
    void loadScript(const char* url, std::unique_ptr<ScriptLoadCallback> loader) override
    {
        state.journal.push_back(std::string("load ") + url);
        state.downloads[url] = std::move(loader);
    }
    void runScriptFile(const char* url) override
    {
        state.journal.push_back(std::string("file ") + url);
        // A URL without an entry in files gives an empty text, which runs no statement.
        state.run(state.files[url]);
    }
    void evaluate(const char* text, const char* url, std::int32_t line) override
    {
        lastUrl = url;
        lines.push_back(line);
        state.run(text);
    }
    void onHtmlLoaded() override
    {
        ++state.htmlLoaded;
        state.journal.push_back("loaded");
    }
    void reserved() override { }
    void logError(const char*, const char*) override { }

    // The fixture's state object stays the same one even when a test assigns a fresh PageState to
    // it, so the reference remains good.
    PageState& state;
    std::string lastUrl;
    std::vector<std::int32_t> lines;
};

class DomParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_parserLogLines.clear();
        m_previousSink = setSystemLogSink(captureParserLog);
        // Sink and level are process-wide, so the old ones are kept for TearDown. The level is set
        // here instead of inherited because tests read log lines back.
        m_previousLevel = logLevel();
        setLogLevel(0);
        auto host = std::make_unique<PageHost>(state);
        pageHost = host.get();
        parser = new DomParser(std::move(host));
        // Scripts reach the parser through state, so this has to follow each new parser.
        state.parser = parser;
    }
    void TearDown() override
    {
        parser->destroy();
        parser->release();
        setLogLevel(m_previousLevel);
        setSystemLogSink(m_previousSink);
    }

    void load(const std::string& page, bool started = true)
    {
        // With started false the page is loaded and its downloads begin, but its scripts wait for
        // a later start.
        if (started)
            parser->start();
        ASSERT_TRUE(parser->loadHtml("http://127.0.0.1/" + page, fixturePath(page), ""));
    }

    PageState state;
    PageHost* pageHost = nullptr;
    DomParser* parser = nullptr;

private:
    SystemLogSink m_previousSink = nullptr;
    std::int32_t m_previousLevel = 0;
};

TEST_F(DomParserTest, ExternalScriptPausesTheParseUntilItRunsAndAFailedOneIsSkipped)
{
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "download answers" : "download fails");
        // The parser goes first, then the state with its waiting loaders, then both are made new.
        // The first pass does this to the ones gtest set up.
        TearDown();
        state = PageState {};
        SetUp();
        state.files["first.js"] = "log external";
        load("external-then-inline.html");
        // The inline script after the external one has not run, so the parse stands still at the
        // first.
        EXPECT_EQ(state.journal, (Lines {"load first.js"}));
        EXPECT_FALSE(parser->document()->complete());
        state.answer("first.js", ok);
        Lines expected = ok ? Lines {"load first.js", "file first.js", "external", "inline", "loaded"}
                            : Lines {"load first.js", "inline", "loaded"};
        EXPECT_EQ(state.journal, expected);
    }
}

// A tree cut loose while the parse runs waits for it to end; freed another way before that wait is
// worked through (a wrapper of its tree going right after the parse), it is freed once, and the
// nodes made later each get a place of their own.
TEST_F(DomParserTest, ANodeQueuedDuringTheParseAndFreedSinceIsFreedOnce)
{
    AsyncTaskSystem tasks;
    ASSERT_TRUE(tasks.start());
    state.files["first.js"] = "log external";
    load("external-then-inline.html");
    DomDocument* document = parser->document();
    ASSERT_FALSE(document->complete());
    // Made while the parse is open and attached to nothing, so releasing it queues it.
    DomNode* cut = document->createElement(GUMBO_TAG_DIV);
    document->releaseIfUnheld(cut);
    // The end of the parse leaves the queue's work to the main thread's next drain.
    state.answer("first.js", true);
    ASSERT_TRUE(document->complete());
    // Still counts the cut node, since the queue has not been worked through.
    const std::size_t withCut = document->nodeCount();
    // The parse is over, so this call frees the node at once, with its entry still in the queue.
    document->releaseIfUnheld(cut);
    EXPECT_EQ(document->nodeCount(), withCut - 1);
    tasks.update(0);
    EXPECT_EQ(document->nodeCount(), withCut - 1) << "the cut node was freed twice";
    // If the drain had freed the node again, its place could be handed out twice, and both new
    // elements would be the same node.
    DomNode* first = document->createElement(GUMBO_TAG_DIV);
    DomNode* second = document->createElement(GUMBO_TAG_SPAN);
    EXPECT_NE(first, second) << "two new elements share one node";
    EXPECT_EQ(first->tag(), GUMBO_TAG_DIV);
}

TEST_F(DomParserTest, ScriptDownloadedBeforeStartRunsAtStart)
{
    state.files["first.js"] = "log external";
    load("external-then-inline.html", false);
    // The answer is kept until start; the journal shows nothing beyond the load.
    state.answer("first.js", true);
    EXPECT_EQ(state.journal, (Lines {"load first.js"}));
    parser->start();
    EXPECT_EQ(state.journal, (Lines {"load first.js", "file first.js", "external", "inline", "loaded"}));
}

// A script the disk did not keep arrives as its text: that text runs, under the script's URL,
// never whatever a file of that name holds; also when it arrived before the start.
TEST_F(DomParserTest, ScriptHandedOverInMemoryRunsItsTextNotAFile)
{
    for (bool started : {true, false}) {
        SCOPED_TRACE(started ? "after the start" : "before the start");
        TearDown();
        state = PageState {};
        SetUp();
        // If the file were used, "stale file" would show in the journal.
        state.files["first.js"] = "log stale file";
        load("external-then-inline.html", started);
        // Taken out by hand because answer would call onLoaded, and this case is about
        // onLoadedText.
        std::unique_ptr<ScriptLoadCallback> loader = std::move(state.downloads["first.js"]);
        state.downloads.erase("first.js");
        ASSERT_NE(loader, nullptr);
        RequestInfo request;
        request.url = "first.js";
        loader->onLoadedText(request, "log from memory");
        if (!started) {
            EXPECT_EQ(state.journal, (Lines {"load first.js"}));
            parser->start();
        }
        EXPECT_EQ(state.journal, (Lines {"load first.js", "from memory", "inline", "loaded"}));
        EXPECT_EQ(pageHost->lines.front(), 0);
    }
}

TEST_F(DomParserTest, WrittenExternalScriptRunsBeforeTheNextOriginalScript)
{
    state.files["written.js"] = "log written";
    load("written-script.html");
    // The second script of the page waits while the download that the first one wrote is open.
    EXPECT_EQ(state.journal, (Lines {"first", "load written.js"}));
    state.answer("written.js", true);
    EXPECT_EQ(state.journal, (Lines {"first", "load written.js", "file written.js", "written", "second", "loaded"}));
}

TEST_F(DomParserTest, WrittenElementIsFoundAndTheRestOfThePageWaitsForTheScript)
{
    load("written-element.html");
    // What was written is found at once, while 'later' is missing until the parse goes on past the
    // script.
    EXPECT_EQ(state.journal, (Lines {"found made", "missing later", "found later", "loaded"}));
    DomNode* made = parser->getElementById("made");
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->children().size(), 1u);
    EXPECT_EQ(made->children()[0]->text(), "new");
    EXPECT_EQ(made->parent()->tag(), GUMBO_TAG_BODY);
    EXPECT_TRUE(logged("write:> (<div id=\"made\">new</div>)"));
}

TEST_F(DomParserTest, ScriptSeesItselfAsTheLastScript)
{
    load("script-sees-itself.html");
    // x.js is left unanswered, so no "loaded" follows.
    EXPECT_EQ(state.journal, (Lines {"scripts 1 last is self", "scripts 2 last is self", "load x.js"}));
}

TEST_F(DomParserTest, EmptyScriptsDoNotStopTheParseAndLoadedIsReportedOnce)
{
    load("empty-script.html");
    EXPECT_EQ(state.journal, (Lines {"after", "loaded"}));
    // A second start and a late write must not bring a second "loaded".
    parser->start();
    parser->write("<p>late</p>");
    EXPECT_EQ(state.htmlLoaded, 1);
    // Written after the end: dropped, and said so.
    EXPECT_TRUE(logged("dropped"));
    EXPECT_TRUE(parser->getElementsByTagName("p").empty());
}

TEST_F(DomParserTest, InlineScriptsRunWithTheDocumentUrlAndTheirStartLine)
{
    load("lines.html");
    EXPECT_EQ(pageHost->lastUrl, "http://127.0.0.1/lines.html");
    EXPECT_EQ(pageHost->lines, (std::vector<std::int32_t> {2, 4}));
    EXPECT_EQ(state.journal, (Lines {"one", "three", "loaded"}));
}

TEST_F(DomParserTest, SearchesMatchWholeValuesBelowTheRootElement)
{
    load("queries.html");
    // Turns nodes into short labels: the id, "named" for one with a name but no id, and "-" for
    // one with neither. Asking for "ID" also relies on the lookup ignoring case.
    auto ids = [](const std::vector<DomNode*>& nodes) {
        Lines out;
        for (const DomNode* node : nodes) {
            const DomAttribute* id = node->findAttribute("ID");
            out.push_back(id ? id->value : node->findAttribute("name") ? "named" : "-");
        }
        return out;
    };
    EXPECT_TRUE(parser->getElementsByTagName("html").empty());
    EXPECT_EQ(ids(parser->getElementsByTagName("DIV")), (Lines {"both", "single"}));
    EXPECT_EQ(ids(parser->getElementsByClassName("a")), (Lines {"single"}));
    EXPECT_EQ(ids(parser->getElementsByClassName("a b")), (Lines {"both"}));
    EXPECT_EQ(ids(parser->querySelectorAll(".a")), (Lines {"single"}));
    EXPECT_EQ(ids(parser->getElementsByName("n1")), (Lines {"single", "named"}));
    // Every unknown tag is one tag to the parser.
    EXPECT_EQ(parser->getElementsByTagName("anything-else").size(), 2u);
    // A selector without a mark is taken as an id, one with a dot as a class, and one with '#' is
    // refused with a log line.
    EXPECT_NE(parser->querySelector("stage"), nullptr);
    EXPECT_EQ(parser->querySelector("#stage"), nullptr);
    EXPECT_EQ(parser->getElementById("stage"), parser->querySelector("stage"));

    EXPECT_TRUE(parser->querySelectorAll("#stage").empty());
    EXPECT_TRUE(logged("DomParser::querySelectorAll: selectors [#stage] not support"));

    DomNode* made = parser->createElement("CANVAS");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->tag(), GUMBO_TAG_CANVAS);
    // A created element comes from the document but hangs on no parent, so isInDocument answers
    // false for it.
    EXPECT_EQ(made->parent(), nullptr);
    EXPECT_EQ(parser->createElement("no-such-tag")->tag(), GUMBO_TAG_UNKNOWN);
    EXPECT_FALSE(parser->document()->isInDocument(made));
    EXPECT_TRUE(parser->document()->isInDocument(parser->querySelector("stage")));
}

TEST_F(DomParserTest, ThousandsOfInlineScriptsDoNotDeepenTheStack)
{
    std::string page = "<html><body>";
    // Each script halts the parse. If resuming went one call deeper each time, 5000 of them would
    // deepen the stack that much; the test passes by getting to the end.
    for (int i = 0; i < 5000; ++i)
        page += "<script>log s</script><p></p>";
    page += "<script>log last</script></body></html>";
    parser->start();
    parser->loadHtmlText("http://127.0.0.1/many.html", page);
    // 5000 entries "s", then "last" at index 5000 and "loaded", which makes 5002.
    ASSERT_EQ(state.journal.size(), 5002u);
    EXPECT_EQ(state.journal[5000], "last");
    EXPECT_EQ(state.journal.back(), "loaded");
    EXPECT_EQ(parser->getElementsByTagName("p").size(), 5000u);
}

TEST_F(DomParserTest, UnclosedElementsCostMemoryInProportionToThePage)
{
    // Every unclosed element is a parse error; kept with a copy of the open-element stack each,
    // the errors would grow with the square of the page while it parses.
    constexpr int kElements = 6000;
    std::string page = "<html><body>";
    for (int i = 0; i < kElements; ++i)
        page += "<div>";
    parser->start();
    // Read after the page text has been built, so that building it is not part of the growth.
    std::optional<std::size_t> before = heapMapped();
    parser->loadHtmlText("http://127.0.0.1/unclosed.html", page);
    std::optional<std::size_t> after = heapMapped();
    EXPECT_EQ(state.journal, (Lines {"loaded"}));
    EXPECT_EQ(parser->getElementsByTagName("div").size(), static_cast<std::size_t>(kElements));
    if (!before || !after)
        GTEST_SKIP() << "the peak heap is measured under the sanitizer's allocator only";
    // The page is 12 + 6000 * 5 = 30012 bytes, so the limit is about 30 MB; one stack copy per
    // error would hold some 6000 * 3000 = 18 million entries. std::min makes the difference 0
    // instead of a wrapped unsigned number if the heap figure went down.
    EXPECT_LT(*after - std::min(*before, *after), page.size() * 1000)
        << "heap grew by " << *after - *before << " bytes for a page of " << page.size();
}

// Elements below `node` with their depth (html is 1), in document order.
std::vector<std::pair<const DomNode*, std::uint32_t>> elementsBelow(const DomNode* node)
{
    std::vector<std::pair<const DomNode*, std::uint32_t>> out;
    // An explicit stack in place of recursion, so a deep tree does not use up the test's own call
    // stack. The starting node has depth 0.
    std::vector<std::pair<const DomNode*, std::uint32_t>> stack {{node, 0}};
    while (!stack.empty()) {
        auto [at, depth] = stack.back();
        stack.pop_back();
        if (at->isElement())
            out.push_back({at, depth});
        // Children go on in reverse so that the first is taken off first, which keeps document
        // order.
        for (auto child = at->children().rbegin(); child != at->children().rend(); ++child)
            stack.push_back({*child, depth + 1});
    }
    return out;
}

std::uint32_t deepestOf(const std::vector<std::pair<const DomNode*, std::uint32_t>>& elements)
{
    std::uint32_t deepest = 0;
    for (const auto& [node, depth] : elements)
        deepest = std::max(deepest, depth);
    return deepest;
}

TEST_F(DomParserTest, EndlessUnclosedElementsStopDeepeningAtTheCapAndAllStay)
{
    constexpr int kElements = 40000;
    std::string page = "<html><body>";
    for (int i = 0; i < kElements; ++i)
        page += "<div>";
    parser->start();
    parser->loadHtmlText("http://127.0.0.1/unclosed.html", page);
    EXPECT_EQ(state.journal, (Lines {"loaded"}));
    EXPECT_EQ(parser->document()->fullParseCount(), 1u);
    auto elements = elementsBelow(parser->document()->documentNode());
    std::vector<DomNode*> divs = parser->getElementsByTagName("div");
    ASSERT_EQ(divs.size(), static_cast<std::size_t>(kElements));
    // html is 1 and body 2, so divs[0] is at 3 and divs[508] at 511; the children of that one fill
    // level 512.
    EXPECT_EQ(deepestOf(elements), 512u);
    // The divs past the cap stand side by side below the 509th, each where its tag is.
    DomNode* parent = divs[508];
    // The first 509 divs are nested, which leaves 40000 - 509 = 39491 to stand here.
    EXPECT_EQ(parent->children().size(), static_cast<std::size_t>(kElements - 509));
    EXPECT_EQ(divs.back()->parent(), parent);
    // The last "<div>" is the final five characters of the page.
    EXPECT_EQ(divs.back()->startPosition().offset, page.size() - 5);
}

TEST_F(DomParserTest, TheCapTakesTheElementThatWouldBeDeeperThan512)
{
    // depth: the deepest element as the page has it (html 1, body 2, the divs below).
    for (std::uint32_t depth : {511u, 512u, 513u}) {
        SCOPED_TRACE(depth);
        TearDown();
        state = PageState {};
        SetUp();
        std::string page = "<html><body>";
        // Divs are numbered by their depth, so d3 lies right below the body and the last one is
        // d511, d512 or d513.
        for (std::uint32_t i = 3; i <= depth; ++i)
            page += "<div id=d" + std::to_string(i) + ">";
        page += "text";
        for (std::uint32_t i = 3; i <= depth; ++i)
            page += "</div>";
        page += "<p id=after></p>";
        parser->start();
        parser->loadHtmlText("http://127.0.0.1/depth.html", page);
        ASSERT_TRUE(parser->document()->complete());
        auto elements = elementsBelow(parser->document()->documentNode());
        // Three for html, head and body, depth - 2 divs and one p: at 511 that is 3 + 509 + 1 =
        // 513.
        EXPECT_EQ(elements.size(), depth + 2) << "html, head, body, the divs and the p";
        EXPECT_EQ(deepestOf(elements), std::min(depth, 512u));
        DomNode* deepest = parser->getElementById("d" + std::to_string(depth));
        // At 513 the last div is placed beside d512, and both have d511 as parent; at 511 and 512
        // the div numbered one lower is still the parent.
        DomNode* above = parser->getElementById("d" + std::to_string(depth - 1));
        ASSERT_TRUE(deepest && above);
        ASSERT_EQ(deepest->children().size(), 1u);
        EXPECT_EQ(deepest->children()[0]->text(), "text");
        // The page has an end tag for each div, also for the one placed beside its parent; they
        // must still close the right elements, so that the p lands in the body.
        EXPECT_EQ(parser->getElementById("after")->parent()->tag(), GUMBO_TAG_BODY);
        bool capped = depth > 512;
        EXPECT_EQ(deepest->parent(), capped ? above->parent() : above);
        // The element left beside it has no end tag of its own in the page: it ends where
        // the next element begins.
        EXPECT_EQ((above->parseFlags() & GUMBO_INSERTION_IMPLICIT_END_TAG) != 0, capped);
        if (capped) {
            EXPECT_EQ(above->endPosition().offset, deepest->startPosition().offset);
        }
        EXPECT_EQ(deepest->startPosition().offset, page.find("<div id=d" + std::to_string(depth) + ">"));
    }
}

TEST_F(DomParserTest, ScriptsPastTheCapRunAndTheirWritesGoInBesideThem)
{
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<div>\n";
    // The second script leaves an element open: the page is parsed again with it.
    std::string page = "<html><body>" + deep + "<script>write <b id=w>w</b>|find w</script>"
        + "<script>write <div id=o>|log open</script>\n<p id=tail>t</p><script>log end|find tail</script>";
    parser->start();
    parser->loadHtmlText("http://127.0.0.1/deep.html", page);
    EXPECT_EQ(state.journal, (Lines {"found w", "open", "end", "found tail", "loaded"}));
    EXPECT_EQ(pageHost->lines, (std::vector<std::int32_t> {601, 601, 602}));
    EXPECT_GT(parser->document()->fullParseCount(), 1u);
    auto elements = elementsBelow(parser->document()->documentNode());
    EXPECT_EQ(deepestOf(elements), 512u);
    EXPECT_EQ(parser->getElementsByTagName("div").size(), 601u);
    EXPECT_EQ(parser->getElementsByTagName("script").size(), 3u);
    // Positions are those of the page with the written texts in it.
    std::string input = page;
    // The written texts go where the scripts that wrote them end: 13 characters in front of the
    // second script and 10 behind it, so the tail lies 23 further on than in page.
    input.insert(input.find("<script>write <div"), "<b id=w>w</b>");
    input.insert(input.find("\n<p id=tail>"), "<div id=o>");
    DomNode* tail = parser->getElementById("tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->startPosition().offset, input.find("<p id=tail>"));
    EXPECT_EQ(tail->startPosition().line, 602u);
    EXPECT_EQ(tail->startPosition().column, 1u);
}

TEST_F(DomParserTest, ScriptsWritingScriptsNestAndKeepDocumentOrder)
{
    // A written script runs when the written text is parsed, after the rest of the script that
    // wrote it and before the next script of the page.
    std::string page = "<html><body><script>write <p id=\"w0\"></p><script>log a<\\/script>|log b</script>"
                       "<script>log c</script></body></html>";
    parser->start();
    parser->loadHtmlText("http://127.0.0.1/nested.html", page);
    // The first script writes, logs "b" and ends; then the written script logs "a", and after it
    // the page's next script logs "c".
    EXPECT_EQ(state.journal, (Lines {"b", "a", "c", "loaded"}));
    EXPECT_NE(parser->getElementById("w0"), nullptr);
}

// The tree as far as anyone can tell it: kinds, tags, attributes, texts, flags, and the line and
// offset where each node starts (and each element ends).
std::string dumpTree(const DomNode* node)
{
    std::ostringstream out;
    std::vector<std::pair<const DomNode*, int>> stack {{node, 0}};
    while (!stack.empty()) {
        auto [at, depth] = stack.back();
        stack.pop_back();
        out << std::string(static_cast<std::size_t>(depth), ' ') << static_cast<int>(at->type()) << ' ' << at->tag()
            << ' ' << at->tagNamespace() << " flags " << at->parseFlags() << " at " << at->startPosition().line << ':'
            << at->startPosition().offset;
        if (at->isElement())
            out << " to " << at->endPosition().line << ':' << at->endPosition().offset;
        for (const DomAttribute& attribute : at->attributes())
            out << ' ' << attribute.name << '=' << attribute.value;
        out << " [" << at->text() << "]\n";
        for (auto child = at->children().rbegin(); child != at->children().rend(); ++child)
            stack.push_back({*child, depth + 1});
    }
    return out.str();
}

// Written text parsed alone where it can be must give what a whole parse of the page with the
// text in it gives: the same tree, the same scripts in the same order and at the same lines.
TEST_F(DomParserTest, WrittenPiecesParsedAloneMatchAWholeParse)
{
    struct Case {
        const char* name;
        std::string page;
        // Whether the written text can be parsed on its own, so that the page itself is parsed
        // once.
        bool alone;
    };
    std::string deep;
    for (int i = 0; i < 600; ++i)
        deep += "<div>";
    // The last field is false where the written text cannot be taken apart from the page around
    // it. For example, "a&amp" is written in front of ";b". Parsed together that is the text
    // "a&b"; parsed alone the piece would end as "a&" and leave ";b" behind. A div written into an
    // open paragraph closes that paragraph, which a parse of the div alone would not show.
    const Case cases[] = {
        {"element",
         "<html><body>\n<script>write <div id=\"a\" class=c>x<br>y</div></script>\n<p>after</p></body></html>", true},
        {"text joins the page text after it", "<body><script>write hello</script>\n<b>z</b>\n</body>", true},
        {"comment", "<body><div><script>write <!-- c --></script>tail</div></body>", true},
        {"lines of later scripts",
         "<body><script>write <div>\n\n</div></script><script>log l</script>\n<script>\nlog m"
         "</script></body>",
         true},
        {"write, read, write", "<body><script>write <i>a</i>|find x|write <b id=\"x\">b</b>|find x</script>\n</body>",
         true},
        {"text, read, text", "<body><script>write a|find q|write b</script>\nrest</body>", false},
        {"nested scripts",
         "<html><body><script>write <p id=\"w0\"></p><script>log a<\\/script>|log b</script>"
         "<script>log c</script></body></html>",
         true},
        {"external script written",
         "<body><script>write <script src=\"w.js\"><\\/script></script><p id=after></p></body>", true},
        {"piece whose script writes before the rest of the piece",
         "<body><div><span><script>write <script src=\"w.js\"><\\/script><p id=tail>t&amp;t</p></script></span>\n"
         "<i>x</i></div></body>",
         true},
        {"lines inside and after a piece",
         "<body>\n\n<script>write <div>\na</div>\n<script>log x<\\/script>\n</script>\n"
         "<script>\nlog y</script></body>",
         true},
        {"block in a paragraph", "<body><p>pre<script>write <div>d</div></script>post</p></body>", false},
        {"reopened formatting", "<body><p><b>x</p><script>write hi</script></body>", false},
        {"open element closed later",
         "<body><script>write <div id=\"o\"></script><p>in</p><script>write <\\/div>"
         "</script><p>out</p></body>",
         false},
        {"stray end tag", "<body><div id=o><script>write <\\/div></script><p>x</p></div></body>", false},
        {"script in the head",
         "<html><head><script>write <div id=\"h\">h</div></script><title>t</title></head>"
         "<body></body></html>",
         false},
        {"script in a table", "<table><script>write <div>t</div></script><tr><td>c</td></tr></table>", false},
        {"item in an item", "<ul><li><script>write <li>two</li></script></ul>", false},
        {"reference the page ends", "<body><script>write a&amp</script>;b</body>", false},
        // Script text has its line breaks made LF by the parse: the CR comes from a file.
        {"line break the page ends", "<body><script src=\"cr.js\"></script>\nb</body>", false},
        // Past the depth cap the scripts stand beside the deepest element, and so does what they write.
        {"deep page", "<body>" + deep + "<script>write <b id=w>deep</b>|find w</script>\n<i>x</i>", true},
        {"deep page, element left open", "<body>" + deep + "<script>write <div id=o></script>x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 holds the run with whole parses, index 1 the run with pieces parsed alone.
        std::string dumps[2];
        Lines journals[2];
        std::vector<std::int32_t> lines[2];
        std::uint32_t parses[2] = {};
        for (int alone = 0; alone < 2; ++alone) {
            TearDown();
            state = PageState {};
            SetUp();
            state.files["w.js"] = "log w|write <em>from file</em>";
            // Ends in a CR; the page goes on with LF, and the two together are one line break.
            state.files["cr.js"] = "write a\r";
            // Set before loading, so the whole page runs in one mode.
            parser->document()->setFragmentWrites(alone == 1);
            parser->start();
            parser->loadHtmlText("http://127.0.0.1/case.html", c.page);
            // An answered script can write another external one, so this goes on until nothing is
            // waiting.
            while (!state.downloads.empty()) {
                // A copy, because answer erases the entry that owns the key.
                std::string url = state.downloads.begin()->first;
                state.answer(url, true);
            }
            ASSERT_TRUE(parser->document()->complete());
            dumps[alone] = dumpTree(parser->document()->documentNode());
            journals[alone] = state.journal;
            lines[alone] = pageHost->lines;
            parses[alone] = parser->document()->fullParseCount();
        }
        EXPECT_EQ(dumps[1], dumps[0]);
        EXPECT_EQ(journals[1], journals[0]);
        EXPECT_EQ(lines[1], lines[0]);
        // The run with whole parses must have parsed the page again, or the comparison would test
        // nothing.
        EXPECT_GT(parses[0], 1u);
        // One parse in the second run means that each written piece was taken alone; a case marked
        // false has to show more.
        EXPECT_EQ(parses[1] == 1, c.alone) << parses[1];
    }
}

TEST_F(DomParserTest, ScriptsWritingElementsParseThePageOnce)
{
    std::string page = "<html><body>\n";
    // Each turn adds a page div and a script that writes another, so page and written divs
    // alternate: w0 is divs[1] and w299 is divs[599].
    for (int i = 0; i < 300; ++i)
        page += "<div class=row>text</div><script>write <div id=\"w" + std::to_string(i) + "\">" + std::to_string(i)
            + "</div></script>\n";
    page += "</body></html>";
    parser->start();
    parser->loadHtmlText("http://127.0.0.1/writes.html", page);
    ASSERT_TRUE(parser->document()->complete());
    // 300 writes and still one full parse; a parse per write would cost time growing with the
    // square of the page.
    EXPECT_EQ(parser->document()->fullParseCount(), 1u);
    std::vector<DomNode*> divs = parser->getElementsByTagName("div");
    ASSERT_EQ(divs.size(), 600u);
    DomNode* written = parser->getElementById("w299");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written, divs[599]);
    EXPECT_EQ(written->children()[0]->text(), "299");
}

TEST_F(DomParserTest, UnreadablePageIsAFailedLoadAndAnEmptyOneCompletes)
{
    parser->start();
    EXPECT_FALSE(parser->loadHtml("http://127.0.0.1/none.html", fixturePath("no-such-page.html"), ""));
    EXPECT_EQ(state.htmlLoaded, 0);

    // The same parser takes the next page, so the failed load must not have marked it as finished.
    std::string empty = ::testing::TempDir() + "/empty-page.html";
    // Creates a file of length zero, which can be read and so is a page.
    std::ofstream(empty).close();
    EXPECT_TRUE(parser->loadHtml("http://127.0.0.1/empty.html", empty, ""));
    EXPECT_EQ(state.htmlLoaded, 1);
}

TEST_F(DomParserTest, PageWithAByteOrderMarkIsReadAsUtf16)
{
    std::string path = ::testing::TempDir() + "/utf16-page.html";
    std::u16string text = u"<html><body><div id=\"x\">\u00e9t\u00e9</div></body></html>";
    {
        // The stream closes at the end of this block, so the bytes are written out before the page
        // is read.
        std::ofstream out(path, std::ios::binary);
        // FF FE is the mark for UTF-16 with the low byte first, and the loop below writes each
        // unit that way: U+00E9 becomes E9 00.
        out.put(static_cast<char>(0xff));
        out.put(static_cast<char>(0xfe));
        for (char16_t c : text) {
            out.put(static_cast<char>(c & 0xff));
            out.put(static_cast<char>(c >> 8));
        }
    }
    parser->start();
    ASSERT_TRUE(parser->loadHtml("http://127.0.0.1/utf16.html", path, ""));
    DomNode* node = parser->getElementById("x");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->children().size(), 1u);
    // The accented letters come out as two UTF-8 bytes each, five bytes in all with the t.
    EXPECT_EQ(node->children()[0]->text(), "\xc3\xa9t\xc3\xa9");
}

TEST_F(DomParserTest, DownloadAnsweredAfterTeardownIsIgnored)
{
    load("external-then-inline.html");
    // The loader is moved out of the map so that it outlives the teardown, like a download still
    // under way.
    std::unique_ptr<ScriptLoadCallback> loader = std::move(state.downloads["first.js"]);
    state.downloads.clear();
    parser->destroy();
    // On a live parser this error would skip the script and run the inline one; here the journal
    // must stay as it was.
    loader->onError({});
    EXPECT_EQ(state.journal, (Lines {"load first.js"}));
}

} // namespace
