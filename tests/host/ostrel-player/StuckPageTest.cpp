// A page stuck in script never hands the frame loop back. SIGTERM must still end the run the
// normal way, as a person's Ctrl-C does on any other page: the frame report printed, the
// screenshot saved and the status the run had reached, in real time and stepped alike.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

class StuckPageTest : public PlayerFixture { };

// The loop starts in a timer once the stage has been drawn for 30 frames, counted, not timed: on
// a slow run a loop begun by the clock could start before the host had seen the page running,
// and the host hears of it only once script returns. The signal comes when the page has said it
// is looping. With --fail-on-error the script the signal ended must not
// count as the page's error: the run had reached status 0.
TEST_F(StuckPageTest, ATermSignalEndsAPageLoopingInATimer)
{
    servePage("/stuck.html",
              playingPage("function loopWhenDrawn() {\n"
                          "  if (frames < 30) { setTimeout(loopWhenDrawn, 20); return; }\n"
                          "  console.log('stuck: looping after ' + frames + ' frames');\n"
                          "  while (true) {}\n"
                          "}\n"
                          "setTimeout(loopWhenDrawn, 20);"));
    for (const char* frames : {"", "--frames 1000000 "}) {
        SCOPED_TRACE(frames[0] ? "stepped" : "real time");
        const std::string shot = m_dir + "/stuck.png";
        std::filesystem::remove(shot);
        std::string output;
        const auto started = std::chrono::steady_clock::now();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home",
            std::string(frames) + "--fail-on-error --screenshot " + shellQuoted(shot) + " "
                + shellQuoted(m_server.url("/stuck.html")),
            [&output] { return output.find("stuck: looping") != std::string::npos; }, std::chrono::seconds(60),
            &output);
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        const std::size_t looping = run.output.find("stuck: looping");
        ASSERT_NE(looping, std::string::npos) << run.output;
        EXPECT_NE(run.output.find("host: @onState {\"state\":\"running\"}"), std::string::npos) << run.output;
        // The report and the screenshot of the run's end, after the page began to loop.
        EXPECT_NE(run.output.find(" presented", run.output.find("frames: ", looping)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("screenshot: " + shot, looping), std::string::npos) << run.output;
        EXPECT_TRUE(std::filesystem::exists(shot));
        EXPECT_EQ(run.output.find("JS Error"), std::string::npos) << run.output;
        // Ended by the signal, not by the runner's SIGKILL half a minute after it.
        EXPECT_LT(took, std::chrono::seconds(25));
    }
}

} // namespace
