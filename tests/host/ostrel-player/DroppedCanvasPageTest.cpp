// Canvases and sounds a game makes and drops, played in ostrel-player: a page (or a mini-game
// through wx.createCanvas) makes far more canvases than the graphics budget could hold at once,
// 2D and WebGL, draws into each and lets it go; the collector must give their memory back, so
// getContext answers every time. Canvases still reached only through their context, through
// the document, or through a draw another canvas has queued keep their pixels and go on
// drawing after the collector ran. A sound dropped while it plays plays to its end, and then
// goes.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/host/ostrel-player/StoredZip.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ostrel::test::ProgramRun;
using ostrel::test::shellQuoted;
using ostrel::test::writeStoredZip;

// The churn and the checks; the host defines makeCanvas(), collect(), finish(text) and
// HAS_DOCUMENT.
// 300 canvases of 256 x 256, half of them WebGL, ten a frame: under a budget of 32 MiB some
// sixty fit at once, so kept canvases would leave most getContext calls answering null. The
// count, not the clock, bounds the page's work, so that a sanitized player on a busy machine
// still finishes well within the run's bound.
constexpr char kChurn[] = R"(
var MADE = 300, PER_FRAME = 10, made = 0, fails = 0;
function pixel(context) {
  return Array.prototype.join.call(context.getImageData(0, 0, 1, 1).data, ',');
}
function filled(color) {
  var c = makeCanvas(); c.width = 16; c.height = 16;
  var x = c.getContext('2d'); x.fillStyle = color; x.fillRect(0, 0, 16, 16);
  return x;
}
// Reached only from its context.
var kept2d = filled('#ff0000');
var keptGl = (function () { var c = makeCanvas(); c.width = 16; c.height = 16; return c.getContext('webgl'); })();
// Reached only from the document.
if (HAS_DOCUMENT) (function () {
  var x = filled('#00ff00'); x.canvas.setAttribute('id', 'kept'); document.body.appendChild(x.canvas);
})();
// Reached only from a draw the target canvas has queued and not yet rendered.
var target = filled('#000000');
target.drawImage(filled('#0000ff').canvas, 0, 0);

function churn() {
  for (var i = 0; i < PER_FRAME && made < MADE; ++i, ++made) {
    var c = makeCanvas(); c.width = 256; c.height = 256;
    if (made % 2) {
      var gl = c.getContext('webgl');
      if (!gl) { ++fails; continue; }
      gl.clearColor(0, 1, 1, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    } else {
      var x = c.getContext('2d');
      if (!x) { ++fails; continue; }
      x.fillStyle = '#123456'; x.fillRect(0, 0, 256, 256); x.fillText('label ' + made, 10, 20);
      // Read back, so the storage is really there.
      x.getImageData(0, 0, 1, 1);
    }
  }
  if (made < MADE) return requestAnimationFrame(churn);
  // Past the few frames a value handed to script stays protected, with a full collection in each.
  var settle = 8;
  (function after() {
    collect();
    if (--settle > 0) return requestAnimationFrame(after);
    var lines = ['made ' + made + ' fails ' + fails];
    lines.push('kept2d ' + pixel(kept2d) + ' same ' + (kept2d.canvas.getContext('2d') === kept2d));
    kept2d.fillStyle = '#ffff00'; kept2d.fillRect(0, 0, 1, 1);
    lines.push('drawn ' + pixel(kept2d));
    if (HAS_DOCUMENT) {
      var dom = document.getElementById('kept').getContext('2d');
      lines.push('dom ' + pixel(dom));
      dom.fillStyle = '#ff00ff'; dom.fillRect(0, 0, 1, 1);
      lines.push('drawn ' + pixel(dom));
    }
    lines.push('pending ' + pixel(target));
    keptGl.clearColor(1, 1, 0, 1); keptGl.clear(keptGl.COLOR_BUFFER_BIT);
    var read = new Uint8Array(4);
    keptGl.readPixels(0, 0, 1, 1, keptGl.RGBA, keptGl.UNSIGNED_BYTE, read);
    lines.push('gl ' + Array.prototype.join.call(read, ',') + ' same ' + (keptGl.canvas.getContext('webgl') === keptGl)
      + ' ' + keptGl.canvas.width);
    // What was dropped gave its memory back: a canvas of the budget's size fits again.
    var big = makeCanvas(); big.width = 2048; big.height = 2048;
    lines.push('big ' + (big.getContext('2d') !== null));
    finish(lines.join('\n'));
  })();
}
requestAnimationFrame(churn);
)";

constexpr char kExpectedWithDocument[] = "made 300 fails 0\n"
                                         "kept2d 255,0,0,255 same true\n"
                                         "drawn 255,255,0,255\n"
                                         "dom 0,255,0,255\n"
                                         "drawn 255,0,255,255\n"
                                         "pending 0,0,255,255\n"
                                         "gl 255,255,0,255 same true 16\n"
                                         "big true";

class DroppedCanvasPageTest : public PlayerFixture {
protected:
    // Serves at `path` a mono WAV of a tone lasting `seconds`.
    void serveTone(const std::string& path, double seconds)
    {
        std::string wav = m_dir + "/tone.wav";
        ASSERT_TRUE(ostrel::test::writeSineWav(wav, 22050, 1, static_cast<std::int64_t>(22050 * seconds)));
        std::string tone = fileBytes(wav);
        m_server.server().Get(path, [tone](const httplib::Request&, httplib::Response& response) {
            response.set_content(tone, "audio/wav");
        });
    }
};

