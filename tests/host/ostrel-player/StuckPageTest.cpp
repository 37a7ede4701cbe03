// A page stuck in script never hands the frame loop back. SIGTERM must still end the run the
// normal way, as a person's Ctrl-C does on any other page: the frame report printed, the
// screenshot saved and the status the run had reached, in real time and stepped alike.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StuckPageRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class StuckPageTest : public PlayerFixture { };

std::string firstLineOf(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// How often the engine's watchdog thread in the running ostrel-player started with `url` has
// woken so far (its voluntary context switches), or nothing when there is no such thread.
std::optional<long> watchdogWakeups(const std::string& url)
{
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        // Another test's process may end while its command line is read: the read fails
        // (ESRCH), which the stream reports by throwing from an iterator, so read it as lines.
        std::ifstream cmdline(process.path() / "cmdline");
        std::string arguments;
        for (std::string part; std::getline(cmdline, part, '\0');)
            arguments += part + ' ';
        if (arguments.find(url) == std::string::npos || firstLineOf(process.path() / "comm") != "ostrel-player")
            continue;
        for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", error)) {
            if (firstLineOf(task.path() / "comm").find("Signal Sender") == std::string::npos)
                continue;
            std::ifstream status(task.path() / "status");
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                    return std::stol(line.substr(line.find(':') + 1));
            }
        }
    }
    return std::nullopt;
}

// The signal comes once the page has said it is looping; with --fail-on-error the script the
// signal ended must not count as the page's error: the run had reached status 0.
TEST_F(StuckPageTest, ATermSignalEndsAPageLoopingInATimer)
{
    servePage("/stuck.html", playingPage(ostrel::test::kLoopWhenDrawn));
    for (const char* frames : {"", "--frames 1000000 "}) {
        SCOPED_TRACE(frames[0] ? "stepped" : "real time");
        const std::string shot = m_dir + "/stuck.png";
        ProgramRun run = ostrel::test::expectOneTermEndsTheStuckPage(OSTREL_PLAYER_PATH, m_dir + "/home",
                                                                     std::string(frames)
                                                                         + "--fail-on-error --screenshot "
                                                                         + shellQuoted(shot) + " "
                                                                         + shellQuoted(m_server.url("/stuck.html")),
                                                                     shot, kPageRunLimit);
        EXPECT_NE(run.output.find("host: @onState {\"state\":\"running\"}"), std::string::npos) << run.output;
    }
}

} // namespace

// The engine's watchdog fires from a thread of its own, and every firing races with the script's
// thread as it enters, leaves or traps: now and then the engine's consistency check lost that race
// and aborted the player in the middle of a game (SIGABRT), a chance per firing. A page that calls
// into script all the time, as games do (frames, timers, some longer), must never wake it.
TEST_F(StuckPageTest, APageInScriptAllTheTimeNeverWakesTheWatchdog)
{
    servePage("/busy.html",
              playingPage("var ticks = 0;\n"
                          "function spin(ms) {\n"
                          "  var end = Date.now() + ms, x = 0;\n"
                          "  while (Date.now() < end) { for (var i = 0; i < 100; ++i) x += i; }\n"
                          "  return x;\n"
                          "}\n"
                          "function tick() {\n"
                          "  spin(++ticks % 7 == 0 ? 12 : ticks % 3);\n"
                          "  if (ticks == 100) console.log('busy: ticking');\n"
                          "  if (ticks == 600) console.log('busy: done');\n"
                          "  setTimeout(tick, 0);\n"
                          "}\n"
                          "for (var chain = 0; chain < 8; ++chain) setTimeout(tick, 0);"));
    const std::string url = m_server.url("/busy.html");
    std::optional<long> first, last;
    bool measured = false;
    std::string output;
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--fail-on-error " + shellQuoted(url),
        [&] {
            if (output.find("busy: ticking") == std::string::npos)
                return false;
            if (!measured) {
                first = watchdogWakeups(url);
                measured = true;
            }
            // Counted in ticks of the page, not in seconds: 500 ticks of script, a few seconds.
            if (output.find("busy: done") == std::string::npos)
                return false;
            last = watchdogWakeups(url);
            return true;
        },
        kPageRunLimit, &output);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("JS Error"), std::string::npos) << run.output;
    // No watchdog thread at all, or one that slept all along.
    EXPECT_EQ(first.has_value(), last.has_value());
    if (first && last) {
        EXPECT_EQ(*last, *first) << "the watchdog's thread woke " << *last - *first << " times";
    }
}
