/*
 * Checks the message bridge between the page's script and the native host, in both directions.
 * Page calls arrive as JSON, are announced through NotificationCenter at once, and run their
 * registered handler later on the main queue. Host calls go to the core object of a NativeContext,
 * either directly or through the queue that the context drains in update(). The fixture collects
 * notices, handler calls and log lines in separate lists, and a RecordingCore writes what the page
 * would receive into a journal. Handlers run only when a test calls runMain(), which makes the
 * order of events observable.
 */
#include "runtime/core/ExternalInterface.h"

#include "platform/app/NotificationCenter.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FpsCounter.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/RequestError.h"
#include "runtime/core/RuntimeEvents.h"
#include "runtime/core/SystemLog.h"
#include "tests/support/RecordingCore.h"
#include "tests/support/SteppedLoop.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

using Lines = std::vector<std::string>;

// The log sink is a plain function without a context argument, so the captured lines have to live
// in globals. The mutex allows lines to arrive from another thread while a test reads them.
std::mutex s_logMutex;
Lines s_log;

void captureLine(std::string_view line)
{
    std::lock_guard lock(s_logMutex);
    s_log.emplace_back(line);
}

using test::RecordingCore;

// A context whose core object writes into the given journal. Without a core object it stands for a
// context that has no page to talk to.
struct BridgeContext final : NativeContext {
    BridgeContext(Lines& journal, bool withCore, bool debug = false)
    {
        setDebug(debug);
        if (withCore)
            setCoreObject(std::make_shared<RecordingCore>(journal));
    }
};

// Turns the three visible effects of the bridge into text lists that can be compared whole: notes
// for notices, calls for handler runs, and the captured log.
class ExternalInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ExternalInterface::reset();
        m_previousSink = setSystemLogSink(&captureLine);
        {
            // The inner block releases the mutex before the code goes on. captureLine() takes the
            // same non-recursive mutex, so a line logged while it is still held would block for
            // good.
            std::lock_guard lock(s_logMutex);
            s_log.clear();
        }
        // The callback captures this fixture, so it has to be removed again in TearDown().
        m_observer = platform::NotificationCenter::defaultCenter().addObserver(
            ExternalInterface::kNotificationName, nullptr, [this](const platform::Notification& n) {
                // The three keys are present even when their text is empty, as in "reset||".
                EXPECT_EQ(n.userInfo.size(), 3u);
                notes.push_back(n.userInfo.at("op") + "|" + n.userInfo.at("name") + "|" + n.userInfo.at("value"));
            });
    }
    void TearDown() override
    {
        // Removed before the reset() below, which posts a notice of its own and would otherwise
        // still call into this fixture.
        platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
        ExternalInterface::reset();
        FPSBoardIos::resetForTesting();
        // Calls still queued hold closures from recorder() that point at this fixture. They are
        // run now, while it still exists, and not left for a later test.
        runMain();
        // One test raises the level to Debug; the level is global and would stay raised for the
        // tests after it.
        setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
        setSystemLogSink(m_previousSink);
    }

    // Runs the main queue until runOnce() reports that nothing is left, so blocks queued by other
    // blocks are run as well.
    void runMain()
    {
        while (loop.runOnce()) { }
    }
    static Lines logLinesWith(const std::string& text)
    {
        std::lock_guard lock(s_logMutex);
        Lines found;
        std::copy_if(s_log.begin(), s_log.end(), std::back_inserter(found),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found;
    }
    // The label tells apart handlers registered under the same name, for example "old 1" from "new
    // 2".
    ExternalInterface::Handler recorder(const std::string& label)
    {
        return [this, label](const std::string& value) { calls.push_back(label + " " + value); };
    }

    test::SteppedLoop loop;
    Lines notes;
    Lines calls;

private:
    platform::NotificationCenter::Token m_observer = 0;
    SystemLogSink m_previousSink = nullptr;
};

TEST_F(ExternalInterfaceTest, PageCallsRunOnTheMainQueueAfterTheCallReturnsInOrder)
{
    ExternalInterface::registerHandler("login", recorder("login"));
    ExternalInterface::registerHandler("pay", recorder("pay"));

    bool insideCall = true;
    // The probe reads insideCall at the moment it runs, so it shows whether the handler ran during
    // the page's call or after it.
    ExternalInterface::registerHandler("probe",
                                       [&](const std::string&) { calls.push_back(insideCall ? "inside" : "after"); });
    ExternalInterface::callNativeFromJSON(R"({"functionName":"login","value":"a"})", nullptr);
    ExternalInterface::callNativeFromJSON(R"({"functionName":"probe","value":""})", nullptr);
    // The members are swapped here: they are found by name and not by position.
    ExternalInterface::callNativeFromJSON(R"({"value":"b","functionName":"pay"})", nullptr);
    // Announced at once, run only later.
    EXPECT_EQ(notes,
              (Lines {"add|login|", "add|pay|", "add|probe|", "callnative|login|a", "callnative|probe|",
                      "callnative|pay|b"}));
    EXPECT_TRUE(calls.empty());
    insideCall = false;

    runMain();
    EXPECT_EQ(calls, (Lines {"login a", "after", "pay b"}));
}

