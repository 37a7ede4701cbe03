// What the screen shows, through ostrel-player: the picture presented at the last frame's end,
// however the runtime gets it there (the canvas's texels handed over without drawing them, a
// full-screen fill turned into a clear, a stencil kept between canvases, a canvas held in
// memory between frames). Each row of the table is a page drawing on a screen canvas that covers
// the screen; a run ends by its frame count, or by a signal while the page loops in script after
// drawing again, and the screenshot must show the expected colours at the given pixels.

#include "platform/gl/ScreenImage.h"
#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/StuckPageRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

constexpr int kScreenFrames = 60;

// A canvas covering the screen (750 x 1334 pixels over 375 x 667 CSS pixels), its 2D context
// `ctx`, and a loop of animation frames calling step(frame) with the frames drawn so far in
// `frames`.
std::string screenPageWith(const std::string& script)
{
    return "<!DOCTYPE html><html><head><style>html, body { margin: 0; background: #000; }</style>"
           "</head><body><script>\n"
           "var canvas = document.createElement('canvas'); canvas.width = 750; canvas.height = 1334;\n"
           "canvas.style.position = 'absolute'; canvas.style.left = '0px'; canvas.style.top = '0px';\n"
           "canvas.style.width = '375px'; canvas.style.height = '667px';\n"
           "document.body.appendChild(canvas);\n"
           "var ctx = canvas.getContext('2d'), frames = 0;\n"
        + script
        + "\nfunction loop() { step(frames); ++frames; requestAnimationFrame(loop); }\n"
          "requestAnimationFrame(loop);\n"
          "</script></body></html>\n";
}

// For a page that ends in script: once 30 frames are drawn, a timer draws `drawing` (on the
// screen canvas, made visible to a read by getImageData) and loops for good. The screen must
// keep the last frame's picture: the drawing since was never presented.
std::string drawThenLoop(const std::string& drawing)
{
    return std::string("function drawThenLoop() {\n"
                       "  if (frames < 30) { setTimeout(drawThenLoop, 20); return; }\n")
        + drawing
        + "\n  ctx.getImageData(0, 0, 1, 1);\n"
          "  console.log('"
        + ostrel::test::kStuckMarker
        + " after ' + frames + ' frames');\n"
          "  while (true) {}\n"
          "}\n"
          "setTimeout(drawThenLoop, 20);\n";
}

struct ScreenPixel {
    int x;
    int y;
    // 0xRRGGBBAA
    std::uint32_t colour;
    // Largest difference allowed in each channel (blending rounds either way).
    int tolerance = 0;
};

struct ScreenCase {
    const char* name;
    std::string script;
    // Ended by a signal while the page loops in script (see drawThenLoop), not by the frame count.
    bool endsStuck;
    std::vector<ScreenPixel> pixels;
};

bool channelsNear(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance)
            return false;
    }
    return true;
}

class ScreenPicturePageTest : public PlayerFixture { };

