// What keeps a dropped canvas or image alive, played in ostrel-player on pages as games write
// them: a page that makes and drops far more canvases than a small graphics budget holds at
// once must find getContext answering to the end, whatever the screen canvas shows and wherever
// the dropped canvas stood in the tree; canvases script can still reach through the document
// or a container it keeps keep their pixels; and images a batched page draws and uploads in
// their load event and then drops still come out.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

class CanvasReachPageTest : public PlayerFixture { };

// The screen canvas has a 2D context with one still picture on it, so no frame after the first
// hands the screen anything new; meanwhile the page makes a 256 x 256 WebGL canvas a frame,
// clears it and drops it. Under a budget of 32 MiB at most about sixty such canvases fit at
// once. A context over the budget keeps a drawing buffer smaller than its canvas. A sanitized
// player makes 400, still over six budgets' worth.
TEST_F(CanvasReachPageTest, WebGLCanvasesDroppedBesideAStill2DScreenAreFreed)
{
    const std::string made = kSanitized ? "400" : "2000";
    servePage("/still.html",
              std::string("<!DOCTYPE html><html><body><canvas id=\"stage\"></canvas><script>\n") + kReportScript
                  + "var MADE = " + made + ";\n" + R"(
var stage = document.getElementById('stage'); stage.width = 64; stage.height = 64;
var screenContext = stage.getContext('2d');
screenContext.fillStyle = '#808080'; screenContext.fillRect(0, 0, 64, 64);
var made = 0, fails = 0;
function frame() {
  var c = document.createElement('canvas'); c.width = 256; c.height = 256;
  var gl = c.getContext('webgl');
  if (!gl || gl.drawingBufferWidth !== 256) ++fails;
  else { gl.clearColor(0, 1, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT); }
  if (++made < MADE) return requestAnimationFrame(frame);
  report('made ' + made + ' fails ' + fails);
}
requestAnimationFrame(frame);
</script></body></html>
)");
    ProgramRun run = playPage("/still.html", "--option graphics.memoryBudgetMB=32");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "made " + made + " fails 0") << run.output;
}

// Each frame makes one 256 x 256 2D canvas in each of four places and drops it: inside a div
// appended to the page and removed again, inside a div never attached, two divs deep inside
// a div appended and removed, and on the page itself, removed again. Besides, canvases that
// script still reaches through the tree keep their pixels after the collector ran: one in a
// container on the page, one in a detached container the page keeps, and one the page found
// on the page (its context long collected) and removed, keeping the element alone.
TEST_F(CanvasReachPageTest, CanvasesInDroppedContainersAreFreedAndReachableOnesKeepTheirPixels)
{
    servePage("/containers.html", playingPage(R"(
var ROUNDS = 400, round = 0, fails = 0;
function pixel(context) {
  return Array.prototype.join.call(context.getImageData(0, 0, 1, 1).data, ',');
}
function filledCanvas(color) {
  var c = document.createElement('canvas'); c.width = 16; c.height = 16;
  var x = c.getContext('2d'); x.fillStyle = color; x.fillRect(0, 0, 16, 16);
  return c;
}
// Reached through the document only, inside a container.
(function () {
  var d = document.createElement('div'); document.body.appendChild(d);
  var c = filledCanvas('#00ff00'); c.setAttribute('id', 'onPage'); d.appendChild(c);
})();
// Reached only through a detached container the page keeps.
var keptContainer = (function () {
  var d = document.createElement('div'); d.appendChild(filledCanvas('#ff0000')); return d;
})();
// On the page, found again and removed later, once its context's script object is gone.
(function () {
  var c = filledCanvas('#0000ff'); c.setAttribute('id', 'removedLater'); document.body.appendChild(c);
})();
var removedLater = null;

function churnCanvas(place) {
  var c = document.createElement('canvas'); c.width = 256; c.height = 256;
  place(c);
  var x = c.getContext('2d');
  if (!x) { ++fails; return; }
  x.fillStyle = '#123456'; x.fillRect(0, 0, 256, 256);
  x.getImageData(0, 0, 1, 1);
}
var PLACES = [
  function (c) { var d = document.createElement('div'); document.body.appendChild(d); d.appendChild(c);
    document.body.removeChild(d); },
  function (c) { document.createElement('div').appendChild(c); },
  function (c) { var outer = document.createElement('div'), inner = document.createElement('div');
    outer.appendChild(inner); inner.appendChild(c); document.body.appendChild(outer);
    document.body.removeChild(outer); },
  function (c) { document.body.appendChild(c); document.body.removeChild(c); }
];
function churn() {
  PLACES.forEach(churnCanvas);
  ++round;
  if (round === 30) {
    // Collected since: the script objects of this canvas and of its context.
    removedLater = document.getElementById('removedLater');
    document.body.removeChild(removedLater);
  }
  if (round < ROUNDS) return requestAnimationFrame(churn);
  var settle = 8;
  (function after() {
    ostrel_native.gc();
    if (--settle > 0) return requestAnimationFrame(after);
    var lines = ['made ' + 4 * ROUNDS + ' fails ' + fails];
    lines.push('on page ' + pixel(document.getElementById('onPage').getContext('2d')));
    document.body.appendChild(keptContainer);
    lines.push('kept container ' + pixel(keptContainer.childNodes[0].getContext('2d')));
    lines.push('removed later ' + pixel(removedLater.getContext('2d')));
    var big = document.createElement('canvas'); big.width = 2048; big.height = 2048;
    lines.push('big ' + (big.getContext('2d') !== null));
    report(lines.join('\n'));
  })();
}
requestAnimationFrame(churn);
)"));
    ProgramRun run = playPage("/containers.html", "--option graphics.memoryBudgetMB=32");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""),
              "made 1600 fails 0\n"
              "on page 0,255,0,255\n"
              "kept container 255,0,0,255\n"
              "removed later 0,0,255,255\n"
              "big true")
        << run.output;
}

