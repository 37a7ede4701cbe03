// Canvas 2D and WebGL results a page reads back in ostrel-player, each where a browser's
// differs from what a reading of the calls alone would give: the state restore() gives back,
// images under a fill style, an off-screen WebGL canvas read back, a size set to the same
// value, the copy operation and a source rectangle past the image. Each page runs with GL
// calls made directly and batched, reports one line per fact and the test compares the lines
// with a browser's.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;

// Helpers every page has: facts as lines, pixels as "r,g,b,a", and an opaque test image.
constexpr char kPageHead[] = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><script>
var facts = [];
function fact(name, value) { facts.push(name + ' ' + value); }
function send() {
  var request = new XMLHttpRequest(); request.open('POST', '/report'); request.send(facts.join('\n'));
}
function px(ctx, x, y) { return Array.prototype.join.call(ctx.getImageData(x, y, 1, 1).data, ','); }
// An 8 x 8 picture, left half red and right half green, as an Image: the source of drawImage.
function testImage(done) {
  var source = document.createElement('canvas');
  source.width = 8; source.height = 8;
  var s = source.getContext('2d');
  s.fillStyle = '#ff0000'; s.fillRect(0, 0, 4, 8);
  s.fillStyle = '#00ff00'; s.fillRect(4, 0, 4, 8);
  var image = new Image();
  image.onload = function () { done(image, source); };
  image.src = source.toDataURL();
}
var screen = document.createElement('canvas');
screen.width = 64; screen.height = 64;
document.body.appendChild(screen);
var ctx = screen.getContext('2d');
)";

class CanvasResultsPageTest : public PlayerFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The page's facts, run as a game runs, batched or not by the parameter.
    std::string play(const std::string& script)
    {
        servePage("/index.html", std::string(kPageHead) + script + "\n</script></body></html>\n");
        ProgramRun run = ostrel::test::runProgramUntil(
            OSTREL_PLAYER_PATH, m_dir + "/home",
            std::string(GetParam() ? "--option nativeGLBatch=true " : "") + shellQuoted(m_server.url("/index.html")),
            [this] { return report().has_value(); }, kPageRunLimit);
        EXPECT_FALSE(run.timedOut) << "the page reported nothing\n" << run.output;
        m_output = run.output;
        return report().value_or("");
    }
    std::string m_output;
};

// Every state property reads what the context holds after restore() as after a set, and the
// painter draws with it, whether the save came in this frame or an earlier one. A game that
// writes `globalAlpha *= a` between save() and restore() each frame keeps drawing at 1.
TEST_P(CanvasResultsPageTest, RestoreGivesBackEveryStateProperty)
{
    std::string facts = play(R"(
var values = {
  globalAlpha: [0.75, 0.25], fillStyle: ['#0000ff', '#ff0000'], strokeStyle: ['#00ff00', '#ff00ff'],
  lineWidth: [3, 7], lineCap: ['round', 'square'], font: ['12px sans-serif', 'bold 20px serif'],
  textAlign: ['center', 'right'], textBaseline: ['top', 'bottom'], globalCompositeOperation: ['lighter', 'xor']
};
var names = Object.keys(values), wrong = [];
names.forEach(function (name) {
  ctx[name] = values[name][0];
  ctx.save();
  ctx[name] = values[name][1];
  if (ctx[name] !== values[name][1]) wrong.push(name + ' set ' + ctx[name]);
  ctx.restore();
  if (ctx[name] !== values[name][0]) wrong.push(name + ' ' + ctx[name]);
});
// All at once, two saves deep; a restore too many keeps what is there.
ctx.save();
names.forEach(function (name) { ctx[name] = values[name][1]; });
ctx.save();
names.forEach(function (name) { ctx[name] = values[name][0]; });
ctx.restore(); ctx.restore(); ctx.restore();
names.forEach(function (name) { if (ctx[name] !== values[name][0]) wrong.push('nested ' + name + ' ' + ctx[name]); });
fact('getters', wrong.length ? wrong.join('; ') : 'all given back');
ctx.globalCompositeOperation = 'source-over';
ctx.globalAlpha = 1;
ctx.textAlign = 'left';
ctx.textBaseline = 'alphabetic';
ctx.font = '20px sans-serif';
// Within one frame.
ctx.fillStyle = '#0000ff';
ctx.save(); ctx.globalAlpha = 0.5; ctx.fillStyle = '#ff0000'; ctx.restore();
ctx.fillRect(0, 0, 8, 8);
fact('drawn.sameFrame', px(ctx, 4, 4));
// Text settings are the native context's own: the text starts at x, not before it.
ctx.save(); ctx.textAlign = 'right'; ctx.restore();
ctx.fillStyle = '#ffffff';
ctx.fillText('WW', 32, 60);
var before = 0, after = 0, row = ctx.getImageData(0, 40, 64, 24).data;
for (var k = 3; k < row.length; k += 4) { if (row[k]) { if ((k >> 2) % 64 < 32) before++; else after++; } }
fact('text.leftAligned', before === 0 && after > 0);
var frames = 0;
function tick() {
  // Saved in one frame, restored in the next.
  if (frames === 0) { ctx.save(); ctx.globalAlpha = 0.5; ctx.fillStyle = '#ff0000'; }
  if (frames === 1) ctx.restore();
  // What a stage redrawn every tick does.
  ctx.save(); ctx.globalAlpha *= 0.5; ctx.restore();
  if (++frames < 6) { requestAnimationFrame(tick); return; }
  fact('globalAlpha.afterTicks', ctx.globalAlpha);
  ctx.fillStyle = '#00ff00';
  ctx.fillRect(8, 0, 8, 8);
  fact('drawn.afterTicks', px(ctx, 12, 4));
  fact('fillStyle.afterTicks', ctx.fillStyle);
  send();
}
requestAnimationFrame(tick);
)");
    EXPECT_EQ(facts,
              "getters all given back\n"
              "drawn.sameFrame 0,0,255,255\n"
              "text.leftAligned true\n"
              "globalAlpha.afterTicks 1\n"
              "drawn.afterTicks 0,255,0,255\n"
              "fillStyle.afterTicks #00ff00")
        << m_output;
}