TEST_F(DroppedCanvasPageTest, DroppedCanvasesAreCollectedAndKeptOnesDrawOn)
{
    servePage("/churn.html",
              playingPage(std::string("var HAS_DOCUMENT = true;\n"
                                      "function makeCanvas() { return document.createElement('canvas'); }\n"
                                      "function collect() { ostrel_native.gc(); }\n"
                                      "function finish(text) { report(text); }\n")
                          + kChurn));
    // Batched, the encoder queues the 2D and WebGL calls and the collector may run between
    // the queueing and the flush.
    for (const char* options : {"", "--option nativeGLBatch=true"}) {
        SCOPED_TRACE(options);
        ProgramRun run = playPage("/churn.html", std::string("--option graphics.memoryBudgetMB=32 ") + options);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), kExpectedWithDocument) << run.output;
    }
}

TEST_F(DroppedCanvasPageTest, MiniGameCanvasesFromCreateCanvasAreCollectedToo)
{
    std::string game = std::string("var ORIGIN = '") + m_server.url("")
        + "';\nvar HAS_DOCUMENT = false;\n"
          "var screen = wx.createCanvas(), screenContext = screen.getContext('2d');\n"
          "(function draw() { screenContext.fillRect(0, 0, 8, 8); requestAnimationFrame(draw); })();\n"
          "function makeCanvas() { return wx.createCanvas(); }\n"
          "function collect() { wx.triggerGC(); }\n"
          "function finish(text) { wx.request({ url: ORIGIN + '/report', method: 'POST', data: text }); }\n"
        + kChurn;
    std::string package = m_dir + "/game.zip";
    writeStoredZip(package, {{"game.json", "{\"deviceOrientation\": \"portrait\"}"}, {"game.js", game}});
    ProgramRun run = ostrel::test::runProgramUntil(
        OSTREL_PLAYER_PATH, m_dir + "/home",
        "--option runtime.mode=1 --option graphics.memoryBudgetMB=32 " + shellQuoted(package),
        [this] { return report().has_value(); }, kPageRunLimit);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""),
              "made 300 fails 0\n"
              "kept2d 255,0,0,255 same true\n"
              "drawn 255,255,0,255\n"
              "pending 0,0,255,255\n"
              "gl 255,255,0,255 same true 16\n"
              "big true")
        << run.output;
}

// A sound the page started and dropped at once plays to its end although the collector runs
// every frame, as in a browser; the ended event reaches the listener the page left on it.
TEST_F(DroppedCanvasPageTest, ADroppedSoundThatPlaysPlaysToItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(serveTone("/tone.wav", 0.25));
    servePage("/sound.html", playingPage(R"(
        (function () {
          var a = new Audio('/tone.wav');
          a.addEventListener('ended', function () { report('ended'); });
          a.play();
        })();
        (function collect() { ostrel_native.gc(); requestAnimationFrame(collect); })();)"));
    ProgramRun run = playPage("/sound.html", "");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "ended") << run.output;
}

// Shots and coins: a game plays a short sound a few times a frame with `new Audio(url).play()`
// and keeps nothing of it, so every play comes before the sound has loaded, and bursts find
// every sound source playing. Each sound ends, and then goes with the page's next collections
// while the game plays on (with no collection call): counted by the page through a WeakRef on
// each of the first 2,000 elements, which reads undefined once the collector took the element,
// and with it the native sound it held. The page reports once the first 2,000 have all ended and
// nearly all gone (a few may stay pinned by the collector's conservative scan of the stack), or,
// were they kept, after 8,000 sounds.
TEST_F(DroppedCanvasPageTest, SoundsPlayedBeforeTheyLoadedAndDroppedGoOnceEnded)
{
    ASSERT_NO_FATAL_FAILURE(serveTone("/shot.wav", 0.1));
    servePage("/shots.html", playingPage(R"(
        var TRACKED = 2000, GIVE_UP = 8000, PER_FRAME = 4, played = 0, ended = 0, refs = [], kept = [];
        function gone() {
          var count = 0;
          for (var i = 0; i < refs.length; ++i) if (refs[i].deref() === undefined) ++count;
          return count;
        }
        (function play() {
          for (var i = 0; i < PER_FRAME; ++i, ++played) {
            var sound = new Audio('/shot.wav');
            if (played < TRACKED) {
              sound.addEventListener('ended', function () { ++ended; });
              refs.push(new WeakRef(sound));
            }
            sound.play();
          }
          // What a game keeps for a second besides: bullets, particles.
          var batch = [];
          for (var j = 0; j < 200; ++j) batch.push({ x: j, y: played, path: [j, j + 1] });
          kept.push(batch);
          if (kept.length > 60) kept.shift();
          if (played % 200 === 0 && ended === TRACKED) {
            var count = gone();
            if (count >= TRACKED - 50 || played >= GIVE_UP)
              return report('ended ' + ended + ' gone ' + (count >= TRACKED - 50 ? 'nearly all' : count));
          } else if (played >= GIVE_UP) {
            return report('ended ' + ended + ' gone ' + gone());
          }
          requestAnimationFrame(play);
        })();)"));
    ProgramRun run = playPage("/shots.html", "--frames 100000");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "ended 2000 gone nearly all") << run.output;
}

} // namespace
