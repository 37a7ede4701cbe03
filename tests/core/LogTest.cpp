/*
 * Checks both outputs of the log: system log lines, caught by a replacement sink, and the log
 * file, read back from a temporary directory. The sink is a plain function, so captured lines sit
 * in file-level state behind a mutex, and taken empties that list so that each comparison starts
 * afresh. The fixture restores the sink, threshold and options and closes the file, as these are
 * shared by the process. Tests set the logToFile option before openLogFile, because its value is
 * read for that call.
 */
#include "runtime/core/Log.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/app/Container.h"
#include "platform/app/NotificationCenter.h"
#include "runtime/core/Options.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/SystemLog.h"

namespace fs = std::filesystem;
using namespace ostrel;

namespace {

// Guards s_captured, since the sink runs on whichever thread is logging.
std::mutex s_capturedMutex;
std::vector<std::string> s_captured;

// Stores a copy, because the view need not stay valid after the call.
void captureLogLine(std::string_view line)
{
    std::lock_guard lock(s_capturedMutex);
    s_captured.emplace_back(line);
}

// A file that cannot be opened gives an empty string, so callers see missing content rather than
// an error.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Captures the system log, works in a temp directory and puts the process-wide
// log state back as the process starts it.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "ostrel-log-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer itself, so it needs writable memory.
        m_dir = ::mkdtemp(pattern.data());
        m_previousSink = setSystemLogSink(&captureLogLine);
        // The calling thread's number is handed out before capture starts.
        m_thread = getLogThreadId();
        // Throws away the attach line that a thread's first request for a number can send to the
        // new sink; otherwise it would show up in the first comparison.
        taken();
        setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
    }
    void TearDown() override
    {
        // Comes before the directory is removed, so that the log no longer holds a file in it.
        closeLogFile();
        setLogLevel(static_cast<std::int32_t>(LogLevel::Warning));
        setSystemLogSink(m_previousSink);
        clearOptions();
        platform::Container::setRootForTesting("");
        // With an error code remove_all reports a failure instead of throwing, so cleanup trouble
        // does not fail a test.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard lock(s_capturedMutex);
        // Copying out and clearing happen under one lock, so a line logged meanwhile is neither
        // lost nor returned twice.
        return std::exchange(s_captured, {});
    }
    // Uses the number of the test's own thread, so it does not fit lines logged by workers.
    std::string line(const char* level, const std::string& text) const
    {
        return ":" + std::to_string(m_thread) + ":" + level + ":" + text;
    }

    std::string m_dir;
    int m_thread = 0;
    SystemLogSink m_previousSink = nullptr;
};

// The digit in each text is the level's index in logLevelName, from 0 for Debug to 4 for Always.
void logEveryLevel()
{
    nativeLog(LogLevel::Debug, "d%d", 0);
    nativeLog(LogLevel::Info, "i%d", 1);
    nativeLog(LogLevel::Warning, "w%d", 2);
    nativeLog(LogLevel::Error, "e%d", 3);
    nativeLog(LogLevel::Always, "a%d", 4);
}

} // namespace

TEST_F(LogTest, ThresholdDropsNativeLinesButNeverScriptLines)
{
    EXPECT_EQ(logLevel(), 2);
    logEveryLevel();
    EXPECT_EQ(taken(), (std::vector<std::string> {line("WARNING", "w2"), line("ERROR", "e3"), line("ALWAYS", "a4")}));

    setLogLevel(0);
    logEveryLevel();
    EXPECT_EQ(taken(),
              (std::vector<std::string> {line("DEBUG", "d0"), line("INFO", "i1"), line("WARNING", "w2"),
                                         line("ERROR", "e3"), line("ALWAYS", "a4")}));

    // 5 is above Always (4), so all native lines are dropped, while the script lines still arrive.
    setLogLevel(5);
    logEveryLevel();
    for (int level = 0; level < 4; ++level)
        jsLog(level, "js" + std::to_string(level));
    EXPECT_EQ(taken(),
              (std::vector<std::string> {line("JS:DEBUG", "js0"), line("JS:INFO", "js1"), line("JS:WARNING", "js2"),
                                         line("JS:ERROR", "js3")}));
}

TEST_F(LogTest, OutsideTextIsAnArgumentAndLongLinesAreWhole)
{
    // Must come through literally. Treated as a format, its %s and %n would look for arguments
    // that are not there.
    const char* outside = "100%s %n done";
    nativeLog(LogLevel::Error, "got %s", outside);
    // The closing bracket after 3000 characters proves that the end of the line was not cut off.
    std::string longText(3000, 'x');
    nativeLog(LogLevel::Error, "[%s]", longText.c_str());
    EXPECT_EQ(taken(),
              (std::vector<std::string> {line("ERROR", "got 100%s %n done"), line("ERROR", "[" + longText + "]")}));
}