TEST_F(ExternalInterfaceTest, RefusedAndRepeatedRegistrations)
{
    ExternalInterface::registerHandler("a|b", recorder("bar"));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(logLinesWith("Warning: function name (a|b) have illegal character").size(), 1u);
    EXPECT_FALSE(ExternalInterface::isRegistered("a|b"));
    // A notice is posted only for a call that finds its handler, so this call leaves a log line
    // and no note.
    ExternalInterface::callNative("a|b", "x");
    EXPECT_EQ(logLinesWith("a|b is not found.").size(), 1u);
    EXPECT_TRUE(notes.empty());

    ExternalInterface::registerHandler("twice", recorder("first"));
    // The second registration is warned about but still wins. It is announced like the first, and
    // the call below reaches it alone.
    ExternalInterface::registerHandler("twice", recorder("second"));
    EXPECT_EQ(notes, (Lines {"add|twice|", "add|twice|"}));
    EXPECT_EQ(logLinesWith("Warning: twice already exists.").size(), 1u);
    ExternalInterface::callNative("twice", "v");
    runMain();
    EXPECT_EQ(calls, (Lines {"second v"}));
}

TEST_F(ExternalInterfaceTest, QueuedCallKeepsItsClosureWhenReplacedOrReset)
{
    // A call takes its handler at the time it is made. Call 1 keeps the old closure although "h"
    // is replaced before the queue runs, and both calls outlive the reset() further down.
    ExternalInterface::registerHandler("h", recorder("old"));
    ExternalInterface::callNative("h", "1");
    ExternalInterface::registerHandler("h", recorder("new"));
    ExternalInterface::callNative("h", "2");
    ExternalInterface::registerHandler("other", recorder("other"));
    notes.clear();

    ExternalInterface::reset();
    // One notice stands for the whole reset; there is none for each removed handler.
    EXPECT_EQ(notes, (Lines {"reset||"}));
    EXPECT_FALSE(ExternalInterface::isRegistered("h"));
    EXPECT_FALSE(ExternalInterface::isRegistered("other"));
    ExternalInterface::callNative("other", "3");
    EXPECT_EQ(logLinesWith("other is not found.").size(), 1u);
    EXPECT_EQ(notes.size(), 1u);

    runMain();
    EXPECT_EQ(calls, (Lines {"old 1", "new 2"}));
}

TEST_F(ExternalInterfaceTest, MalformedPageMessages)
{
    // emptyName marks messages that yield no usable function name. They must log exactly one error
    // and neither post a notice nor queue a call.
    struct Case {
        const char* json;
        bool emptyName;
    };
    const Case cases[] = {
        {R"({"functionName":"","value":"x"})", true},
        {R"({"value":"x"})", true},
        {R"({"functionName":5,"value":"x"})", true},
        {R"({"functionName":null})", true},
        {"[\"h\",\"x\"]", true},
        {"not json", true},
        {"undefined", true},
        {R"({"functionName":"h"})", false},
        {R"({"functionName":"h","value":{"a":1}})", false},
    };
    // With "h" registered for the whole table, the array row would reach a handler if its elements
    // were read by position.
    ExternalInterface::registerHandler("h", recorder("h"));
    notes.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // The captured log grows over the whole loop, so the check compares against the count
        // before this row.
        std::size_t errorsBefore = logLinesWith("ExternalInterface: length of functionName is 0.").size();
        ExternalInterface::callNativeFromJSON(c.json, nullptr);
        runMain();
        EXPECT_EQ(logLinesWith("ExternalInterface: length of functionName is 0.").size(),
                  errorsBefore + (c.emptyName ? 1 : 0));
        if (c.emptyName) {
            EXPECT_TRUE(notes.empty());
            EXPECT_TRUE(calls.empty());
        } else {
            // A missing or non-string value is an empty text.
            EXPECT_EQ(notes, (Lines {"callnative|h|"}));
            EXPECT_EQ(calls, (Lines {"h "}));
        }
        notes.clear();
        calls.clear();
    }
}

