// Fills of more vertices than 16-bit indices reach, drawn by pages in ostrel-player as a game
// draws a grid, a minimap or all its bullets in one path: a Canvas 2D path of 6,000 small
// rectangles, one of 1,500 small circles, and a native-renderer Graphics of 6,000 rectangles in
// one fill. Every shape shows, the gaps stay empty, and the path still fills as one shape: a
// square wound twice, at the path's two ends, is painted once. And one subpath of tens of
// thousands of points (the line of a chart, a trail), filled, stroked and used as a clip, directly
// and batched, and drawn by a Graphics: it shows whole, each pixel painted once.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Reports one "name value" line per fact. The fill is half-transparent blue on white: a pixel
// painted once is (127 or 128, 127 or 128, 255), painted twice it would be (64, 64, 255).
constexpr char kCanvasPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var facts = [];
function fact(name, value) { facts.push(name + ' ' + value); }
function blueHalf(d, k) { return Math.abs(d[k] - 127.5) <= 3 && Math.abs(d[k + 1] - 127.5) <= 3 && d[k + 2] == 255; }
function white(d, k) { return d[k] == 255 && d[k + 1] == 255 && d[k + 2] == 255; }
function rgb(d, k) { return d[k] + ',' + d[k + 1] + ',' + d[k + 2]; }
var canvas = document.createElement('canvas');
canvas.width = 640; canvas.height = 480;
document.body.appendChild(canvas);
var ctx = canvas.getContext('2d');
ctx.fillStyle = '#ffffff';
ctx.fillRect(0, 0, 640, 480);
ctx.fillStyle = 'rgba(0, 0, 255, 0.5)';

// 6,000 rectangles of 4 x 4 every 6 pixels, between the two windings of one square.
function square(x, y) {
  ctx.moveTo(x, y); ctx.lineTo(x + 80, y); ctx.lineTo(x + 80, y + 80); ctx.lineTo(x, y + 80); ctx.closePath();
}
ctx.beginPath();
square(140, 390);
for (var row = 0; row < 60; ++row)
  for (var col = 0; col < 100; ++col)
    ctx.rect(10 + col * 6, 10 + row * 6, 4, 4);
square(140, 390);
ctx.fill();
var d = ctx.getImageData(0, 0, 640, 480).data;
function at(x, y) { return (y * 640 + x) * 4; }
var inside = 0, gaps = 0, firstBad = '';
for (var row = 0; row < 60; ++row)
  for (var col = 0; col < 100; ++col) {
    var x = 10 + col * 6, y = 10 + row * 6;
    if (blueHalf(d, at(x + 2, y + 2))) ++inside; else if (!firstBad) firstBad = 'shape ' + x + ',' + y + '=' + rgb(d, at(x + 2, y + 2));
    if (white(d, at(x + 5, y + 5))) ++gaps; else if (!firstBad) firstBad = 'gap ' + x + ',' + y + '=' + rgb(d, at(x + 5, y + 5));
  }
fact('rects', inside);
fact('rectGaps', gaps);
fact('twice', rgb(d, at(180, 430)));
fact('rectFirstBad', firstBad || 'none');

// 1,500 circles of radius 3 every 10 pixels.
ctx.fillStyle = '#ffffff';
ctx.fillRect(0, 0, 640, 480);
ctx.fillStyle = 'rgba(0, 0, 255, 0.5)';
ctx.beginPath();
for (var row = 0; row < 30; ++row)
  for (var col = 0; col < 50; ++col) {
    ctx.moveTo(18 + col * 10, 15 + row * 10);
    ctx.arc(15 + col * 10, 15 + row * 10, 3, 0, Math.PI * 2);
  }
ctx.fill();
d = ctx.getImageData(0, 0, 640, 480).data;
inside = 0; gaps = 0; firstBad = '';
for (var row = 0; row < 30; ++row)
  for (var col = 0; col < 50; ++col) {
    var x = 15 + col * 10, y = 15 + row * 10;
    if (blueHalf(d, at(x, y))) ++inside; else if (!firstBad) firstBad = 'shape ' + x + ',' + y + '=' + rgb(d, at(x, y));
    if (white(d, at(x + 5, y + 5))) ++gaps; else if (!firstBad) firstBad = 'gap ' + x + ',' + y + '=' + rgb(d, at(x + 5, y + 5));
  }
