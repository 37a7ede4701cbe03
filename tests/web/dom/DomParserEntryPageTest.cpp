// The Entry page's download and hand-over to the document, through the native
// context with a network that the test answers by hand: the page's answer
// decides between "launch" plus the parse, and the launch error ("@onError").

#include "runtime/core/ExternalInterface.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/SystemLog.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/loader/EntryPageCallback.h"
#include "tests/support/RecordingCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Lines = std::vector<std::string>;

constexpr const char* kPageUrl = "http://127.0.0.1:9/game/index.html";

Lines s_entryLogLines;

void captureLog(std::string_view line)
{
    s_entryLogLines.emplace_back(line);
}

using test::RecordingCore;

// Keeps the one request it is given for the test to answer.
struct HeldNetwork final : INetwork {
    bool start() override { return true; }
    void update(float) override { }
    void pause() override { }
    void resume() override { }
    void stop() override { }
    std::int32_t requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback) override
    {
        // A second request would replace the held one, so a test answers one request at a time.
        // Nothing is answered from here, which lets the test choose the moment and the result.
        request = std::move(info);
        this->callback = std::move(callback);
        return 1;
    }
    ResourceLocator* resourceLocator() override { return nullptr; }

    std::unique_ptr<RequestInfo> request;
    std::unique_ptr<IRequestCallback> callback;
};

// Overrides the two factories: the parser is the real one, and the network is HeldNetwork, so the
// download is the part under the test's hand.
struct PageContext final : NativeContext {
    explicit PageContext(Lines& journal) { setCoreObject(std::make_shared<RecordingCore>(journal)); }
    std::shared_ptr<IDomParser> makeDomParser(std::unique_ptr<DomParserHost> host) override
    {
        return DomParser::create(std::move(host));
    }
    std::unique_ptr<INetwork> makeNetwork() override
    {
        auto made = std::make_unique<HeldNetwork>();
        // The context owns the network; this pointer stays valid as long as the context keeps it.
        network = made.get();
        return made;
    }
    HeldNetwork* network = nullptr;
};

class DomParserEntryPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_entryLogLines.clear();
        m_previousSink = setSystemLogSink(captureLog);
        clearOptions();
        // The sink keeps `this`, so TearDown has to remove it before the fixture goes. Each call
        // is stored as "handler value", the form the failure test searches.
        ExternalInterface::setSinkForTesting(
            [this](const std::string& handler, const std::string& value) { host.push_back(handler + " " + value); });
        context = std::make_unique<PageContext>(journal);
        context->start();
        // The start may have set the core object aside; the page calls go to the recorder.
        context->setCoreObject(std::make_shared<RecordingCore>(journal));
    }
    void TearDown() override
    {
        // The context stops first, while the sinks are still set, and is then destroyed; the
        // shared options and sinks are put back after it.
        context->stop(true);
        context.reset();
        ExternalInterface::setSinkForTesting({});
        clearOptions();
        setSystemLogSink(m_previousSink);
    }

    std::string source(const std::string& page)
    {
        const char* root = std::getenv("OSTREL_SOURCE_DIR");
        return std::string(root ? root : ".") + "/tests/web/fixtures/pages/" + page;
    }

    // Declared before context because the recorders write to it and members are destroyed in
    // reverse order.
    Lines journal;
    Lines host;
    std::unique_ptr<PageContext> context;

private:
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(DomParserEntryPageTest, PageAnsweredWith200LaunchesAndIsParsed)
{
    loadEntryPage(context.get(), kPageUrl, 2500);
    HeldNetwork* network = context->network;
    // The request must have reached the network before it can be answered, so a null one ends the
    // test here.
    ASSERT_NE(network->request, nullptr);
    EXPECT_EQ(network->request->url, "http://127.0.0.1:9/game/index.html");
    EXPECT_EQ(network->request->method, RequestInfo::GetCached);
    EXPECT_EQ(network->request->timeout, 2500u);

    // The status comes with the header and the body as a path to a file, here a fixture page; the
    // page is parsed inside onSuccess, so the results can be checked right after it.
    network->callback->onHeader("{}", 200);
    network->callback->onSuccess(*network->request, source("queries.html"));
    // "launch" first, then the page's scripts, then the document's completion.
    EXPECT_EQ(journal, (Lines {"launch http://127.0.0.1:9/game/index.html", "onHtmlLoaded"}));
    EXPECT_EQ(context->state(), NativeContext::StateStarting);
    auto* parser = dynamic_cast<DomParser*>(context->domParser());
    ASSERT_NE(parser, nullptr);
    EXPECT_NE(parser->getElementById("stage"), nullptr);
}