// 24 pictures of 1024 x 1024, each of its own colour: a batched page draws each into a small
// canvas of its own and uploads it as a texture in its load event, then drops it. Load events
// run between frames; the queued draw and upload run at the next frame's flush, after the
// collector may have taken the picture: with a budget this size the player collects every few
// pictures' growth. In the second run each load event also collects once it has dropped its
// picture (taking those dropped before it between the same two frames) and again in the next
// animation frame, both after the drop and before the flush.
TEST_F(CanvasReachPageTest, BatchedDrawsAndUploadsOfImagesDroppedAfterLoadAllComeOut)
{
    constexpr int kImages = 24;
    constexpr int kSize = 1024;
    for (int i = 0; i < kImages; ++i) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kSize) * kSize * 4);
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
            pixels[at] = static_cast<std::uint8_t>(10 * i);
            pixels[at + 1] = static_cast<std::uint8_t>(255 - 10 * i);
            pixels[at + 2] = 128;
            pixels[at + 3] = 255;
        }
        std::string path = m_dir + "/picture" + std::to_string(i) + ".png";
        ASSERT_TRUE(ostrel::platform::ScreenImage(kSize, kSize, std::move(pixels)).writePng(path));
        std::ifstream in(path, std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_server.server().Get("/picture" + std::to_string(i) + ".png",
                              [png](const httplib::Request&, httplib::Response& response) {
                                  response.set_content(png, "image/png");
                              });
    }
    servePage("/pictures.html", playingPage(R"(
var COLLECT = location.hash === '#collect';
var N = 24, loaded = 0, targets = [], textures = [];
var glCanvas = document.createElement('canvas'); glCanvas.width = 4; glCanvas.height = 4;
var gl = glCanvas.getContext('webgl');
var framebuffer = gl.createFramebuffer();
function expected(i) { return [10 * i, 255 - 10 * i, 128, 255].join(','); }
function load(i) {
  var target = document.createElement('canvas'); target.width = 4; target.height = 4;
  targets[i] = target.getContext('2d');
  textures[i] = gl.createTexture();
  var picture = new Image();
  picture.onload = function () {
    targets[i].drawImage(picture, 0, 0, 4, 4);
    gl.bindTexture(gl.TEXTURE_2D, textures[i]);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, picture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    picture.onload = null;
    picture = null;
    if (COLLECT) {
      ostrel_native.gc();
      requestAnimationFrame(function () { ostrel_native.gc(); });
    }
    if (++loaded === N) requestAnimationFrame(check);
  };
  picture.src = '/picture' + i + '.png';
}
for (var i = 0; i < N; ++i) load(i);
function check() {
  var drawn = 0, uploaded = 0, read = new Uint8Array(4);
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  for (var i = 0; i < N; ++i) {
    if (Array.prototype.join.call(targets[i].getImageData(1, 1, 1, 1).data, ',') === expected(i)) ++drawn;
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, textures[i], 0);
    gl.readPixels(1, 1, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, read);
    if (Array.prototype.join.call(read, ',') === expected(i)) ++uploaded;
  }
  report('drawn ' + drawn + ' uploaded ' + uploaded);
}
)"));
    for (const char* page : {"/pictures.html", "/pictures.html#collect"}) {
        SCOPED_TRACE(page);
        ProgramRun run = playPage(page, "--option nativeGLBatch=true --option graphics.memoryBudgetMB=200");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "drawn 24 uploaded 24") << run.output;
    }
}

} // namespace