TEST_F(LogTest, EachThreadGetsTheNextNumberOnce)
{
    int number = 0;
    std::thread worker([&] {
        nativeLog(LogLevel::Warning, "one");
        nativeLog(LogLevel::Warning, "two");
        number = getLogThreadId();
    });
    // Needed before number is read, and it also ensures that the line sent at thread exit has been
    // captured.
    worker.join();
    ASSERT_GT(number, m_thread);
    std::string n = std::to_string(number);
    EXPECT_EQ(taken(),
              (std::vector<std::string> {":" + n + ":OstrelNative:thread_attached", ":" + n + ":WARNING:one",
                                         ":" + n + ":WARNING:two", ":" + n + ":OstrelNative:thread_destroyed"}));
    // No attach line is expected here, since this thread got its number in SetUp.
    nativeLog(LogLevel::Warning, "main");
    EXPECT_EQ(taken(), std::vector<std::string> {line("WARNING", "main")}) << "the main thread keeps its number";
}

TEST_F(LogTest, FileLinesHaveTheExactFormat)
{
    setOptionValue("logToFile", "true");
    // The same clock the log reads: time() is the kernel's coarse second,
    // which can still show the last one when a line is stamped.
    auto wallSecond = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
    // Taken before the first write, and its counterpart after the last one, so the two enclose the
    // written time stamp.
    std::time_t before = wallSecond();
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir + "/");
    const std::string path = m_dir + "/log/log.txt";
    EXPECT_EQ(logFilePath(), path);

    // Info lies below the Warning threshold, so it is missing from the file too; the script line
    // of the same level is kept.
    nativeLog(LogLevel::Info, "dropped");
    nativeLog(LogLevel::Warning, "hello %d", 42);
    jsLog(1, "from script");
    std::time_t after = wallSecond();
    closeLogFile();
    nativeLog(LogLevel::Error, "after close");

    std::string text = readText(path);
    // regex_match has to cover the whole text, so the dropped line or the one logged after closing
    // would make it fail.
    std::regex format(R"(\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.\d{3}\]WARNING:hello 42\n)"
                      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]JS:INFO:from script\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, format)) << text;
    std::tm stamp {};
    // std::tm counts years from 1900 and months from 0.
    stamp.tm_year = std::stoi(match[1]) - 1900;
    stamp.tm_mon = std::stoi(match[2]) - 1;
    stamp.tm_mday = std::stoi(match[3]);
    stamp.tm_hour = std::stoi(match[4]);
    stamp.tm_min = std::stoi(match[5]);
    stamp.tm_sec = std::stoi(match[6]);
    // The stamp is local time with no daylight saving mark; -1 lets mktime work that out.
    stamp.tm_isdst = -1;
    std::time_t written = std::mktime(&stamp);
    // The milliseconds are left out, so a line from the same second as before compares equal.
    EXPECT_GE(written, before);
    EXPECT_LE(written, after) << "local time of the line";
    EXPECT_EQ(logFilePath(), "");
}

TEST_F(LogTest, OnlyExactTrueTurnsFileLoggingOn)
{
    for (const char* value : {"TRUE", "1", "yes", ""}) {
        setOptionValue("logToFile", value);
        openLogFile(false, RuntimeOptions::read().logToFile, m_dir + "/");
        nativeLog(LogLevel::Error, "x");
        EXPECT_EQ(logFilePath(), "") << value;
        closeLogFile();
    }
    clearOptions();
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir + "/");
    EXPECT_EQ(logFilePath(), "");
    // With file logging off, not even the directory is created.
    EXPECT_FALSE(fs::exists(m_dir + "/log"));
}

TEST_F(LogTest, DebugModeWritesADatedFileUnderDocuments)
{
    // Puts the documents directory inside the temporary one, so TearDown removes the dated file as
    // well.
    platform::Container::setRootForTesting(m_dir);
    setOptionValue("logToFile", "true");
    openLogFile(true, RuntimeOptions::read().logToFile, m_dir + "/work/");
    std::string path = logFilePath();
    std::string directory = platform::Container::documentsDirectory() + "/games/log/";
    // An assertion, because the substr below throws if the path is shorter than the directory.
    ASSERT_EQ(path.substr(0, directory.size()), directory);
    EXPECT_TRUE(std::regex_match(path.substr(directory.size()), std::regex(R"(\d{8}_\d{2}-\d{2}-\d{2}-log\.txt)")))
        << path;

    // A second open in the same launch changes nothing.
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir + "/work/");
    EXPECT_EQ(logFilePath(), path);
    nativeLog(LogLevel::Warning, "debug line");
    // The file is still open, so the line must have reached it by the time nativeLog returned.
    EXPECT_NE(readText(path).find("]WARNING:debug line\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir + "/work/log/log.txt"));
}

TEST_F(LogTest, ThreadNumbersStayOutOfTheFile)
{
    setOptionValue("logToFile", "true");
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir);
    // A fresh thread produces attach and destroy lines in the system log, which is what the file
    // must not contain.
    std::thread([] { nativeLog(LogLevel::Error, "worker"); }).join();
    closeLogFile();
    std::string text = readText(m_dir + "/log/log.txt");
    EXPECT_EQ(text.find("thread_"), std::string::npos) << text;
    EXPECT_NE(text.find("]ERROR:worker\n"), std::string::npos) << text;
}

