// Page loading as a game sees it: the Entry page served over loopback HTTP, parsed by the
// player's document and run with the program's own start-up scripts, so script order, written
// text, queries from scripts and failed downloads are checked against real JavaScript.

#include "tests/ios/PageFixture.h"

#include "runtime/core/SystemLog.h"

#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

using namespace ostrel;

namespace {

// The native log as lines, for the checks that read it. Lines may come from worker threads.
std::mutex s_logMutex;
std::vector<std::string> s_logLines;

void capturePageLoadLine(std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_logMutex);
    s_logLines.emplace_back(line);
}

// A script that appends `what` (a script expression) to the page's global `order`.
std::string note(const std::string& what)
{
    return "(window.order = window.order || []).push(" + what + ");";
}

// The ids of the script elements the script can see, and so whether it is the last one.
const std::string kSeenScripts = "var s = document.getElementsByTagName('script');"
    + note("s.length + ':' + s[s.length - 1].getAttribute('id')");

struct PageCase {
    const char* name;
    std::string html;
    // Other routes of the server: path -> script.
    std::map<std::string, std::string> scripts;
    // `order` once the page is complete.
    const char* order;
    // What the one "@onError" of a failed script download names; null when none is expected.
    const char* reported = nullptr;
};

void PrintTo(const PageCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageLoadTest : public test::PageFixture {
protected:
    void SetUp() override
    {
        PageFixture::SetUp();
        {
            std::lock_guard<std::mutex> lock(s_logMutex);
            s_logLines.clear();
        }
        m_previousSink = setSystemLogSink(&capturePageLoadLine);
    }

    void TearDown() override
    {
        PageFixture::TearDown();
        setSystemLogSink(m_previousSink);
    }

    int logLinesWith(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(s_logMutex);
        int n = 0;
        for (const std::string& line : s_logLines)
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Serves the page and its scripts under `directory` and starts the player on it; true once
    // the page is complete.
    bool load(const std::string& directory, const std::string& html,
              const std::map<std::string, std::string>& scripts = {})
    {
        for (const auto& [path, script] : scripts)
            serve(directory + path, script, "application/javascript");
        serve(directory + "/index.html", html, "text/html");
        startPlayer({{"Entry", m_server.url(directory + "/index.html")}});
        // "starting" is reported once the whole page has been parsed.
        return stepUntil([&] { return hostCalls("@onState", "starting") > 0; });
    }

    SystemLogSink m_previousSink = nullptr;
};

class PageScriptOrderTest : public PageLoadTest, public ::testing::WithParamInterface<PageCase> { };

TEST_P(PageScriptOrderTest, ScriptsRunInDocumentOrder)
{
    const PageCase& c = GetParam();
    ASSERT_TRUE(load("/page", c.html, c.scripts));
    EXPECT_EQ(page("order.join()"), c.order);
    // The document completes once; a failed script is reported to the host but is no launch error.
    m_loop.step(3);
    EXPECT_EQ(hostCalls("@onState", "starting"), 1);
    if (c.reported) {
        EXPECT_EQ(hostCalls("@onError"), 1);
        EXPECT_EQ(hostCalls("@onError", c.reported), 1);
    } else {
        EXPECT_EQ(hostCalls("@onError"), 0);
    }
}

const PageCase kPageCases[] = {
    {"ExternalThenInline",
     "<html><head><script src=\"a.js\"></script><script>" + note("'inline'") + "</script></head></html>",
     {{"/a.js", note("'external'")}},
     "external,inline"},
    // The failed download is skipped and the parse goes on.
    {"FailedExternalIsSkipped",
     "<html><head><script src=\"missing.js\"></script><script>" + note("'inline'") + "</script></head></html>",
     {},
     "inline",
     "/page/missing.js\",\"code\":\"404\""},
    // Written text goes in where the writing script stands, before the next original script.
    {"WrittenExternalScript",
     "<html><body><script>document.write('<script src=\"w.js\"><\\/script>');" + note("'first'") + "</script><script>"
         + note("'second'") + "</script></body></html>",
     {{"/w.js", note("'written'")}},
     "first,written,second"},
    {"WrittenInlineScript",
     "<html><body><script>document.write('<script>" + note("\\'written\\'") + "<\\/script>');" + note("'first'")
         + "</script><script>" + note("'second'") + "</script></body></html>",
     {},
     "first,written,second"},
    // The written element is found at once; what follows the script in the page is not there yet.
    {"WrittenElement",
     "<html><body><script>document.write('<div id=\"made\">new</div>');" + note("!!document.getElementById('made')")
         + note("!!document.getElementById('later')") + "</script><div id=\"later\"></div><script>"
         + note("!!document.getElementById('later')") + "</script></body></html>",
     {},
     "true,false,true"},
    // A running script, inline or downloaded, is the last script element of the document.
    {"ScriptSeesItselfLast",
     "<html><head><script id=\"a\">" + kSeenScripts + "</script></head><body><script id=\"b\">" + kSeenScripts
         + "</script><script id=\"c\" src=\"x.js\"></script><script id=\"d\">" + kSeenScripts
         + "</script></body></html>",
     {{"/x.js", kSeenScripts}},
     "1:a,2:b,3:c,4:d"},
    // Empty scripts do not stop the parse.
    {"EmptyScripts",
     "<html><body><script></script><script>   </script><script src=\"empty.js\"></script>\n<script>" + note("'after'")
         + "</script></body></html>",
     {{"/empty.js", ""}},
     "after"},
};

INSTANTIATE_TEST_SUITE_P(Pages, PageScriptOrderTest, ::testing::ValuesIn(kPageCases),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(PageLoadTest, AMissingEntryPageIsLoggedAndReported)
{
    std::string url = m_server.url("/absent.html");
    startPlayer({{"Entry", url}});
    ASSERT_TRUE(stepUntil([&] { return hostCalls("@onError") == 1; }));
    EXPECT_EQ(hostCalls("@onError", "404"), 1);
    EXPECT_EQ(logLinesWith("Downloading " + url + " FAILED. errorCode: 404"), 1);
    EXPECT_EQ(hostCalls("@onState", "starting"), 0);
}

// Scripts after scripts must not deepen the native stack one level each.
TEST_F(PageLoadTest, APageOfThousandsOfInlineScriptsLoads)
{
    constexpr int kScripts = 5000;
    std::string html = "<html><body><script>var count = 0;</script>";
    for (int i = 0; i < kScripts; ++i)
        html += "<script>count++;</script>\n";
    html += "</body></html>";
    ASSERT_TRUE(load("/many", html));
    EXPECT_EQ(page("count"), std::to_string(kScripts));
    EXPECT_EQ(page("document.getElementsByTagName('script').length"), std::to_string(kScripts + 1));
}

} // namespace