fact('circles', inside);
fact('circleGaps', gaps);
fact('circleFirstBad', firstBad || 'none');
var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(facts.join('\n'));
</script></body></html>
)";

// One subpath of N points, the jagged line of a chart (every other point up, every other down)
// across the canvas: stroked 6 wide (4 pixels up and down: a band of bevelled joins); closed
// down to an axis and filled, and the same outline as a clip for a fill of the canvas (a pixel
// up and down). In half-transparent blue on white: each pixel well inside must be
// painted once, each well outside left white. Reports "name bad-pixels first-bad" per case.
constexpr char kLongSubpathPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var facts = [];
var W = 640, H = 200;
var canvas = document.createElement('canvas');
canvas.width = W; canvas.height = H;
document.body.appendChild(canvas);
var ctx = canvas.getContext('2d');
function chart(n, y, jag) {
  for (var i = 0; i < n; ++i) {
    var x = 20 + 600 * i / (n - 1), v = y + (i % 2 ? jag : -jag);
    if (i) ctx.lineTo(x, v); else ctx.moveTo(x, v);
  }
}
function area(n) { ctx.beginPath(); chart(n, 60, 1); ctx.lineTo(620, 140); ctx.lineTo(20, 140); ctx.closePath(); }
// Rows [in0, in1) must be painted once, the rows in `out` left white, over x 25 to 614.
function check(name, in0, in1, out) {
  var d = ctx.getImageData(0, 0, W, H).data, bad = 0, first = 'none';
  function look(y, inside) {
    for (var x = 25; x < 615; ++x) {
      var k = (y * W + x) * 4, ok = inside
        ? Math.abs(d[k] - 127.5) <= 3 && Math.abs(d[k + 1] - 127.5) <= 3 && d[k + 2] == 255
        : d[k] == 255 && d[k + 1] == 255 && d[k + 2] == 255;
      if (!ok && !bad++) first = x + ',' + y + '=' + d[k] + ',' + d[k + 1] + ',' + d[k + 2];
    }
  }
  for (var y = in0; y < in1; ++y) look(y, true);
  out.forEach(function (y) { look(y, false); });
  facts.push(name + ' ' + bad + ' ' + first);
}
function clear() { ctx.fillStyle = '#ffffff'; ctx.fillRect(0, 0, W, H); }
var blue = 'rgba(0, 0, 255, 0.5)';
[30000, 70000].forEach(function (n) {
  clear();
  ctx.strokeStyle = blue; ctx.lineWidth = 6;
  ctx.beginPath(); chart(n, 60, 4); ctx.stroke();
  check('stroke' + n, 58, 62, [48, 50, 70, 72]);

  clear();
  ctx.fillStyle = blue; area(n); ctx.fill();
  check('fill' + n, 64, 136, [50, 55, 145, 150]);

  clear();
  ctx.save(); area(n); ctx.clip();
  ctx.fillStyle = blue; ctx.fillRect(0, 0, W, H);
  ctx.restore();
  check('clip' + n, 64, 136, [50, 55, 145, 150]);
});
var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(facts.join('\n'));
</script></body></html>
)";

// A Graphics of 6,000 green rectangles of 2 x 2 every 4 points in one beginFill, on the native
// renderer's stage; reports how many show and how many gaps stay black.
constexpr char kGraphicsPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var native = ostrel_native;
var W = window.innerWidth, H = window.innerHeight, R = window.devicePixelRatio || 1;
window.ostrel = { getTimer: function () { return Date.now(); }, startTick: function () { } };
native.initNativeRender();
native.nrResize(W, H);
var D = native.NativeDisplayObject;
var stage = new D(13);
var grid = new D(8);
grid.setBeginFill(0x00ff00, 1);
for (var row = 0; row < 80; ++row)
  for (var col = 0; col < 75; ++col)
    grid.setDrawRect(col * 4, row * 4, 2, 2);
