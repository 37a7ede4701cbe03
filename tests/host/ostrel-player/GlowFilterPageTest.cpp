// A page drawing through the native renderer in ostrel-player with one glow filter on six
// squares down the whole screen, as a game's buttons are: every square gets its halo, the
// ones near the top of a full-size screen as much as the ones near the bottom.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Reports "W H R" (the stage in points and its pixel ratio), then for each square from the
// top: its centre's green and the count of glow-red points in the band just left of it.
constexpr char kGlowPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var native = ostrel_native;
var W = window.innerWidth, H = window.innerHeight, R = window.devicePixelRatio || 1;
// The engine namespace the renderer's start asks for its clock and ticker.
window.ostrel = { getTimer: function () { return Date.now(); }, startTick: function () { } };
native.initNativeRender();
native.nrResize(W, H);
var D = native.NativeDisplayObject;
var stage = new D(13);
var glow = { type: 'glow', $uniforms: { dist: 0, angle: 0, color: [1, 0, 0, 1], alpha: 1, blurX: 8, blurY: 8,
    strength: 2, inner: 0, knockout: 1, hideObject: 0 } };
D.createFilter(glow);
D.setDataToFilter(glow);
D.setFilterPadding(glow.$id, 12, 12, 12, 12);
var SIDE = 40, LEFT = 100, tops = [];
// The renderer frees a node once script lets its object go, as it must: the page keeps its
// squares, as an engine's containers keep their children.
var squares = [];
for (var i = 0; i < 6; ++i) {
  var top = 20 + i * Math.floor((H - 80) / 5);
  tops.push(top);
  var square = new D(8);
  square.setBeginFill(0x00ff00, 1);
  square.setDrawRect(0, 0, SIDE, SIDE);
  square.setX(LEFT);
  square.setY(top);
  square.setFilters([glow]);
  stage.addChildAt(square.id, -1);
  squares.push(square);
}
var frames = 0;
function frame() {
  native.updateNativeRender();
  native.nrRender();
  if (++frames < 6) { requestAnimationFrame(frame); return; }
  var w = Math.round(W * R), h = Math.round(H * R);
  var px = new Uint8Array(w * h * 4);
  native.nrGetPixels(0, 0, w, h, px);
  // The screen's rows run bottom up.
  function at(x, y) { var k = ((h - 1 - Math.floor(y * R)) * w + Math.floor(x * R)) * 4; return [px[k], px[k + 1], px[k + 2]]; }
  var out = [W, H, R];
  tops.forEach(function (top) {
    var halo = 0;
    for (var y = top + 2; y < top + SIDE - 2; ++y)
      for (var x = LEFT - 6; x < LEFT - 1; ++x) {
        var c = at(x, y);
        if (c[0] > 40 && c[0] > c[1] + 20) halo++;
      }
    out.push(at(LEFT + SIDE / 2, top + SIDE / 2)[1] + ':' + halo);
  });
  var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(out.join(' '));
}
requestAnimationFrame(frame);
</script></body></html>
)";

class GlowFilterPageTest : public PlayerFixture { };

TEST_F(GlowFilterPageTest, EverySquareDownAFullScreenGetsItsHalo)
{
    servePage("/index.html", kGlowPage);
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home", "--option nativeRender=true " + shellQuoted(m_server.url("/index.html")),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    std::istringstream words(report().value_or(""));
    double width = 0, height = 0, ratio = 0;
    words >> width >> height >> ratio;
    // The fault showed only where the screen's pixel rows run high: a full-size phone screen.
    ASSERT_GE(height * ratio, 1334) << report().value_or("") << "\n" << run.output;
    std::vector<std::string> squares;
    for (std::string square; words >> square;)
        squares.push_back(square);
    ASSERT_EQ(squares.size(), 6u) << report().value_or("");
    for (std::size_t i = 0; i < squares.size(); ++i) {
        SCOPED_TRACE("square " + std::to_string(i) + " from the top: " + squares[i]);
        std::size_t colon = squares[i].find(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_GT(std::stoi(squares[i].substr(0, colon)), 200) << "the square itself";
        // The band beside a square holds 5 x 36 points; its halo covers most of them.
        EXPECT_GE(std::stoi(squares[i].substr(colon + 1)), 90) << "glow pixels beside it";
    }
}

} // namespace