TEST_F(ScreenPicturePageTest, TheScreenShowsThePictureOfTheLastFrameEnd)
{
    const ScreenCase cases[] = {
        // Each frame wipes the screen canvas with a full-screen fill (a clear) and marks a
        // corner; the screenshot comes after the timer drew green over all of it.
        {"screenshot between two draws of the screen canvas",
         "function step(frame) { ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.fillStyle = '#0000ff'; ctx.fillRect(0, 0, 100, 100); }\n"
             + drawThenLoop("ctx.fillStyle = '#00ff00'; ctx.fillRect(0, 0, 750, 1334);"),
         true,
         {{10, 10, 0x0000FFFFu}, {400, 400, 0xFF0000FFu}, {740, 1320, 0xFF0000FFu}}},
        // The same under a clip, drawn with a stencil or in memory, and the drawing since only
        // partly over the screen.
        {"screenshot between two draws under a round clip",
         "function step(frame) { ctx.save(); ctx.beginPath(); ctx.arc(375, 667, 300, 0, Math.PI * 2); ctx.clip();"
         " ctx.fillStyle = frame % 2 ? '#ff0000' : '#ff0000'; ctx.fillRect(0, 0, 750, 1334); ctx.restore(); }\n"
             + drawThenLoop("ctx.fillStyle = '#00ff00'; ctx.fillRect(300, 600, 150, 150);"),
         true,
         {{375, 667, 0xFF0000FFu}, {20, 20, 0x000000FFu}, {375, 1250, 0x000000FFu}}},
        // A clip set on the first frame and never restored, carried into every frame; between
        // two screen frames a canvas of another size draws under its own round clip, and the
        // next frame puts it on the screen canvas. The stencil follows each canvas's size.
        {"a second canvas of another size drawn between two screen frames",
         "var other = document.createElement('canvas'); other.width = 100; other.height = 100;\n"
         "var octx = other.getContext('2d');\n"
         "function drawOther() { octx.clearRect(0, 0, 100, 100); octx.save(); octx.beginPath();"
         " octx.arc(50, 50, 40, 0, Math.PI * 2); octx.clip(); octx.fillStyle = '#0000ff';"
         " octx.fillRect(0, 0, 100, 100); octx.restore(); }\n"
         "function step(frame) {\n"
         "  if (frame === 0) { ctx.fillStyle = '#808080'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.beginPath(); ctx.arc(375, 667, 300, 0, Math.PI * 2); ctx.clip(); }\n"
         "  ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334);\n"
         "  if (frame > 0) ctx.drawImage(other, 325, 617);\n"
         "  setTimeout(drawOther, 0);\n"
         "}",
         false,
         {{375, 667, 0x0000FFFFu},
          {420, 667, 0xFF0000FFu},
          {375, 900, 0xFF0000FFu},
          {20, 20, 0x808080FFu},
          {715, 667, 0x808080FFu}}},
        // A canvas painted in memory under a clip carried over, written by putImageData outside
        // the clip between frames: the frames after keep what putImageData wrote.
        {"pixels put outside a kept clip between frames",
         "var blue = ctx.createImageData(50, 50);\n"
         "for (var i = 0; i < blue.data.length; i += 4) { blue.data[i + 2] = 255; blue.data[i + 3] = 255; }\n"
         "function step(frame) {\n"
         "  if (frame === 0) { ctx.fillStyle = '#808080'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.beginPath(); ctx.rect(0, 0, 375, 1334); ctx.clip(); }\n"
         "  ctx.fillStyle = frame % 2 ? '#ff0000' : '#00ff00'; ctx.fillRect(0, 0, 750, 1334);\n"
         "  if (frame === 10) ctx.putImageData(blue, 500, 600);\n"
         "}",
         false,
         // 60 frames, the last (59) red.
         {{100, 100, 0xFF0000FFu}, {525, 625, 0x0000FFFFu}, {600, 100, 0x808080FFu}}},
        // Additive sprites, one drawn at its size and one stretched, ten times over each other
        // under a round clip: each sum as the colour buffer makes it (capped at 255), nothing
        // outside the clip.
        {"additive sprites under a round clip",
         "var sprite = document.createElement('canvas'); sprite.width = 32; sprite.height = 32;\n"
         "var sctx = sprite.getContext('2d'); sctx.fillStyle = 'rgb(20, 10, 40)'; sctx.fillRect(0, 0, 32, 32);\n"
         "function step(frame) { ctx.save(); ctx.fillStyle = '#000000'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.beginPath(); ctx.arc(375, 667, 200, 0, Math.PI * 2); ctx.clip();"
         " ctx.globalCompositeOperation = 'lighter';"
         " for (var i = 0; i < 10; ++i) { ctx.drawImage(sprite, 300, 600, 64, 64); ctx.drawImage(sprite, 150, 600); }"
         " ctx.restore(); }",
         false,
         {{310, 610, 0xC864FFFFu, 2}, {360, 655, 0xC864FFFFu, 2}, {160, 610, 0x000000FFu}, {375, 700, 0x000000FFu}}},
        // A display list as a stage draws one, painted in memory: a turned circle filled and
        // stroked, a turned sprite stretched, and a half-transparent stroke of a turned
        // rectangle, whose corners (where the stroke's strip overlaps itself) are blended once
        // as on the stencil, not twice.
        {"turned shapes and sprites, a translucent stroke blended once a pixel",
         "var sprite = new Image(), pattern = document.createElement('canvas');"
         " pattern.width = 32; pattern.height = 32;\n"
         "var pctx = pattern.getContext('2d'); pctx.fillStyle = '#00ff00'; pctx.fillRect(0, 0, 32, 32);\n"
         "sprite.src = pattern.toDataURL();\n"
         "function step(frame) { ctx.fillStyle = '#000000'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.save(); ctx.translate(200, 200); ctx.rotate(0.5); ctx.beginPath(); ctx.arc(0, 0, 60, 0, Math.PI * 2);"
         " ctx.fillStyle = '#ff0000'; ctx.fill(); ctx.lineWidth = 8; ctx.strokeStyle = '#ffffff'; ctx.stroke();"
         " ctx.restore();"
         " if (sprite.complete) { ctx.save(); ctx.translate(500, 300); ctx.rotate(0.7);"
         " ctx.drawImage(sprite, -32, -32, 64, 64); ctx.restore(); }"
         " ctx.save(); ctx.translate(375, 800); ctx.rotate(0.3); ctx.lineWidth = 40;"
         " ctx.strokeStyle = 'rgba(255, 255, 255, 0.5)'; ctx.beginPath(); ctx.rect(-150, -100, 300, 200);"
         " ctx.stroke(); ctx.restore(); }",
         false,
         {{200, 200, 0xFF0000FFu},
          {252, 228, 0xFFFFFFFFu, 1},
          {200, 290, 0x000000FFu},
          {500, 300, 0x00FF00FFu},
          {261, 660, 0x808080FFu, 2},
          {404, 704, 0x808080FFu, 2},
          {375, 800, 0x000000FFu}}},
        // A square moving over a screen wiped with one colour, which changes for one frame,
        // and pixels put in a corner once: each frame shows only its square on the wiping
        // colour, though only the places that changed are painted and shown anew.
        {"a small square moving over a screen wiped each frame",
         "var blue = ctx.createImageData(30, 30);\n"
         "for (var i = 0; i < blue.data.length; i += 4) { blue.data[i + 2] = 255; blue.data[i + 3] = 255; }\n"
         "function step(frame) {\n"
         "  ctx.fillStyle = frame === 30 ? '#405060' : '#203040'; ctx.fillRect(0, 0, 750, 1334);\n"
         "  ctx.fillStyle = '#ffff00'; ctx.fillRect(100 + frame * 7, 200 + frame * 3, 40, 40);\n"
         "  if (frame === 40) ctx.putImageData(blue, 700, 10);\n"
         "}",
         false,
         // 60 frames, the last (59) with its square at (513, 377).
         {{530, 395, 0xFFFF00FFu},
          {508, 380, 0x203040FFu},
          {520, 375, 0x203040FFu},
          {110, 210, 0x203040FFu},
          {310, 300, 0x203040FFu},
          {710, 20, 0x203040FFu},
          {740, 1320, 0x203040FFu}}},
        // A full-screen fill that lets what is under it through is no clear.
        {"a full-screen fill half transparent over the last",
         "function step(frame) { ctx.fillStyle = '#ff0000'; ctx.fillRect(0, 0, 750, 1334);"
         " ctx.fillStyle = 'rgba(0, 0, 255, 0.5)'; ctx.fillRect(0, 0, 750, 1334); }",
         false,
         {{10, 10, 0x7F0080FFu, 1}, {700, 1300, 0x7F0080FFu, 1}}},
    };
    int index = 0;
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = "/screen" + std::to_string(index) + ".html";
        servePage(path, screenPageWith(c.script));
        std::string shot = m_dir + "/screen" + std::to_string(index) + ".png";
        ++index;
        ProgramRun run;
        if (c.endsStuck) {
            run = ostrel::test::expectOneTermEndsTheStuckPage(OSTREL_PLAYER_PATH, m_dir + "/home",
                                                              "--screenshot " + shellQuoted(shot) + " "
                                                                  + shellQuoted(m_server.url(path)),
                                                              shot, kPageRunLimit);
        } else {
            run = ostrel::test::runProgram(OSTREL_PLAYER_PATH, m_dir + "/home",
                                           "--frames " + std::to_string(kScreenFrames) + " --screenshot "
                                               + shellQuoted(shot) + " " + shellQuoted(m_server.url(path)));
            ASSERT_EQ(run.status, 0) << run.output;
        }
        auto image = ostrel::platform::ScreenImage::readPng(shot);
        ASSERT_TRUE(image) << run.output;
        ASSERT_EQ(image->width(), 750);
        ASSERT_EQ(image->height(), 1334);
        for (const ScreenPixel& p : c.pixels) {
            std::uint32_t shown = image->pixel(p.x, p.y);
            EXPECT_TRUE(channelsNear(shown, p.colour, p.tolerance))
                << p.x << "," << p.y << ": 0x" << std::hex << shown << ", expected 0x" << p.colour;
        }
    }
}

} // namespace