grid.setEndFill();
grid.setX(10);
grid.setY(10);
stage.addChildAt(grid.id, -1);
var frames = 0;
function frame() {
  native.updateNativeRender();
  native.nrRender();
  if (++frames < 3) { requestAnimationFrame(frame); return; }
  var w = Math.round(W * R), h = Math.round(H * R);
  var px = new Uint8Array(w * h * 4);
  native.nrGetPixels(0, 0, w, h, px);
  // The screen's rows run bottom up.
  function at(x, y) { var k = ((h - 1 - Math.floor(y * R)) * w + Math.floor(x * R)) * 4; return [px[k], px[k + 1], px[k + 2]]; }
  var inside = 0, gaps = 0;
  for (var row = 0; row < 80; ++row)
    for (var col = 0; col < 75; ++col) {
      var x = 10 + col * 4, y = 10 + row * 4;
      var c = at(x + 1, y + 1);
      if (c[0] < 10 && c[1] > 245 && c[2] < 10) ++inside;
      c = at(x + 3, y + 3);
      if (c[1] < 10) ++gaps;
    }
  var request = new XMLHttpRequest(); request.open('POST', '/report');
  request.send('graphicsRects ' + inside + '\ngraphicsGaps ' + gaps + '\nsize ' + W + 'x' + H);
}
requestAnimationFrame(frame);
</script></body></html>
)";

// The same on the native renderer's stage: a Graphics whose line style draws a jagged chart
// line of 30,000 points, 6 wide in half-transparent blue, and one that fills such a chart down to
// its axis. On the black stage a pixel painted once is (0, 0, 127 or 128). Reports "name
// bad-points first-bad" per node.
constexpr char kLongGraphicsPage[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var native = ostrel_native;
var W = window.innerWidth, H = window.innerHeight, R = window.devicePixelRatio || 1;
window.ostrel = { getTimer: function () { return Date.now(); }, startTick: function () { } };
native.initNativeRender();
native.nrResize(W, H);
var D = native.NativeDisplayObject;
var stage = new D(13);
function chart(node, n, y, jag) {
  for (var i = 0; i < n; ++i) {
    var x = 10 + 300 * i / (n - 1), v = y + (i % 2 ? jag : -jag);
    if (i) node.setLineTo(x, v); else node.setMoveTo(x, v);
  }
}
var line = new D(8);
line.setLineStyle(6, 0x0000ff, 0.5);
chart(line, 30000, 40, 4);
stage.addChildAt(line.id, -1);
var area = new D(8);
area.setBeginFill(0x0000ff, 0.5);
chart(area, 30000, 100, 1);
area.setLineTo(310, 160);
area.setLineTo(10, 160);
area.setEndFill();
stage.addChildAt(area.id, -1);
var frames = 0, facts = [];
function frame() {
  native.updateNativeRender();
  native.nrRender();
  if (++frames < 3) { requestAnimationFrame(frame); return; }
  var w = Math.round(W * R), h = Math.round(H * R);
  var px = new Uint8Array(w * h * 4);
  native.nrGetPixels(0, 0, w, h, px);
  // The screen's rows run bottom up.
  function at(x, y) { var k = ((h - 1 - Math.floor(y * R)) * w + Math.floor(x * R)) * 4; return [px[k], px[k + 1], px[k + 2]]; }
  function check(name, in0, in1, out) {
    var bad = 0, first = 'none';
    function look(y, inside) {
      for (var x = 15; x < 305; ++x) {
        var c = at(x, y), ok = inside ? c[0] < 8 && c[1] < 8 && Math.abs(c[2] - 127.5) <= 4 : c[2] < 8;
        if (!ok && !bad++) first = x + ',' + y + '=' + c.join(',');
      }
    }
    for (var y = in0; y < in1; ++y) look(y, true);
    out.forEach(function (y) { look(y, false); });
    facts.push(name + ' ' + bad + ' ' + first);
  }
  check('graphicsLine', 38, 42, [28, 30, 50, 52]);
  check('graphicsArea', 104, 156, [90, 94, 165, 170]);
  var request = new XMLHttpRequest(); request.open('POST', '/report');
  request.send(facts.join('\n') + '\nsize ' + W + 'x' + H);
}
requestAnimationFrame(frame);
</script></body></html>
)";

