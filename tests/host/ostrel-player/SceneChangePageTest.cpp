// A scene change that needs most of the graphics budget, played in ostrel-player as a game plays
// it: the first level holds canvases and pictures filling most of the budget; in one frame the
// game drops them all and asks for atlases and new pictures. What the first level dropped is
// garbage the collector has not seen yet, so the new level gets its memory only if asking for
// it collects and frees that garbage on the spot. No page asks for a collection.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/ScopedEnvironment.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

class SceneChangePageTest : public PlayerFixture {
protected:
    // Serves `count` pictures of `side` x `side` under /<prefix><i>.png, each of one colour:
    // (20 i, 255 - 20 i, base, 255).
    void servePictures(const std::string& prefix, int count, int side, int base)
    {
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
            for (std::size_t at = 0; at < pixels.size(); at += 4) {
                pixels[at] = static_cast<std::uint8_t>(20 * i);
                pixels[at + 1] = static_cast<std::uint8_t>(255 - 20 * i);
                pixels[at + 2] = static_cast<std::uint8_t>(base);
                pixels[at + 3] = 255;
            }
            const std::string path = m_dir + "/" + prefix + std::to_string(i) + ".png";
            ASSERT_TRUE(ostrel::platform::ScreenImage(side, side, std::move(pixels)).writePng(path));
            std::string png = fileBytes(path);
            m_server.server().Get("/" + prefix + std::to_string(i) + ".png",
                                  [png](const httplib::Request&, httplib::Response& response) {
                                      response.set_content(png, "image/png");
                                  });
        }
    }
};