// Threads log at once, to the system log and the file, while the threshold changes: every line
// arrives whole and once in each.
TEST_F(LogTest, LinesOfManyThreadsStayWhole)
{
    setOptionValue("logToFile", "true");
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir);
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the thread runs.
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                nativeLog(LogLevel::Error, "thread %d line %d %s", t, i, std::string(100, 'x').c_str());
        });
    }
    // Switches between 2 and 3, Warning and Error. Both let Error lines through, so the expected
    // count stays exact; a higher value would drop lines.
    for (int i = 0; i < 50; ++i)
        setLogLevel(i % 2 ? 2 : 3);
    for (std::thread& writer : writers)
        writer.join();
    closeLogFile();

    std::vector<std::string> lines = taken();
    // Attach and destroy lines arrive among the others and are allowed; two lines run together
    // match neither form.
    std::regex line(R"(:\d+:(ERROR:thread (\d) line (\d+) x{100}|OstrelNative:thread_(attached|destroyed)))");
    std::set<std::string> seen;
    for (const std::string& text : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        // Group 2 is unset for attach and destroy lines, which are not counted.
        if (match[2].matched) {
            // The key is thread/line, such as 2/17; insert returns false if that line was already
            // seen.
            EXPECT_TRUE(seen.insert(match[2].str() + "/" + match[3].str()).second) << text;
        }
    }
    // 4 * 200 = 800 different keys, so with no duplicates none is missing either.
    EXPECT_EQ(seen.size(), std::size_t(kThreads * kLines));
    std::istringstream file(readText(m_dir + "/log/log.txt"));
    std::size_t fileLines = 0;
    for (std::string text; std::getline(file, text); ++fileLines)
        ASSERT_TRUE(std::regex_match(text, std::regex(R"(\[[-0-9 :.]+\]ERROR:thread \d line \d+ x{100})"))) << text;
    EXPECT_EQ(fileLines, std::size_t(kThreads * kLines));
}

TEST_F(LogTest, UnwritableFileDropsLinesQuietly)
{
    setOptionValue("logToFile", "true");
    // The "log" name is taken by a file, so the log file cannot be made.
    std::ofstream(m_dir + "/log") << "not a directory";
    openLogFile(false, RuntimeOptions::read().logToFile, m_dir + "/");
    nativeLog(LogLevel::Error, "still reaches the system log");
    // Comparing the full list also shows that the failure to open the file adds no line of its
    // own.
    EXPECT_EQ(taken(), std::vector<std::string> {line("ERROR", "still reaches the system log")});
}

TEST_F(LogTest, ConsoleLinesGoToTheConsoleViewOnly)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    std::vector<platform::Notification> seen;
    // Registered with a null object, yet it receives notifications sent for consoleView.
    auto token = center.addObserver("OstrelJSConsoleEvent", nullptr,
                                    [&](const platform::Notification& n) { seen.push_back(n); });

    forwardConsoleLine("before any view");
    EXPECT_TRUE(seen.empty());

    // Just its address is used, as the identity of the view.
    int consoleView = 0;
    setJSConsoleView(&consoleView);
    forwardConsoleLine(R"({"type":"log","args":["hi"]})");
    setJSConsoleView(nullptr);
    forwardConsoleLine("after the view went away");
    // The observer refers to the local list seen, so it has to go before the test returns.
    center.removeObserver(token);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].object, &consoleView);
    // The line is handed on as the text it came in, not parsed.
    EXPECT_EQ(seen[0].userInfo, (platform::UserInfo {{"op", "addLog"}, {"value", R"({"type":"log","args":["hi"]})"}}));
}

TEST(SystemLog, LineFormatAndLevelNames)
{
    SystemLogSink previous = setSystemLogSink(&captureLogLine);
    {
        // The scope releases the lock before systemLog runs. The sink takes the same mutex, which
        // is not recursive, so holding it would block this thread forever.
        std::lock_guard lock(s_capturedMutex);
        s_captured.clear();
    }
    // The colon inside the text passes through unescaped.
    systemLog(7, "TAG", "a:b");
    setSystemLogSink(previous);
    std::lock_guard lock(s_capturedMutex);
    EXPECT_EQ(s_captured, std::vector<std::string> {":7:TAG:a:b"});
    // Script names follow the five native ones, so script level 1 is at index 6. Indexes outside 0
    // to 8 give an empty string, not null.
    const char* names[] = {"DEBUG",    "INFO",    "WARNING",    "ERROR",   "ALWAYS",
                           "JS:DEBUG", "JS:INFO", "JS:WARNING", "JS:ERROR"};
    for (int i = 0; i < 9; ++i)
        EXPECT_STREQ(logLevelName(i), names[i]);
    EXPECT_STREQ(logLevelName(9), "");
    EXPECT_STREQ(logLevelName(-1), "");
}
