// A scene change that needs most of the graphics budget, played in ostrel-player as a game plays
// it: the first level holds canvases and pictures filling most of the budget; in one frame the
// game drops them all and asks for atlases and new pictures. What the first level dropped is
// garbage the collector has not seen yet, so the new level gets its memory only if asking for
// it collects and frees that garbage on the spot. No page asks for a collection.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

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

} // namespace
