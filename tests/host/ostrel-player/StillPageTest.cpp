// A still game through ostrel-player: a page whose screen canvas is drawn once while its
// animation-frame loop and timers run on. A frame that changed nothing on the screen presents
// nothing and the screen keeps its picture; what does change it (new drawing, a drawing read
// back at once, a CSS move) is still presented, and the screenshot shows the last picture.

#include "platform/gl/ScreenImage.h"
#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

constexpr int kStillFrames = 90;

// The player's last frame report, "frames: N run, M presented".
struct FrameReport {
    unsigned run = 0;
    unsigned presented = 0;
    bool found = false;
};

FrameReport lastFrameReport(const std::string& output)
{
    FrameReport report;
    std::size_t at = output.rfind("frames: ");
    if (at != std::string::npos)
        report.found = std::sscanf(output.c_str() + at, "frames: %u run, %u presented", &report.run, &report.presented)
            == 2;
    return report;
}

// A canvas covering the screen (750 x 1334 pixels over 375 x 667 CSS pixels), its 2D context
// `ctx`, a loop of animation frames calling step(frame) and three interval timers, as a game
// waiting on its player keeps them.
std::string stillPageWith(const std::string& script)
{
    std::string page = "<!DOCTYPE html><html><head><style>html, body { margin: 0; background: #000; }</style>"
                       "</head><body><script>\n"
                       "var canvas = document.createElement('canvas'); canvas.width = 750; canvas.height = 1334;\n"
                       "canvas.style.position = 'absolute'; canvas.style.left = '0px'; canvas.style.top = '0px';\n"
                       "canvas.style.width = '375px'; canvas.style.height = '667px';\n"
                       "document.body.appendChild(canvas);\n"
                       "var ctx = canvas.getContext('2d'), ticks = 0, frames = 0;\n"
                       "setInterval(function () { ++ticks; }, 16);\n"
                       "setInterval(function () { ticks += 2; }, 100);\n"
                       "setInterval(function () { ticks += 3; }, 250);\n";
    page += script;
    page += "\nfunction loop() { step(frames++); requestAnimationFrame(loop); }\n"
            "requestAnimationFrame(loop);\n"
            "</script></body></html>\n";
    return page;
}

struct Case {
    const char* name;
    std::string script;
    // Presents over the whole run are at most this many (the first frames, and each change).
    unsigned mostPresents;
    // Or, for a page that draws every frame, at least this many.
    unsigned leastPresents;
    // Screen pixels (x, y in the 750 x 1334 screenshot) and the colour each must show.
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> pixels;
};

class PlayerStillPageTest : public PlayerFixture { };

TEST_F(PlayerStillPageTest, FramesThatChangeNothingOnTheScreenPresentNothing)
{
    const Case cases[] = {
        {"drawn once",
         "function step(frame) { if (frame === 0) { ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334); } }",
         3,
         0,
         {{{10, 10}, 0xFF0000FFu}, {{740, 1320}, 0xFF0000FFu}}},
        {"drawn every frame",
         "function step(frame) { ctx.fillStyle = frame % 2 ? '#00ff00' : '#0000ff'; ctx.fillRect(0, 0, 750, 1334); }",
         kStillFrames,
         kStillFrames - 20,
         {}},
        // A timer draws it again much later: that frame shows the new picture.
        {"drawn again from a timer",
         "function step(frame) { if (frame === 0) { ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334); } }\n"
         "setTimeout(function () { ctx.fillStyle = '#00ff00'; ctx.fillRect(0, 0, 375, 1334); }, 500);",
         5,
         0,
         {{{10, 10}, 0x00FF00FFu}, {{740, 10}, 0xFF0000FFu}}},
        // Reading the pixels back renders the drawing at once; the frame's end has no drawing
        // left to render, yet the canvas changed.
        {"drawn and read back at once",
         "function step(frame) { if (frame === 20) { ctx.fillStyle = '#0000ff'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.getImageData(0, 0, 1, 1); } }",
         5,
         0,
         {{{10, 10}, 0x0000FFFFu}, {{740, 1320}, 0x0000FFFFu}}},
        // Moved by its CSS box without drawing: the screen shows it at its new place.
        {"moved by CSS",
         "function step(frame) { if (frame === 0) { ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334); }"
         " if (frame === 30) canvas.style.left = '100px'; }",
         5,
         0,
         {{{100, 10}, 0x000000FFu}, {{300, 10}, 0xFF0000FFu}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/still" + std::to_string(index++) + ".html";
        servePage(path, stillPageWith(c.script));
        std::string shot = m_dir + "/still" + std::to_string(index) + ".png";
        ProgramRun run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home",
                                                  "--frames " + std::to_string(kStillFrames) + " --screenshot "
                                                      + shellQuoted(shot) + " " + shellQuoted(m_server.url(path)));
        ASSERT_EQ(run.status, 0) << run.output;
        FrameReport report = lastFrameReport(run.output);
        ASSERT_TRUE(report.found) << run.output;
        EXPECT_EQ(report.run, unsigned(kStillFrames));
        EXPECT_LE(report.presented, c.mostPresents);
        EXPECT_GE(report.presented, std::max(c.leastPresents, 1u));

        auto image = ostrel::platform::ScreenImage::readPng(shot);
        ASSERT_TRUE(image) << run.output;
        ASSERT_EQ(image->width(), 750);
        ASSERT_EQ(image->height(), 1334);
        for (const auto& [at, colour] : c.pixels)
            EXPECT_EQ(image->pixel(at.first, at.second), colour) << at.first << "," << at.second;
    }
}

} // namespace