TEST_F(ExternalInterfaceTest, ReportsReachTheReservedHandlersWithTheirExactTexts)
{
    // report makes the call when its row is reached, and expected is the recorder's label, a space
    // and the exact value handed to the handler.
    struct Case {
        std::function<void()> report;
        std::string expected;
    };
    const Case cases[] = {
        {[] { ExternalInterface::reportState("starting"); }, R"(@onState {"state":"starting"})"},
        {[] { ExternalInterface::reportState("running"); }, R"(@onState {"state":"running"})"},
        // The path and the kind of failure stay native; the status goes as text.
        {[] {
             ExternalInterface::reportLoadError({"http://g.test/a\"b.js", "/c/x", 404, RequestError::Code::Status});
         },
         R"(@onError {"error":"load","url":"http://g.test/a\"b.js","code":"404"})"},
        // A URL cannot change the shape: control characters and a closing brace are escaped or quoted.
        {[] {
             ExternalInterface::reportLoadError({"u\n\x01\"}", {}, -1, RequestError::Code::Transport});
         },
         R"(@onError {"error":"load","url":"u\n\u0001\"}","code":"-1"})"},
        {[] { ExternalInterface::reportLoadError({}); }, R"(@onError {"error":"load","url":"","code":"0"})"},
        {[] { ExternalInterface::reportJSError("TypeError: \"x\" is undefined\n  at a.js:3"); },
         "@onJSError TypeError: \"x\" is undefined\n  at a.js:3"},
    };
    ExternalInterface::registerHandler("@onState", recorder("@onState"));
    ExternalInterface::registerHandler("@onError", recorder("@onError"));
    // A script error is passed on as its bare text, with quotes and line break untouched, while
    // states and load errors are wrapped in a JSON object.
    ExternalInterface::registerHandler("@onJSError", recorder("@onJSError"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        c.report();
        // Reports go through the main queue like page calls, so no handler may have run yet.
        EXPECT_TRUE(calls.empty());
        runMain();
        EXPECT_EQ(calls, (Lines {c.expected}));
        calls.clear();
    }
}

TEST_F(ExternalInterfaceTest, HostCallReachesThePageInTheNextDrainBeforeTheTick)
{
    Lines journal;
    BridgeContext context(journal, true);
    context.start();
    // The quote, the line break and the backslash each need escaping in the JSON message.
    const std::string value = "tok\"en\nline2\\";

    ExternalInterface::callJSAsync("onLogin", value, &context);
    EXPECT_EQ(notes, (Lines {"calljs|onLogin|" + value}));
    // Observers hear of the call at once, but the page gets nothing until its context is updated.
    EXPECT_TRUE(journal.empty());

    context.update(0.016f);
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], R"(invokeCallback {"functionName":"onLogin","value":"tok\"en\nline2\\"})");
    EXPECT_EQ(journal[1], "onTick");
    EXPECT_EQ(journal[2], "onFrameEnd");

    // The page's JSON.parse gets the value back unchanged.
    rapidjson::Document message;
    // Skips the journal's own "invokeCallback " label, so that parsing starts at the JSON object.
    message.Parse(journal[0].c_str() + std::string("invokeCallback ").size());
    ASSERT_TRUE(message.IsObject());
    EXPECT_EQ(std::string(message["value"].GetString(), message["value"].GetStringLength()), value);

    context.update(0.016f);
    // The second frame adds just its tick and frame end, 3 + 2 = 5, so the call was not delivered
    // again.
    EXPECT_EQ(journal.size(), 5u);
    context.stop(false);
}

// The call waits on its own context's queue: one for a context that is not running is
// dropped, and never reaches the page that is running.
TEST_F(ExternalInterfaceTest, HostCallForAContextThatIsNotRunningIsDropped)
{
    Lines journal;
    Lines other;
    BridgeContext running(journal, true);
    running.start();
    {
        // The inner block destroys the idle context, and with it the waiting call, before the
        // running one is updated.
        BridgeContext idle(other, true);
        ExternalInterface::callJSAsync("onLogin", "v", &idle);
    }
    // The notice goes out when the call is made, even though the call is never delivered.
    EXPECT_EQ(notes, (Lines {"calljs|onLogin|v"}));
    running.update(0.016f);
    EXPECT_EQ(journal, (Lines {"onTick", "onFrameEnd"}));
    EXPECT_TRUE(other.empty());
    running.stop(false);
}