class LargeFillPageTest : public PlayerFixture {
protected:
    // The page's facts by name, run as a game runs (on the native renderer when asked).
    std::map<std::string, std::string> play(const char* page, const std::string& options)
    {
        servePage("/index.html", page);
        forgetReport();
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home", options + " " + shellQuoted(m_server.url("/index.html")),
            [this] { return report().has_value(); }, kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << "the page reported nothing\n" << run.output;
        m_output = run.output;
        std::map<std::string, std::string> facts;
        std::istringstream lines(report().value_or(""));
        for (std::string line; std::getline(lines, line);) {
            std::size_t space = line.find(' ');
            if (space != std::string::npos)
                facts[line.substr(0, space)] = line.substr(space + 1);
        }
        return facts;
    }
    std::string m_output;
};

TEST_F(LargeFillPageTest, ACanvasPathOfThousandsOfShapesFillsAsOneShape)
{
    std::map<std::string, std::string> facts = play(kCanvasPage, "");
    SCOPED_TRACE(m_output);
    EXPECT_EQ(m_output.find("too large to draw"), std::string::npos);
    EXPECT_EQ(facts["rects"], "6000") << facts["rectFirstBad"];
    EXPECT_EQ(facts["rectGaps"], "6000") << facts["rectFirstBad"];
    // Wound twice, at the path's two ends: painted once, as a browser fills a path.
    std::string twice = facts["twice"];
    EXPECT_TRUE(twice == "127,127,255" || twice == "128,128,255") << twice;
    EXPECT_EQ(facts["circles"], "1500") << facts["circleFirstBad"];
    EXPECT_EQ(facts["circleGaps"], "1500") << facts["circleFirstBad"];
}

TEST_F(LargeFillPageTest, ANativeGraphicsOfThousandsOfRectanglesInOneFillShowsThemAll)
{
    std::map<std::string, std::string> facts = play(kGraphicsPage, "--option nativeRender=true");
    SCOPED_TRACE(m_output);
    EXPECT_EQ(m_output.find("too large to draw"), std::string::npos);
    EXPECT_EQ(facts["graphicsRects"], "6000") << facts["size"];
    EXPECT_EQ(facts["graphicsGaps"], "6000") << facts["size"];
}

// The line of a chart or a trail of 30,000 points (70,000 too), drawn as a game draws it,
// directly and batched.
TEST_F(LargeFillPageTest, OneSubpathOfTensOfThousandsOfPointsIsFilledStrokedAndClippedWhole)
{
    for (const char* options : {"", "--option nativeGLBatch=true"}) {
        SCOPED_TRACE(options);
        std::map<std::string, std::string> facts = play(kLongSubpathPage, options);
        SCOPED_TRACE(m_output);
        EXPECT_EQ(m_output.find("too large to draw"), std::string::npos);
        for (const char* name : {"stroke30000", "fill30000", "clip30000", "stroke70000", "fill70000", "clip70000"})
            EXPECT_EQ(facts[name], "0 none") << name;
    }
}

TEST_F(LargeFillPageTest, ANativeGraphicsOfOneLongSubpathIsStrokedAndFilledWhole)
{
    std::map<std::string, std::string> facts = play(kLongGraphicsPage, "--option nativeRender=true");
    SCOPED_TRACE(m_output);
    EXPECT_EQ(m_output.find("too large to draw"), std::string::npos);
    EXPECT_EQ(facts["graphicsLine"], "0 none") << facts["size"];
    EXPECT_EQ(facts["graphicsArea"], "0 none") << facts["size"];
}

} // namespace
