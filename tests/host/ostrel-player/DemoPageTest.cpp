// The host program on the demo game, as scripts/run.sh plays it: the page served over
// loopback, ostrel-player run for a number of frames with a screenshot. The runtime must
// reach "running", and the screenshot must show the game's canvas with the splash gone.

#include "platform/gl/ScreenImage.h"
#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

ProgramRun runPlayer(const std::string& home, const std::string& arguments)
{
    return ostrel::test::runProgram(OSTREL_PLAYER_PATH, home, arguments);
}

class DemoPageTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        const char* source = std::getenv("OSTREL_SOURCE_DIR");
        ASSERT_TRUE(source && *source) << "OSTREL_SOURCE_DIR is not set";
        ASSERT_TRUE(m_server.server().set_mount_point("/", std::string(source) + "/resources/demo"));
    }
};

TEST_F(DemoPageTest, ThePlayerReachesRunningAndShowsTheCanvas)
{
    std::string shot = m_dir + "/demo.png";
    ProgramRun run = runPlayer(m_dir + "/home",
                               "--frames 150 --screenshot " + shellQuoted(shot) + " "
                                   + shellQuoted(m_server.url("/index.html")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("game: started on a 640x360 stage, with a 2D context"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("host: @onState {\"state\":\"running\"}"), std::string::npos) << run.output;

    auto image = ostrel::platform::ScreenImage::readPng(shot);
    ASSERT_TRUE(image) << run.output;
    // What resources/demo/settings.js paints: the stage background and the moving box. The
    // canvas is scaled onto the screen, so the box's edges mix the two; anything off the line
    // between them (the logo, black, an unpainted screen) is a fault.
    const std::array<int, 3> background {0x20, 0x30, 0x40}, box {0xf0, 0xa0, 0x20};
    std::size_t backgroundPixels = 0, boxPixels = 0, strayPixels = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            std::uint32_t packed = image->pixel(x, y);
            std::array<int, 3> p {int(packed >> 24), int((packed >> 16) & 0xFF), int((packed >> 8) & 0xFF)};
            double along = 0, length = 0;
            for (int c = 0; c < 3; ++c) {
                along += double(p[c] - background[c]) * (box[c] - background[c]);
                length += double(box[c] - background[c]) * (box[c] - background[c]);
            }
            double t = std::clamp(along / length, 0.0, 1.0);
            int off = 0, fromBackground = 0, fromBox = 0;
            for (int c = 0; c < 3; ++c) {
                off = std::max(off, int(std::abs(p[c] - (background[c] + t * (box[c] - background[c])))));
                fromBackground = std::max(fromBackground, std::abs(p[c] - background[c]));
                fromBox = std::max(fromBox, std::abs(p[c] - box[c]));
            }
            backgroundPixels += fromBackground <= 2;
            boxPixels += fromBox <= 2;
            strayPixels += off > 8;
        }
    }
    std::size_t all = std::size_t(image->width()) * std::size_t(image->height());
    EXPECT_GT(backgroundPixels, all * 9 / 10);
    EXPECT_GT(boxPixels, all / 200) << "the box is drawn";
    EXPECT_EQ(strayPixels, 0u) << "only the canvas shows: the splash has faded out";
}

} // namespace

// The native display demo: its script writes the tree through NativeDisplayObject and the
// native renderer draws it; the square turning about the centre covers the centre pixel.
TEST_F(DemoPageTest, TheNativeDisplayDemoDrawsItsSquareAtTheCentre)
{
    ProgramRun run = runPlayer(m_dir + "/home", "--frames 20 " + shellQuoted(m_server.url("/native.html")));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("nr demo: centre pixel 255,0,0,255"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("nr demo: bitmap of 8x8 shown"), std::string::npos) << run.output;
}

// Without --frames the player runs in real time until SIGINT or SIGTERM: its signal thread stops
// the main loop, and the player ends as after a timed run, with its last frame report and
// status 0. The signal comes once the game runs, with every thread of the runtime started.
// A run in real time and a stepped run far longer than the test: the signal ends either at
// once, the normal way, with its frame report.
TEST_F(DemoPageTest, ATermSignalEndsARunTheNormalWay)
{
    for (const char* frames : {"", "--frames 1000000 "}) {
        SCOPED_TRACE(frames);
        // Each run writes a file of its own, made empty before the player starts: the shell opens
        // the redirection only once its child runs, and a wait that read the last run's "running"
        // would signal a child that is not the player yet.
        const std::string out = m_dir + (*frames ? "/out-stepped.txt" : "/out.txt");
        const std::string script = ": > " + shellQuoted(out) + "\n" + shellQuoted(OSTREL_PLAYER_PATH) + " " + frames
            + shellQuoted(m_server.url("/index.html")) + " > " + shellQuoted(out) + " 2>&1 & pid=$!\n"
            + "i=0; until grep -q '\"state\":\"running\"' " + shellQuoted(out)
            + "; do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
              // A player that does not stop is killed, which fails the test; the wait is long
              // enough that only a player that ignores the signal meets it.
              "(sleep 300; kill -KILL $pid) >/dev/null 2>&1 & watchdog=$!\n"
              "kill -TERM $pid; wait $pid; status=$?\n"
              "kill $watchdog 2>/dev/null\n"
              "cat "
            + shellQuoted(out) + "; exit $status";
        ProgramRun run = ostrel::test::runProgram("/bin/sh", m_dir + "/home", "-c " + shellQuoted(script));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("host: @onState {\"state\":\"running\"}"), std::string::npos) << run.output;
        const std::size_t last = run.output.rfind("frames: ");
        ASSERT_NE(last, std::string::npos) << run.output;
        EXPECT_NE(run.output.find(" presented", last), std::string::npos) << run.output;
    }
}