TEST_F(ExternalInterfaceTest, RuntimeEventsHaveTheirExactShape)
{
    Lines journal;
    BridgeContext context(journal, true);
    // Unlike callJSAsync(), this reaches the core object within the call: the context is neither
    // started nor updated here.
    ExternalInterface::sendGlobalEvent(&context, RuntimeEvents::kAccelerometerChange, R"({"x":0.5,"y":-1,"z":9.8})");
    ExternalInterface::sendGlobalEvent(&context, RuntimeEvents::kAudioInterruptionBegin);
    ASSERT_EQ(journal.size(), 2u);

    const char* expected[] = {
        R"({"cmd": "AccelerometerChange","data":{"x":0.5,"y":-1,"z":9.8}})",
        R"({"cmd": "AudioInterruptionBegin"})",
    };
    // The message is JSON within JSON. The first parse gives the function name and a text value,
    // and the second parse reads that text as the event.
    for (std::size_t i = 0; i < 2; ++i) {
        rapidjson::Document message;
        message.Parse(journal[i].c_str() + std::string("invokeCallback ").size());
        ASSERT_TRUE(message.IsObject());
        EXPECT_STREQ(message["functionName"].GetString(), "RTGlobalEvent");
        EXPECT_EQ(std::string(message["value"].GetString()), expected[i]);
        rapidjson::Document event;
        event.Parse(message["value"].GetString());
        EXPECT_TRUE(event.IsObject());
        // No data member at all, not a null one.
        EXPECT_EQ(event.HasMember("data"), i == 0);
    }
    EXPECT_EQ(journal[1],
              R"(invokeCallback {"functionName":"RTGlobalEvent","value":"{\"cmd\": \"AudioInterruptionBegin\"}"})");
    // Events go to the page only; observers hear nothing.
    EXPECT_TRUE(notes.empty());
}

TEST_F(ExternalInterfaceTest, PageCallWithoutContextOrCoreObjectIsDropped)
{
    ExternalInterface::callJS("f", "v", nullptr);
    Lines journal;
    {
        BridgeContext bare(journal, false);
        ExternalInterface::callJS("f", "v", &bare);
        ExternalInterface::sendGlobalEvent(&bare, RuntimeEvents::kAudioInterruptionEnd);
    }
    ExternalInterface::sendGlobalEvent(nullptr, RuntimeEvents::kAudioInterruptionEnd);
    // One line for each of the four calls above: callJS() and sendGlobalEvent(), once without a
    // context and once with a context that has no core object.
    EXPECT_EQ(logLinesWith("ExternalInterface is unregistered").size(), 4u);
    EXPECT_TRUE(journal.empty());
}

TEST_F(ExternalInterfaceTest, DebugLoggingNamesTheLengthButNeverTheValue)
{
    // The log level and the context's debug flag are both raised, so that the lines about bridge
    // traffic are written and can be searched for the value.
    setLogLevel(static_cast<std::int32_t>(LogLevel::Debug));
    Lines journal;
    BridgeContext context(journal, true, true);
    const std::string token = "secret-token-123";
    ExternalInterface::registerHandler("login", recorder("login"));

    ExternalInterface::callNativeFromJSON(R"({"functionName":"login","value":")" + token + "\"}", &context);
    ExternalInterface::callJS("onLogin", token, &context);
    runMain();

    // The 16 bytes are the length of "secret-token-123"; the log gives the size in place of the
    // text.
    EXPECT_EQ(logLinesWith("External: ToNative -> login(16 bytes)").size(), 1u);
    EXPECT_EQ(logLinesWith("External: ToJS -> onLogin(16 bytes)").size(), 1u);
    EXPECT_TRUE(logLinesWith(token).empty());
    // Observers in process and the handlers still get the value.
    EXPECT_EQ(notes.back(), "callnative|login|" + token);
    EXPECT_EQ(calls, (Lines {"login " + token}));
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_NE(journal[0].find(token), std::string::npos);
}

TEST_F(ExternalInterfaceTest, FirstFramesReachTheHostThroughTheBridge)
{
    // The board keeps its state between uses, so a start already reported elsewhere could suppress
    // the one expected here.
    FPSBoardIos::resetForTesting();
    ExternalInterface::registerHandler(ExternalInterface::kGameStarted, recorder("started"));
    FpsCounter counter;
    counter.tick({0, 0});
    // Thirty frames spread over one second, as seconds and microseconds: frame 15 is {0, 500000}
    // and frame 30 is {1, 0}. That gives the counter a rate of at least 1 before the board is
    // updated.
    for (int i = 1; i <= 30; ++i)
        counter.tick({i / 30, static_cast<std::int32_t>((i % 30) * 1000000 / 30)});
    ASSERT_GE(counter.fps(), 1);

    FPSBoardIos::update(false, counter, counter, 0, 0.016);
    // A second update with the same counters must not report the start again, so a single line is
    // expected below.
    FPSBoardIos::update(false, counter, counter, 0, 0.016);
    runMain();
    EXPECT_EQ(calls, (Lines {"started -1"}));
}

} // namespace