// An image's paint carries only the global alpha: a translucent or transparent fill set
// before leaves it as it is, drawn one to one (painted in memory) or scaled (by GL), from an
// image or from another canvas.
TEST_P(CanvasResultsPageTest, ImagesIgnoreTheFillStyle)
{
    std::string facts = play(R"(
testImage(function (image, source) {
  var big = document.createElement('canvas');
  big.width = 64; big.height = 64;
  var b = big.getContext('2d');
  b.drawImage(image, 0, 0, 64, 64);
  var bigImage = new Image();
  bigImage.onload = function () {
    ctx.fillStyle = 'rgba(255, 200, 0, 0.4)';
    ctx.drawImage(bigImage, 0, 0);
    fact('oneToOne', px(ctx, 8, 8));
    ctx.clearRect(0, 0, 64, 64);
    ctx.drawImage(image, 0, 0, 8, 8, 0, 0, 48, 48);
    fact('scaled', px(ctx, 8, 8));
    ctx.fillStyle = 'rgba(0, 0, 0, 0)';
    ctx.clearRect(0, 0, 64, 64);
    ctx.drawImage(bigImage, 0, 0);
    fact('transparentFill', px(ctx, 8, 8));
    ctx.clearRect(0, 0, 64, 64);
    ctx.drawImage(source, 0, 0, 16, 16);
    fact('canvasSource', px(ctx, 2, 2));
    ctx.clearRect(0, 0, 64, 64);
    ctx.fillStyle = '#ffffff';
    ctx.globalAlpha = 0.5;
    ctx.drawImage(image, 0, 0, 16, 16);
    var half = ctx.getImageData(2, 2, 1, 1).data;
    fact('globalAlpha', half[0] === 255 && half[1] === 0 && Math.abs(half[3] - 128) <= 1);
    send();
  };
  bigImage.src = big.toDataURL();
});
)");
    EXPECT_EQ(facts,
              "oneToOne 255,0,0,255\n"
              "scaled 255,0,0,255\n"
              "transparentFill 255,0,0,255\n"
              "canvasSource 255,0,0,255\n"
              "globalAlpha true")
        << m_output;
}

