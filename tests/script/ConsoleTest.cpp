#include "tests/script/ScriptEngineTestFixture.h"

#include "platform/device/Device.h"

using namespace ostrel;
using ostrel::test::ScriptEngineTest;

namespace {

using ConsoleTest = ScriptEngineTest;

TEST_F(ConsoleTest, EachMethodForwardsAtItsLevelJoinedByOneBlank)
{
    startEngine();
    struct Case {
        const char* method;
        const char* tag;
    } cases[] = {
        {"debug", "JS:DEBUG"}, {"info", "JS:INFO"}, {"log", "JS:INFO"}, {"warn", "JS:WARNING"}, {"error", "JS:ERROR"},
    };
    for (const Case& c : cases) {
        s_lines.clear();
        run(std::string("console.") + c.method + "('a', 1, undefined, {toString() { return 'obj'; }})");
        EXPECT_EQ(messages(c.tag), (std::vector<std::string> {"a 1 undefined obj"})) << c.method;
    }
}

TEST_F(ConsoleTest, NoArgumentsDoNothingAtAll)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    run("var encoded = 0; ostrel_native.encodeArgs = function () { ++encoded; return {}; };");
    s_lines.clear();
    run("console.log(); console.error(); console.warn();");
    EXPECT_TRUE(s_lines.empty());
    EXPECT_TRUE(m_consoleRecords.empty());
    EXPECT_EQ(number("encoded"), 0);
}

TEST_F(ConsoleTest, NoLogcatKeepsConsoleOutOfTheNativeLogOnly)
{
    setOptionValue("jsConsole", "YES");
    setOptionValue("jsConsole.noLogcat", "1");
    startEngine();
    run("ostrel_native.encodeArgs = function () { return {n: arguments.length}; };");
    s_lines.clear();
    run("console.log('quiet', 2)");
    EXPECT_TRUE(messages("JS:INFO").empty());
    ASSERT_EQ(m_consoleRecords.size(), 1u);
    EXPECT_EQ(m_consoleRecords[0], R"({"type":"log","args":{"n":2}})");
}

TEST_F(ConsoleTest, RemoteConsoleRecordsCarryTypeArgsAndErrorStack)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    run("ostrel_native.encodeArgs = function () { return {list: Array.prototype.slice.call(arguments)}; };");
    run("function fail() { console.error('bad', 3); }\nfail();");
    ASSERT_EQ(m_consoleRecords.size(), 1u);
    const std::string& record = m_consoleRecords[0];
    EXPECT_EQ(record.rfind(R"({"type":"error","args":{"list":["bad",3]},"stack":")", 0), 0u) << record;
    EXPECT_NE(record.find("fail"), std::string::npos) << record;

    // More arguments than are kept in place.
    m_consoleRecords.clear();
    run("console.info(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18)");
    ASSERT_EQ(m_consoleRecords.size(), 1u);
    EXPECT_EQ(m_consoleRecords[0], R"({"type":"info","args":{"list":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]}})");

    // A result that is not an object leaves args out.
    run("ostrel_native.encodeArgs = function () { return 'flat'; };");
    m_consoleRecords.clear();
    run("console.warn('w')");
    ASSERT_EQ(m_consoleRecords.size(), 1u);
    EXPECT_EQ(m_consoleRecords[0], R"({"type":"warn"})");
}

TEST_F(ConsoleTest, UncaughtErrorsReachTheRemoteConsoleAsOneString)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    m_engine->evaluateScript("throw new TypeError('nope')", "t.js", 0);
    run("ostrel_native.uncaughtPromise(null, new Error('later'))");
    ASSERT_EQ(m_consoleRecords.size(), 2u);
    EXPECT_EQ(m_consoleRecords[0].rfind(R"({"type":"error","args":["Uncaught TypeError: nope"],"stack":)", 0), 0u)
        << m_consoleRecords[0];
    EXPECT_EQ(m_consoleRecords[1].rfind(R"({"type":"error","args":["Uncaught (in promise) Error: later"],)", 0), 0u)
        << m_consoleRecords[1];
}

TEST_F(ConsoleTest, RecordThatCannotBeJsonIsLoggedInstead)
{
    setOptionValue("jsConsole", "true");
    startEngine();
    run("ostrel_native.encodeArgs = function () { var o = {}; o.self = o; return o; };");
    s_lines.clear();
    run("console.log('cyclic')");
    EXPECT_TRUE(m_consoleRecords.empty());
    EXPECT_EQ(countMessages("ERROR", "JS Error: TypeError"), 1u);
    // The native log still got the line itself.
    EXPECT_EQ(messages("JS:INFO"), (std::vector<std::string> {"cyclic"}));
}

TEST_F(ConsoleTest, DevelopmentBuildMarksTheInspectorAndStillForwards)
{
    platform::Device::setDevelopmentBuildForTesting(true);
    startEngine();
    EXPECT_EQ(text("ostrel_native.jsinspector"), "true");
    // The built-in console is called too; the hook's own output is unchanged.
    run("console.log('to both')");
    EXPECT_EQ(messages("JS:INFO"), (std::vector<std::string> {"to both"}));
    platform::Device::resetForTesting();
}

} // namespace