// A page the disk did not keep comes with its answer: it is parsed from that text, whatever a
// file at the answer's path holds.
TEST_F(DomParserEntryPageTest, PageHandedOverInMemoryIsParsedFromItsText)
{
    // The file at the answer's path holds a different id, so the two lookups at the end tell which
    // source was parsed.
    std::string stale = ::testing::TempDir() + "/stale-page.html";
    std::ofstream(stale) << "<html><body><p id='stale'></p></body></html>";
    loadEntryPage(context.get(), kPageUrl, 0);
    HeldNetwork* network = context->network;
    network->callback->onHeader("{}", 200);
    std::string page = "<html><body><p id='fresh'></p></body></html>";
    ByteBuffer body;
    body.assign(page.data(), page.size());
    // The body has to be handed over before onSuccess, which starts the parse.
    network->callback->takeBody(std::move(body));
    network->callback->onSuccess(*network->request, stale);
    EXPECT_EQ(journal, (Lines {"launch http://127.0.0.1:9/game/index.html", "onHtmlLoaded"}));
    auto* parser = dynamic_cast<DomParser*>(context->domParser());
    ASSERT_NE(parser, nullptr);
    EXPECT_NE(parser->getElementById("fresh"), nullptr);
    EXPECT_EQ(parser->getElementById("stale"), nullptr);
}

TEST_F(DomParserEntryPageTest, PageIsReadInTheCharsetItsAnswerCarries)
{
    // "你好" in GBK: read as UTF-8 these bytes would not be the text.
    std::string path = ::testing::TempDir() + "/gbk-page.html";
    // Binary mode keeps the four bytes as written. Read as GBK they are two characters, which come
    // out as the six UTF-8 bytes checked at the end.
    std::ofstream(path, std::ios::binary) << "<html><body><p id='x'>\xc4\xe3\xba\xc3</p></body></html>";
    loadEntryPage(context.get(), kPageUrl, 0);
    HeldNetwork* network = context->network;
    // Set before the answer, since onSuccess takes the request and the page is decoded there.
    network->request->charset = "gbk";
    network->callback->onHeader("{}", 200);
    network->callback->onSuccess(*network->request, path);
    auto* parser = dynamic_cast<DomParser*>(context->domParser());
    ASSERT_NE(parser, nullptr);
    DomNode* node = parser->getElementById("x");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->children().size(), 1u);
    EXPECT_EQ(node->children()[0]->text(), "\xe4\xbd\xa0\xe5\xa5\xbd");
}

TEST_F(DomParserEntryPageTest, FailedPageReportsTheLaunchError)
{
    struct Case {
        const char* name;
        int status;
        bool timeout;
        const char* logLine;
    };
    // A null logLine means that the download failure line must be absent.
    const Case cases[] = {
        {"404", 404, false, "Downloading http://127.0.0.1:9/game/index.html FAILED. errorCode: 404"},
        {"timeout", 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass ends the context that gtest's SetUp made. journal and host are cleared
        // after TearDown, because stopping may still write to them and SetUp does not empty them.
        TearDown();
        journal.clear();
        host.clear();
        SetUp();
        loadEntryPage(context.get(), kPageUrl, 2500);
        HeldNetwork* network = context->network;
        if (c.timeout) {
            // A timeout arrives without a header and with status 0, as its own call.
            network->callback->onTimeout(
                {.url = network->request->url, .path = {}, .status = 0, .code = RequestError::Code::TimedOut});
        } else {
            // The 404 comes with the path of a good page behind it, so the refusal has to come
            // from the status and not from the file.
            network->callback->onHeader("{}", c.status);
            network->callback->onSuccess(*network->request, source("queries.html"));
        }
        EXPECT_EQ(context->state(), NativeContext::StateError);
        bool reported = false;
        // The handler name has to open the entry, and "load" has to appear in quotes in its value.
        for (const std::string& call : host)
            reported = reported || (call.rfind("@onError ", 0) == 0 && call.find("\"load\"") != std::string::npos);
        EXPECT_TRUE(reported);
        bool loggedLine = false;
        for (const std::string& line : s_entryLogLines)
            loggedLine = loggedLine || line.find("FAILED. errorCode") != std::string::npos;
        if (c.logLine) {
            bool exact = false;
            for (const std::string& line : s_entryLogLines)
                exact = exact || line.find(c.logLine) != std::string::npos;
            EXPECT_TRUE(exact);
        } else {
            EXPECT_FALSE(loggedLine);
        }
        // Nothing of the page reached the document.
        EXPECT_TRUE(journal.empty());
    }
}

TEST_F(DomParserEntryPageTest, UnreadablePageFileIsALoadErrorNotACompletePage)
{
    loadEntryPage(context.get(), kPageUrl, 2500);
    HeldNetwork* network = context->network;
    network->callback->onHeader("{}", 200);
    network->callback->onSuccess(*network->request, source("no-such-page.html"));
    EXPECT_EQ(context->state(), NativeContext::StateError);
    // "launch" is there because the 200 had already come when the file turned out unreadable;
    // "onHtmlLoaded" is missing, since a failed read must not count as a finished page.
    EXPECT_EQ(journal, (Lines {"launch http://127.0.0.1:9/game/index.html"}));
}

} // namespace