// An off-screen WebGL canvas, green in its top half and red below, gives its top row first to
// toDataURL, to drawImage into a 2D canvas and to texImage2D, as every canvas does.
TEST_P(CanvasResultsPageTest, AnOffScreenWebGLCanvasReadsBackTopRowFirst)
{
    std::string facts = play(R"(
var glCanvas = document.createElement('canvas');
glCanvas.width = 8; glCanvas.height = 8;
var gl = glCanvas.getContext('webgl', { preserveDrawingBuffer: true });
gl.clearColor(1, 0, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.enable(gl.SCISSOR_TEST);
gl.scissor(0, 4, 8, 4);
gl.clearColor(0, 1, 0, 1);
gl.clear(gl.COLOR_BUFFER_BIT);
gl.disable(gl.SCISSOR_TEST);
// A framebuffer of script's own bound: the reads still take the canvas.
gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
ctx.drawImage(glCanvas, 0, 0);
fact('drawImage', px(ctx, 1, 1) + ' ' + px(ctx, 1, 6));
var other = document.createElement('canvas');
other.width = 8; other.height = 8;
var gl2 = other.getContext('webgl');
var texture = gl2.createTexture();
gl2.bindTexture(gl2.TEXTURE_2D, texture);
gl2.texImage2D(gl2.TEXTURE_2D, 0, gl2.RGBA, gl2.RGBA, gl2.UNSIGNED_BYTE, glCanvas);
gl2.bindFramebuffer(gl2.FRAMEBUFFER, gl2.createFramebuffer());
gl2.framebufferTexture2D(gl2.FRAMEBUFFER, gl2.COLOR_ATTACHMENT0, gl2.TEXTURE_2D, texture, 0);
// Texture row 0 is the source's top row.
var first = new Uint8Array(4), last = new Uint8Array(4);
gl2.readPixels(1, 0, 1, 1, gl2.RGBA, gl2.UNSIGNED_BYTE, first);
gl2.readPixels(1, 7, 1, 1, gl2.RGBA, gl2.UNSIGNED_BYTE, last);
fact('texImage2D', Array.prototype.join.call(first, ',') + ' ' + Array.prototype.join.call(last, ','));
var picture = new Image();
picture.onload = function () {
  ctx.clearRect(0, 0, 64, 64);
  ctx.drawImage(picture, 0, 0);
  fact('toDataURL', px(ctx, 1, 1) + ' ' + px(ctx, 1, 6));
  send();
};
picture.src = glCanvas.toDataURL();
)");
    EXPECT_EQ(facts,
              "drawImage 0,255,0,255 255,0,0,255\n"
              "texImage2D 0,255,0,255 255,0,0,255\n"
              "toDataURL 0,255,0,255 255,0,0,255")
        << m_output;
}

// Setting the width, even to the one it has, clears the pixels (what was drawn before in the
// same frame too) and puts the state back to its defaults.
TEST_P(CanvasResultsPageTest, SettingTheSizeToItselfClearsTheCanvasAndItsState)
{
    std::string facts = play(R"(
ctx.fillStyle = '#ff0000';
ctx.fillRect(0, 0, 64, 64);
fact('before', px(ctx, 4, 4));
ctx.fillRect(0, 0, 64, 64);
ctx.translate(20, 20);
ctx.globalAlpha = 0.5;
ctx.save();
screen.width = screen.width;
fact('pixels', px(ctx, 4, 4));
fact('state', [ctx.globalAlpha, ctx.fillStyle].join());
ctx.fillStyle = '#0000ff';
ctx.fillRect(0, 0, 4, 4);
fact('drawnAfter', px(ctx, 2, 2));
ctx.restore();
fact('restoreAfterReset', ctx.fillStyle);
screen.height = 64;
fact('height', px(ctx, 2, 2));
requestAnimationFrame(function () {
  fact('nextFrame', px(ctx, 2, 2));
  send();
});
)");
    EXPECT_EQ(facts,
              "before 255,0,0,255\n"
              "pixels 0,0,0,0\n"
              "state 1,#fff\n"
              "drawnAfter 0,0,255,255\n"
              "restoreAfterReset #0000ff\n"
              "height 0,0,0,0\n"
              "nextFrame 0,0,0,0")
        << m_output;
}

// Under copy nothing of the old picture is left outside what is drawn, for a fill, an image and
// a shape wholly off the canvas; a source rectangle past the image is cut to it, and the
// destination with it, so the image's edge is not stretched over the rest.
TEST_P(CanvasResultsPageTest, CopyClearsOutsideTheShapeAndSourceRectanglesAreCutToTheImage)
{
    std::string facts = play(R"(
testImage(function (image) {
  ctx.fillStyle = '#0000ff';
  ctx.fillRect(0, 0, 64, 64);
  ctx.globalCompositeOperation = 'copy';
  ctx.fillStyle = '#ff0000';
  ctx.fillRect(0, 0, 10, 10);
  fact('copy.fill', px(ctx, 5, 5) + ' ' + px(ctx, 30, 30));
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillStyle = '#0000ff';
  ctx.fillRect(0, 0, 64, 64);
  ctx.globalCompositeOperation = 'copy';
  ctx.drawImage(image, 20, 20);
  fact('copy.image', px(ctx, 21, 21) + ' ' + px(ctx, 5, 5));
  ctx.globalCompositeOperation = 'source-over';
  ctx.fillRect(0, 0, 64, 64);
  ctx.globalCompositeOperation = 'copy';
  ctx.fillRect(100, 100, 10, 10);
  fact('copy.offCanvas', px(ctx, 5, 5));
  ctx.globalCompositeOperation = 'source-over';
  ctx.clearRect(0, 0, 64, 64);
  // Source columns 4 to 12 of an 8-wide image: only 4 to 8 exist, drawn 8 wide at 0.
  ctx.drawImage(image, 4, 0, 8, 8, 0, 0, 16, 16);
  fact('sourcePastTheRight', px(ctx, 4, 4) + ' ' + px(ctx, 12, 4));
  ctx.clearRect(0, 0, 64, 64);
  // Source columns -4 to 4: the red half lands from x = 8 on.
  ctx.drawImage(image, -4, 0, 8, 8, 0, 0, 16, 16);
  fact('sourcePastTheLeft', px(ctx, 4, 4) + ' ' + px(ctx, 12, 4));
  send();
});
)");
    EXPECT_EQ(facts,
              "copy.fill 255,0,0,255 0,0,0,0\n"
              "copy.image 255,0,0,255 0,0,0,0\n"
              "copy.offCanvas 0,0,0,0\n"
              "sourcePastTheRight 0,255,0,255 0,0,0,0\n"
              "sourcePastTheLeft 0,0,0,0 255,0,0,255")
        << m_output;
}

INSTANTIATE_TEST_SUITE_P(Player, CanvasResultsPageTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Batched" : "Direct");
                         });

} // namespace