// The first level: LEVEL_CANVASES canvases of LEVEL_SIDE filled and kept, and ten pictures of
// PICTURE_SIDE drawn on the stage every frame for half a second. The scene change, in one frame:
// drop them all, make ATLASES canvases of ATLAS_SIDE and load ten new pictures; once they have
// loaded, draw them into the first atlas every frame, as a game builds its atlas, and read each
// one back. With the default budget: 100 canvases of 1024 (400 MiB) and pictures of 1024
// (40 MiB), then two atlases of 4096 (128 MiB). With 64 MiB: 12 canvases of 1024 (48 MiB) and
// pictures of 256, then one atlas of 2048 (16 MiB), made anew or grown from a 1 x 1 canvas the
// game kept. A level that asks for no atlas draws its new pictures into a board it kept from the
// first level (4096 x 3072, 48 MiB): only the draws can find the room for them.
TEST_F(SceneChangePageTest, ANewLevelGetsItsAtlasesAndDrawsEveryPicture)
{
    struct Case {
        const char* name;
        const char* options;
        int levelCanvases;
        int pictureSide;
        int atlases;
        int atlasSide;
        bool resized;
    };
    const Case cases[] = {
        {"default", "", 100, 1024, 2, 4096, false},
        {"64", "--option graphics.memoryBudgetMB=64", 12, 256, 1, 2048, false},
        {"resized", "--option graphics.memoryBudgetMB=64", 12, 256, 1, 2048, true},
        {"pictures", "", 100, 1024, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string level = std::string("/") + c.name + "-level";
        const std::string scene = std::string("/") + c.name + "-scene";
        servePictures(level.substr(1), 10, c.pictureSide, 50);
        servePictures(scene.substr(1), 10, c.pictureSide, 150);
        const std::string page = std::string("/scene-") + c.name + ".html";
        servePage(page,
                  playingPage("var LEVEL_CANVASES = " + std::to_string(c.levelCanvases)
                              + ", LEVEL_SIDE = 1024, PICTURE_SIDE = " + std::to_string(c.pictureSide) + ", ATLASES = "
                              + std::to_string(c.atlases) + ", ATLAS_SIDE = " + std::to_string(c.atlasSide)
                              + ", RESIZED = " + (c.resized ? "true" : "false") + ", LEVEL = '" + level + "', SCENE = '"
                              + scene + "';\n" + R"(
function loadPictures(prefix, done) {
  var pictures = [], loaded = 0, failed = 0;
  for (var i = 0; i < 10; ++i) {
    var picture = new Image();
    picture.onload = function () { if (++loaded + failed === 10) done(pictures, failed); };
    picture.onerror = function () { if (loaded + ++failed === 10) done(pictures, failed); };
    picture.src = prefix + i + '.png';
    pictures.push(picture);
  }
}
var levelCanvases = [], levelPictures = null, board = null, kept = [];
for (var i = 0; RESIZED && i < ATLASES; ++i) {
  var small = document.createElement('canvas'); small.width = 1; small.height = 1;
  kept.push(small.getContext('2d'));
}
if (!ATLASES) {
  var boardCanvas = document.createElement('canvas');
  boardCanvas.width = 4 * PICTURE_SIDE; boardCanvas.height = 3 * PICTURE_SIDE;
  board = boardCanvas.getContext('2d');
}
for (var i = 0; i < LEVEL_CANVASES; ++i) {
  var canvas = document.createElement('canvas'); canvas.width = LEVEL_SIDE; canvas.height = LEVEL_SIDE;
  var context = canvas.getContext('2d');
  if (!context) { report('level 1 got no canvas ' + i); throw new Error('level 1'); }
  context.fillStyle = '#204060'; context.fillRect(0, 0, 64, 64);
  levelCanvases.push(context);
}
loadPictures(LEVEL, function (pictures) { levelPictures = pictures; requestAnimationFrame(playLevel); });
var levelFrames = 0;
function playLevel() {
  levelPictures.forEach(function (picture, i) { stageContext.drawImage(picture, 4 * i, 0, 4, 4); });
  stageContext.getImageData(0, 0, 1, 1);
  if (++levelFrames < 30) return requestAnimationFrame(playLevel);
  // The scene change: everything of the first level goes, and the next one asks for its own.
  levelCanvases = null; levelPictures = null;
  var atlases = [];
  for (var i = 0; i < ATLASES; ++i) {
    if (RESIZED) {
      kept[i].canvas.width = ATLAS_SIDE; kept[i].canvas.height = ATLAS_SIDE;
      atlases.push(kept[i]);
      continue;
    }
    var canvas = document.createElement('canvas'); canvas.width = ATLAS_SIDE; canvas.height = ATLAS_SIDE;
    var context = canvas.getContext('2d');
    if (context) atlases.push(context);
  }
  loadPictures(SCENE, function (pictures, failed) {
    var frames = 0;
    (function build() {
      var atlas = ATLASES ? atlases[0] : board;
      if (atlas) pictures.forEach(function (picture, i) {
        atlas.drawImage(picture, (i % 4) * PICTURE_SIDE, Math.floor(i / 4) * PICTURE_SIDE);
      });
      if (++frames < 10) return requestAnimationFrame(build);
      var drawn = 0;
      if (atlas) pictures.forEach(function (picture, i) {
        var x = (i % 4) * PICTURE_SIDE + PICTURE_SIDE / 2, y = Math.floor(i / 4) * PICTURE_SIDE + PICTURE_SIDE / 2;
        var pixel = Array.prototype.join.call(atlas.getImageData(x, y, 1, 1).data, ',');
        if (pixel === [20 * i, 255 - 20 * i, 150, 255].join(',')) ++drawn;
      });
      report('atlases ' + atlases.length + ' loaded ' + (10 - failed) + ' drawn ' + drawn);
    })();
  });
}
)"));
        ProgramRun run = playPage(page, c.options);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "atlases " + std::to_string(c.atlases) + " loaded 10 drawn 10") << run.output;
    }
}

// A picture the budget has no room for while a large canvas is kept: the game draws it on the
// screen every frame, and the player says so once, not once a frame; when the game lets the
// canvas go (sets its width to 1) the next frame finds the room and the picture comes out.
TEST_F(SceneChangePageTest, APictureWithoutRoomIsReportedOnceAndDrawnWhenRoomComes)
{
    servePictures("big", 1, 1024, 150);
    servePage("/room.html", playingPage(R"(
var held = document.createElement('canvas'); held.width = 2048; held.height = 1536;
var heldContext = held.getContext('2d');
var picture = new Image(), drawn = 0;
picture.onload = function () { requestAnimationFrame(draw); };
picture.src = '/big0.png';
function draw() {
  stageContext.drawImage(picture, 16, 16, 4, 4);
  ++drawn;
  if (drawn === 60) held.width = 1;
  if (drawn < 70) return requestAnimationFrame(draw);
  report('pixel ' + Array.prototype.join.call(stageContext.getImageData(17, 17, 1, 1).data, ','));
}
)"));
    ProgramRun run = playPage("/room.html", "--option graphics.memoryBudgetMB=16");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "pixel 0,255,150,255") << run.output;
    std::size_t lines = 0;
    for (std::size_t at = run.output.find("over the graphics memory budget"); at != std::string::npos;
         at = run.output.find("over the graphics memory budget", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << run.output;
}

// A level change one frame after asks the budget refused: the level fills a 48 MiB budget, plays
// thirty frames, and asks three times, at frames 31, 32 and 34, for a 2048 x 2048 canvas it
// cannot have (null: the level still holds everything). At frame 35 it drops the level and asks
// again, for a new canvas
// and for a canvas it kept at 1 x 1 grown to 2048 x 2048: both get their storage and show what is
// drawn, the wait the refused asks started notwithstanding. While the level is still held, the
// grown canvas says it was refused as getContext does: it keeps the size it has, not 2048.
TEST_F(SceneChangePageTest, TheSceneChangeOneFrameAfterARefusedAskGetsItsCanvas)
{
    struct Case {
        const char* name;
        bool dropsLevel;
        const char* expected;
    };
    const Case cases[] = {
        {"dropped", true, "asked null,null,null context yes 0,128,255,255 grown 2048 x 2048 0,128,255,255"},
        {"kept", false, "asked null,null,null context no grown 2048 x 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page = std::string("/refused-") + c.name + ".html";
        servePage(page, playingPage(std::string("var DROPS_LEVEL = ") + (c.dropsLevel ? "true" : "false") + ";\n" + R"(
var level = [];
for (var i = 0; i < 11; ++i) {
  var canvas = document.createElement('canvas'); canvas.width = 1024; canvas.height = 1024;
  var context = canvas.getContext('2d'); context.fillStyle = '#306090'; context.fillRect(0, 0, 8, 8);
  level.push(context);
}
var kept = document.createElement('canvas'); kept.width = 1; kept.height = 1;
var keptContext = kept.getContext('2d');
var asked = [], tick = 0;
function ask() {
  var canvas = document.createElement('canvas'); canvas.width = 2048; canvas.height = 2048;
  return canvas.getContext('2d');
}
function drawn(context) {
  context.fillStyle = '#0080ff'; context.fillRect(1000, 1000, 100, 100);
  return Array.prototype.join.call(context.getImageData(1050, 1050, 1, 1).data, ',');
}
function step() {
  ++tick;
  if (tick === 31 || tick === 32 || tick === 34) asked.push(ask() ? 'yes' : 'null');
  if (tick < 35) return requestAnimationFrame(step);
  if (DROPS_LEVEL) level = null;
  var context = ask();
  kept.width = 2048; kept.height = 2048;
  var text = 'asked ' + asked.join(',') + ' context ' + (context ? 'yes ' + drawn(context) : 'no')
    + ' grown ' + kept.width + ' x ' + kept.height;
  if (kept.width === 2048 && kept.height === 2048) text += ' ' + drawn(keptContext);
  report(text);
}
requestAnimationFrame(step);
)"));
        ProgramRun run = playPage(page, "--option graphics.memoryBudgetMB=48");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), c.expected) << run.output;
        if (!c.dropsLevel) {
            EXPECT_NE(run.output.find("a size of 2048 x 2048 is over the graphics memory budget; it stays 2048 x 1"),
                      std::string::npos)
                << run.output;
        }
    }
}

// A picture drawn once into a canvas, batched, while the budget is full of garbage: each round
// the game makes and drops canvases filling most of a 64 MiB budget, plays on, then draws a new
// picture once into its atlas, as a level is pre-rendered. The draw is decoded when the queue runs; the room
// for it is asked for where the game made the call, so every round's picture is in the atlas.
TEST_F(SceneChangePageTest, APictureDrawnOnceInBatchedModeWhileTheBudgetIsFullOfGarbageIsDrawn)
{
    servePictures("once", 4, 1024, 150);
    servePage("/once.html", playingPage(R"(
var ROUNDS = 4, round = 0, drawn = 0, pictures = [], loaded = 0;
var atlas = document.createElement('canvas'); atlas.width = 256; atlas.height = 256;
var atlasContext = atlas.getContext('2d');
for (var i = 0; i < ROUNDS; ++i) {
  var picture = new Image();
  picture.onload = function () { if (++loaded === ROUNDS) requestAnimationFrame(play); };
  picture.src = '/once' + i + '.png';
  pictures.push(picture);
}
var tick = 0;
function makeGarbage() {
  for (var i = 0; i < 13; ++i) {
    var canvas = document.createElement('canvas'); canvas.width = 1024; canvas.height = 1024;
    var context = canvas.getContext('2d');
    if (context) context.fillRect(0, 0, 4, 4);
  }
}
function play() {
  // Each round: a level's canvases made and let go, twenty frames of play, the picture drawn
  // once, and three frames later the atlas read.
  var at = tick++ % 24;
  if (at === 0) makeGarbage();
  if (at === 20) atlasContext.drawImage(pictures[round], 32 * round, 0, 32, 32);
  if (at === 23) {
    var pixel = Array.prototype.join.call(atlasContext.getImageData(32 * round + 16, 16, 1, 1).data, ',');
    if (pixel === [20 * round, 255 - 20 * round, 150, 255].join(',')) ++drawn;
    if (++round === ROUNDS) return report('drawn ' + drawn + ' of ' + ROUNDS);
  }
  requestAnimationFrame(play);
}
)"));
    ProgramRun run = playPage("/once.html", "--option nativeGLBatch=true --option graphics.memoryBudgetMB=64");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(report().value_or(""), "drawn 4 of 4") << run.output;
}

// The current GL context of a call stays its own through a reclaim: freeing a dropped 2D canvas
// makes the canvases' GL context current. A WebGL game fills the budget with 2D canvases it lets
// go and later gives a vertex buffer larger than what is left its data: the data reaches the game's
// buffer (the triangle it draws shows), not whatever the canvases' context has bound.
TEST_F(SceneChangePageTest, DataGivenAfterAReclaimReachesTheCallersBuffer)
{
    for (const char* options : {"", "--option nativeGLBatch=true"}) {
        SCOPED_TRACE(*options ? "batched" : "direct");
        servePage("/buffer.html", playingPage(R"(
var glCanvas = document.createElement('canvas'); glCanvas.width = 16; glCanvas.height = 16;
var gl = glCanvas.getContext('webgl');
function shader(type, source) {
  var s = gl.createShader(type); gl.shaderSource(s, source); gl.compileShader(s); return s;
}
var program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, 'void main() { gl_FragColor = vec4(0.0, 0.5, 1.0, 1.0); }'));
gl.linkProgram(program); gl.useProgram(program);
var ticks = 0;
function makeLevel() {
  for (var i = 0; i < 14; ++i) {
    var canvas = document.createElement('canvas'); canvas.width = 512; canvas.height = 512;
    var context = canvas.getContext('2d'); context.fillRect(0, 0, 4, 4);
    context.getImageData(0, 0, 1, 1);
  }
}
function step() {
  // A level of 2D canvases, let go: 14 MiB of a 16 MiB budget; the game plays on a while.
  if (++ticks === 3) makeLevel();
  if (ticks < 20) return requestAnimationFrame(step);
  var data = new Float32Array(1024 * 1024);
  data.set([-1, -1, 3, -1, -1, 3]);
  var buffer = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.clearColor(0, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);
  gl.drawArrays(gl.TRIANGLES, 0, 3);
  var pixel = new Uint8Array(4);
  gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  report('pixel ' + Array.prototype.join.call(pixel, ',') + ' error ' + gl.getError());
}
requestAnimationFrame(step);
)"));
        ProgramRun run = playPage("/buffer.html", std::string(options) + " --option graphics.memoryBudgetMB=16");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "pixel 0,128,255,255 error 0") << run.output;
    }
}

// A game over its budget for good: it holds most of a 64 MiB budget and a large heap, and draws
// every frame a 3000 x 2000 picture that never fits. The same game that also makes and drops one
// 64 x 64 canvas a frame frees 16 KiB for every collection the picture's refusals run: that is
// no progress, and must not make the game collect its heap every frame. The two pages play at the
// same time, each its FRAMES, with the engine's own log of its collections on: neither runs a
// full collection more than every fourth frame, and the one with the small canvas about as many
// as the other.
// Their processor time is reported, not judged: the small canvas's own making costs some, and
// more the busier the machine.
TEST_F(SceneChangePageTest, AGameOverItsBudgetWithASmallCanvasDroppedEachFrameIsNotCollectedEachFrame)
{
    servePictures("huge", 1, 1, 0);
    // A picture of 3000 x 2000 in one colour.
    {
        std::vector<std::uint8_t> pixels(3000ull * 2000 * 4, 200);
        const std::string path = m_dir + "/wide.png";
        ASSERT_TRUE(ostrel::platform::ScreenImage(3000, 2000, std::move(pixels)).writePng(path));
        std::string png = fileBytes(path);
        m_server.server().Get("/wide.png", [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
    }
    const int frames = kSanitized ? 150 : 400;
    std::mutex reportsLock;
    std::map<std::string, std::string> reports;
    for (const char* which : {"plain", "dropping"}) {
        const std::string name = which;
        m_server.server().Post("/report-" + name,
                               [&reportsLock, &reports, name](const httplib::Request& request,
                                                              httplib::Response& response) {
                                   std::lock_guard lock(reportsLock);
                                   reports[name] = request.body;
                                   response.set_content("ok", "text/plain");
                               });
        m_server.server().Post("/cpu-" + name, [this, name](const httplib::Request&, httplib::Response& response) {
            std::optional<double> ms = ostrel::test::mainThreadCpuMs("ostrel-player", m_server.url("/over-" + name));
            response.set_header("Cache-Control", "no-store");
            response.set_content(ms ? std::to_string(*ms) : "NaN", "text/plain");
        });
        servePage("/over-" + name + ".html",
                  playingPage("var WHICH = '" + name + "', DROPS = " + (name == "dropping" ? "true" : "false")
                              + ", FRAMES = " + std::to_string(frames) + ";\n" + R"(
function post(path, text, sync) {
  var request = new XMLHttpRequest(); request.open('POST', path, !sync); request.send(text);
  return request.responseText;
}
// A large heap, as a game's: a full collection of it costs many frames' work.
var heap = [];
for (var i = 0; i < 400000; ++i) heap.push({ index: i, name: 'item' + i, next: null });
var held = [];
for (var i = 0; i < 14; ++i) {
  var canvas = document.createElement('canvas'); canvas.width = 1024; canvas.height = 1024;
  var context = canvas.getContext('2d'); context.fillRect(0, 0, 4, 4);
  held.push(context);
}
var wide = new Image(), played = 0, startCpu = 0;
wide.onload = function () { requestAnimationFrame(play); };
wide.src = '/wide.png';
function play() {
  if (played === 10) startCpu = Number(post('/cpu-' + WHICH, '', true));
  stageContext.drawImage(wide, 0, 0, 8, 8);
  if (DROPS) {
    var small = document.createElement('canvas'); small.width = 64; small.height = 64;
    small.getContext('2d').fillRect(0, 0, 64, 64);
  }
  heap[played % heap.length].next = heap[(played * 7919) % heap.length];
  if (++played < FRAMES) return requestAnimationFrame(play);
  post('/report-' + WHICH, String(Number(post('/cpu-' + WHICH, '', true)) - startCpu));
}
)"));
    }
    // The engine logs each collection it runs, and of which kind, on the player's output.
    ostrel::test::ScopedEnvironment logCollections("JSC_logGC", "basic");
    std::map<std::string, ProgramRun> runs;
    std::vector<std::thread> players;
    for (const char* which : {"plain", "dropping"}) {
        const std::string name = which;
        players.emplace_back([&, name] {
            ProgramRun run = ostrel::test::runProgramUntil(
                OSTREL_PLAYER_PATH, m_dir + "/home-" + name,
                "--option graphics.memoryBudgetMB=64 "
                    + ostrel::test::shellQuoted(m_server.url("/over-" + name + ".html")),
                [&] {
                    std::lock_guard lock(reportsLock);
                    return reports.count(name) > 0;
                },
                kPageRunLimit);
            std::lock_guard lock(reportsLock);
            runs[name] = std::move(run);
        });
    }
    for (std::thread& player : players)
        player.join();
    for (const char* which : {"plain", "dropping"})
        ASSERT_FALSE(runs[which].timedOut) << runs[which].output;
    const double plain = std::stod(reports["plain"]), dropping = std::stod(reports["dropping"]);
    std::cout << "main-thread CPU over " << frames << " frames: plain " << plain << " ms, dropping a canvas a frame "
              << dropping << " ms\n";
    RecordProperty("plainCpuMs", std::to_string(plain));
    RecordProperty("droppingCpuMs", std::to_string(dropping));
    ASSERT_GT(plain, 0) << runs["plain"].output;
    const int plainFull = loggedCollections(runs["plain"].output, "Full");
    const int droppingFull = loggedCollections(runs["dropping"].output, "Full");
    std::cout << "full collections: plain " << plainFull << ", dropping a canvas a frame " << droppingFull << "\n";
    RecordProperty("plainFullCollections", std::to_string(plainFull));
    RecordProperty("droppingFullCollections", std::to_string(droppingFull));
    // The log is there: the heap of 400,000 objects alone takes the engine's own full collections.
    ASSERT_GT(plainFull, 0) << runs["plain"].output;
    // Refusals that free nothing back off: neither page collects its heap every frame or every
    // few (with no back-off both run one a frame), and the small canvas adds next to none.
    EXPECT_LE(plainFull, frames / 4) << runs["plain"].output;
    EXPECT_LE(droppingFull, plainFull + frames / 20) << runs["dropping"].output;
}

// A level change made in one frame, as many games make it: the old level's textures are deleted
// and the new level's canvases asked for at once. With the GL calls batched the deletes are still
// queued when the canvases are asked for; each new canvas gets its context all the same, in the
// frame of the change and in one frame after it. 64 MiB: each level's texture is 40 MiB, its
// canvas 25 MiB.
TEST_F(SceneChangePageTest, CanvasesAskedForInTheFrameTheLastLevelsTexturesAreDeletedGetContexts)
{
    servePage("/change.html", playingPage(R"(
var gl = document.createElement('canvas').getContext('webgl'), texture = null, results = [], level = 0;
function loadLevel() {
  texture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 3200, 3200, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(3200 * 3200 * 4));
  gl.bindTexture(gl.TEXTURE_2D, null);
}
function changeLevel() {
  gl.deleteTexture(texture);
  texture = null;
  var canvas = document.createElement('canvas'); canvas.width = 2560; canvas.height = 2560;
  var context = canvas.getContext('2d');
  results.push(context ? 'context' : 'none');
  canvas.width = 1; canvas.height = 1;
  if (++level === 4) { report(results.join(' ')); return; }
  loadLevel();
  requestAnimationFrame(function () { requestAnimationFrame(changeLevel); });
}
loadLevel();
requestAnimationFrame(changeLevel);
)"));
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "direct");
        ProgramRun run = playPage("/change.html",
                                  std::string(batched ? "--option nativeGLBatch=true " : "")
                                      + "--option graphics.memoryBudgetMB=64");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "context context context context") << run.output;
    }
}

// A WebGL canvas sized for the next level in the frame the last level's canvas is dropped: the
// drawing buffer needs the room that canvas held, which it gets once the drop is freed where the
// size is set. 64 MiB: the level's canvas is 34 MiB, the drawing buffer of 2048 x 2048 32 MiB.
TEST_F(SceneChangePageTest, AWebGLCanvasSizedAtTheChangeGetsItsDrawingBuffer)
{
    servePage("/resize.html", playingPage(R"(
var glCanvas = document.createElement('canvas'); glCanvas.width = 64; glCanvas.height = 64;
var gl = glCanvas.getContext('webgl'), board = null, results = [], sides = [2048, 256, 2048], change = 0;
function loadLevel() {
  board = document.createElement('canvas'); board.width = 3000; board.height = 3000;
  board.getContext('2d').fillRect(0, 0, 3000, 3000);
}
function changeLevel() {
  board = null;
  glCanvas.width = sides[change]; glCanvas.height = sides[change];
  results.push(gl.drawingBufferWidth + 'x' + gl.drawingBufferHeight);
  if (++change === sides.length) { report(results.join(' ')); return; }
  loadLevel();
  later(changeLevel);
}
// The level plays some twenty frames, as a level's map plays: past those the engine keeps what
// it handed to script for.
function later(then) {
  var frames = 0;
  requestAnimationFrame(function wait() { if (++frames === 20) then(); else requestAnimationFrame(wait); });
}
loadLevel();
later(changeLevel);
)"));
    for (bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batched" : "direct");
        ProgramRun run = playPage("/resize.html",
                                  std::string(batched ? "--option nativeGLBatch=true " : "")
                                      + "--option graphics.memoryBudgetMB=64");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "2048x2048 256x256 2048x2048") << run.output;
    }
}

} // namespace
