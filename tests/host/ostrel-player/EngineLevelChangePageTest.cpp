// Level changes of WebGL engines, played in ostrel-player as games play them: a pixi.js and a
// three.js game destroy one level's textures, render targets and buffers and make the next
// level's, each needing more than half the graphics budget, so the next level fits only once
// what the last one dropped is freed where the upload is asked for. Every slot of every level
// must show, at any budget, with the GL calls made at once or batched. No page asks for a
// collection.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/ProgramRun.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

class EngineLevelChangePageTest : public PlayerFixture {
protected:
    // Serves /atlas-<side>-<set>-<index>.png: a picture of side x side in a 4 x 4 grid of slots,
    // slot j of one colour: (16 j + 8, 100 set + 50, 40 index + 20). Made once per name.
    void serveAtlas(int side, int set, int index)
    {
        const std::string name = "/atlas-" + std::to_string(side) + "-" + std::to_string(set) + "-"
            + std::to_string(index) + ".png";
        if (!m_served.insert(name).second)
            return;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
        const int slot = side / 4;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * side + x) * 4;
                const int j = (y / slot) * 4 + x / slot;
                pixels[at] = static_cast<std::uint8_t>(16 * j + 8);
                pixels[at + 1] = static_cast<std::uint8_t>(100 * set + 50);
                pixels[at + 2] = static_cast<std::uint8_t>(40 * index + 20);
                pixels[at + 3] = 255;
            }
        }
        const std::string path = m_dir + name;
        ASSERT_TRUE(ostrel::platform::ScreenImage(side, side, std::move(pixels)).writePng(path));
        std::string png = fileBytes(path);
        m_server.server().Get(name, [png](const httplib::Request&, httplib::Response& response) {
            response.set_content(png, "image/png");
        });
    }

    // The lines of the run's output that are errors.
    static std::size_t errorLines(const std::string& output)
    {
        std::size_t lines = 0;
        for (std::size_t at = output.find("ERROR"); at != std::string::npos; at = output.find("ERROR", at + 1))
            ++lines;
        return lines;
    }

    std::set<std::string> m_served;
};

// What both pages share: levels of ATLASES atlases (ATLAS_SIDE, 16 slots each), RTS render
// targets of RT_SIDE and CANVASES 2D canvases of CANVAS_SIDE (one slot each), LEVELS of them in
// turn. The canvases are made once the level's atlases are up (its map, drawn as it plays) and
// are only let go with the level, some twenty frames on: they are what the next level's uploads
// find in the budget.
// The engine's slots are checked through a small probe render target, the canvases by reading
// them back: a slot shows when it reads the colour it was drawn with. The report:
// "<shown>/<slots>" per level.
constexpr char kLevelsCommon[] = R"(
function loadAtlases(set, done) {
  var images = [], loaded = 0;
  for (var a = 0; a < ATLASES; ++a) {
    var image = new Image();
    image.onload = image.onerror = function () { if (++loaded === ATLASES) done(images); };
    image.src = '/atlas-' + ATLAS_SIDE + '-' + set + '-' + a + '.png';
    images.push(image);
  }
}
function slotColour(set, a, j) { return [16 * j + 8, 100 * set + 50, 40 * a + 20]; }
function rtColour(set, r) { return [250, 100 * set + 50, 40 * r + 10]; }
function same(pixel, colour) {
  return pixel[0] === colour[0] && pixel[1] === colour[1] && pixel[2] === colour[2] && pixel[3] === 255;
}
function canvasColour(set, k) { return [30 * k + 10, 100 * set + 50, 240]; }
function makeCanvases() {
  var contexts = [];
  for (var k = 0; k < CANVASES; ++k) {
    var canvas = document.createElement('canvas'); canvas.width = CANVAS_SIDE; canvas.height = CANVAS_SIDE;
    var context = canvas.getContext('2d');
    if (!context) continue;
    var c = canvasColour(level % 2, k);
    context.fillStyle = 'rgb(' + c.join(',') + ')'; context.fillRect(0, 0, 8, 8);
    context.expect = c;
    contexts.push(context);
  }
  // With COMPOSE, every canvas after the first also shows the first one's corner, drawn into it:
  // the draw needs a copy of the first canvas, a canvas's worth of the budget.
  if (typeof COMPOSE !== 'undefined' && COMPOSE && contexts.length) {
    for (var k = 1; k < contexts.length; ++k) {
      contexts[k].drawImage(contexts[0].canvas, 0, 0, 8, 8, 8, 0, 8, 8);
      contexts[k].expectDrawn = contexts[0].expect;
    }
  }
  return contexts;
}
function canvasesShown(contexts) {
  var shown = 0;
  for (var k = 0; k < contexts.length; ++k) {
    var drawn = !contexts[k].expectDrawn || same(contexts[k].getImageData(12, 4, 1, 1).data, contexts[k].expectDrawn);
    if (drawn && same(contexts[k].getImageData(4, 4, 1, 1).data, contexts[k].expect)) ++shown;
  }
  return shown;
}
var results = [], level = 0;
function finishLevel(shown, slots) {
  results.push(shown + '/' + slots);
  if (++level === LEVELS) report(results.join(' '));
  return level < LEVELS;
}
)";

// pixi.js 7: each level's atlases are base textures of images cut into slot textures, and its
// render textures are drawn with a rectangle each. The level goes as pixi games let it go: its
// container destroyed with its sprites, their textures and base textures; then the next one
// loads.
constexpr char kPixiLevels[] = R"(
PIXI.BaseTexture.defaultOptions.mipmap = PIXI.MIPMAP_MODES.OFF;
var app = new PIXI.Application({ width: 64, height: 64, backgroundColor: 0x102030, antialias: false });
document.body.appendChild(app.view);
var renderer = app.renderer, gl = renderer.gl;
var probe = PIXI.RenderTexture.create({ width: 8, height: 8 });
function probeSprite(sprite) {
  sprite.position.set(0, 0); sprite.width = 8; sprite.height = 8;
  renderer.render(sprite, { renderTexture: probe, clear: true });
  renderer.renderTexture.bind(probe);
  var pixel = new Uint8Array(4);
  gl.readPixels(4, 4, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  renderer.renderTexture.bind(null);
  return pixel;
}
var current = null;
function buildLevel(images) {
  var set = level % 2, bases = [], textures = [], sprites = [];
  images.forEach(function (image, a) {
    var base = new PIXI.BaseTexture(image);
    bases.push(base);
    var side = ATLAS_SIDE / 4;
    for (var j = 0; j < 16; ++j) {
      var texture = new PIXI.Texture(base, new PIXI.Rectangle((j % 4) * side, Math.floor(j / 4) * side, side, side));
      textures.push(texture);
      var sprite = new PIXI.Sprite(texture);
      sprite.expect = slotColour(set, a, j);
      sprites.push(sprite);
    }
  });
  var rts = [];
  for (var r = 0; r < RTS; ++r) {
    var rt = PIXI.RenderTexture.create({ width: RT_SIDE, height: RT_SIDE });
    var fill = new PIXI.Graphics();
    var c = rtColour(set, r);
    fill.beginFill((c[0] << 16) | (c[1] << 8) | c[2]); fill.drawRect(0, 0, RT_SIDE, RT_SIDE); fill.endFill();
    renderer.render(fill, { renderTexture: rt, clear: true });
    fill.destroy();
    var rtSprite = new PIXI.Sprite(rt);
    rtSprite.expect = c;
    sprites.push(rtSprite);
    rts.push(rt);
  }
  // The level plays on the stage a few frames, small, as a game shows its map.
  var container = new PIXI.Container();
  sprites.forEach(function (sprite, i) {
    sprite.position.set((i % 8) * 8, Math.floor(i / 8) * 8); sprite.width = 8; sprite.height = 8;
    container.addChild(sprite);
  });
  app.stage.addChild(container);
  current = { container: container, sprites: sprites, canvases: [], frames: 0 };
}
function checkAndDestroy() {
  var shown = 0;
  app.stage.removeChild(current.container);
  current.sprites.forEach(function (sprite) {
    if (same(probeSprite(sprite), sprite.expect)) ++shown;
  });
  shown += canvasesShown(current.canvases);
  var slots = current.sprites.length + CANVASES;
  current.container.destroy({ children: true, texture: true, baseTexture: true });
  current = null;
  if (finishLevel(shown, slots)) loadAtlases(level % 2, buildLevel);
}
app.ticker.add(function () {
  if (!current) return;
  if (++current.frames === 2) current.canvases = makeCanvases();
  if (current.frames === 24) checkAndDestroy();
});
loadAtlases(0, buildLevel);
)";

// three.js r149: each level's atlases are textures of images on one material each, the slots
// planes showing a sixteenth of one (their own geometry buffers), and its render targets, with
// depth buffers, cleared to their colours and shown on planes. The old level goes as three.js
// games let it go: textures, materials, render targets and geometries disposed.
constexpr char kThreeLevels[] = R"(
var renderer = new THREE.WebGLRenderer({ antialias: false });
renderer.setSize(64, 64);
document.body.appendChild(renderer.domElement);
var gl = renderer.getContext();
var camera = new THREE.OrthographicCamera(0, 1, 1, 0, -1, 1);
var probe = new THREE.WebGLRenderTarget(8, 8, { depthBuffer: false });
function probeMesh(mesh) {
  var scene = new THREE.Scene();
  scene.add(mesh);
  renderer.setRenderTarget(probe);
  renderer.setClearColor(0x102030, 1);
  renderer.clear();
  renderer.render(scene, camera);
  var pixel = new Uint8Array(4);
  renderer.readRenderTargetPixels(probe, 4, 4, 1, 1, pixel);
  renderer.setRenderTarget(null);
  scene.remove(mesh);
  return pixel;
}
function plane(u0, v0, u1, v1) {
  var geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0]), 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(new Float32Array([u0, v0, u1, v0, u0, v1, u1, v1]), 2));
  geometry.setIndex([0, 1, 2, 2, 1, 3]);
  return geometry;
}
var current = null, stage = new THREE.Scene();
function buildLevel(images) {
  var set = level % 2, textures = [], materials = [], meshes = [];
  images.forEach(function (image, a) {
    var texture = new THREE.Texture(image);
    texture.flipY = false; texture.generateMipmaps = false;
    texture.minFilter = THREE.NearestFilter; texture.magFilter = THREE.NearestFilter;
    texture.needsUpdate = true;
    textures.push(texture);
    var material = new THREE.MeshBasicMaterial({ map: texture });
    materials.push(material);
    for (var j = 0; j < 16; ++j) {
      var u = (j % 4) / 4, v = Math.floor(j / 4) / 4;
      var mesh = new THREE.Mesh(plane(u, v, u + 0.25, v + 0.25), material);
      mesh.expect = slotColour(set, a, j);
      meshes.push(mesh);
    }
  });
  var targets = [];
  for (var r = 0; r < RTS; ++r) {
    var target = new THREE.WebGLRenderTarget(RT_SIDE, RT_SIDE, { depthBuffer: true });
    var c = rtColour(set, r);
    renderer.setRenderTarget(target);
    renderer.setClearColor((c[0] << 16) | (c[1] << 8) | c[2], 1);
    renderer.clear();
    renderer.setRenderTarget(null);
    var rtMaterial = new THREE.MeshBasicMaterial({ map: target.texture });
    materials.push(rtMaterial);
    var rtMesh = new THREE.Mesh(plane(0, 0, 1, 1), rtMaterial);
    rtMesh.expect = c;
    meshes.push(rtMesh);
    targets.push(target);
  }
  meshes.forEach(function (mesh, i) {
    mesh.position.set((i % 8) / 8, Math.floor(i / 8) / 8, 0); mesh.scale.set(1 / 8, 1 / 8, 1);
    stage.add(mesh);
  });
  current = { meshes: meshes, targets: targets, textures: textures, materials: materials, canvases: [], frames: 0 };
}
function checkAndDispose() {
  var shown = 0;
  current.meshes.forEach(function (mesh) {
    stage.remove(mesh);
    mesh.position.set(0, 0, 0); mesh.scale.set(1, 1, 1);
    if (same(probeMesh(mesh), mesh.expect)) ++shown;
  });
  shown += canvasesShown(current.canvases);
  var slots = current.meshes.length + CANVASES;
  current.meshes.forEach(function (mesh) { mesh.geometry.dispose(); });
  current.materials.forEach(function (material) { material.dispose(); });
  current.textures.forEach(function (texture) { texture.dispose(); });
  current.targets.forEach(function (target) { target.dispose(); });
  current = null;
  if (finishLevel(shown, slots)) loadAtlases(level % 2, buildLevel);
}
function tick() {
  renderer.setClearColor(0x102030, 1);
  renderer.render(stage, camera);
  if (current && ++current.frames === 2) current.canvases = makeCanvases();
  if (current && current.frames === 24) checkAndDispose();
  requestAnimationFrame(tick);
}
loadAtlases(0, buildLevel);
requestAnimationFrame(tick);
)";

// Six levels (five changes) of each engine at the default budget, 128 and 64 MiB, with GL calls
// made at once and batched. A level holds its atlases and render target, more than half the
// budget: the next one fits only once the last one's memory is freed. All 16 slots of each
// atlas and the render target's show at every level, as in a browser, with no error line a
// frame (an error a refused upload left would come every frame its slot is drawn).
TEST_F(EngineLevelChangePageTest, EveryLevelOfAPixiAndAThreeGameShowsEverySlot)
{
    struct Case {
        const char* engine;
        const char* budget;
        int atlasSide;
        int canvases;
        int canvasSide;
        bool batched;
    };
    // One atlas a level; the canvases make it more than half the budget, and the next level's
    // atlas (its level and, while it uploads, its decoded pixels) fits only once they are freed.
    const Case cases[] = {
        {"pixi", "", 4096, 6, 4096, false},     {"pixi", "", 4096, 6, 4096, true},
        {"pixi", "128", 2048, 6, 2048, false},  {"pixi", "128", 2048, 6, 2048, true},
        {"pixi", "64", 2048, 2, 2048, false},   {"pixi", "64", 2048, 2, 2048, true},
        {"three", "", 4096, 6, 4096, false},    {"three", "", 4096, 6, 4096, true},
        {"three", "128", 2048, 6, 2048, false}, {"three", "128", 2048, 6, 2048, true},
        {"three", "64", 2048, 2, 2048, false},  {"three", "64", 2048, 2, 2048, true},
    };
    constexpr int kLevels = 6;
    serveNodeModules();
    for (const Case& c : cases) {
        const std::string name = std::string(c.engine) + "-" + (*c.budget ? c.budget : "default") + "-"
            + (c.batched ? "batched" : "direct");
        SCOPED_TRACE(name);
        for (int set = 0; set < 2; ++set)
            serveAtlas(c.atlasSide, set, 0);
        const bool pixi = std::string(c.engine) == "pixi";
        servePage("/" + name + ".html",
                  std::string("<!DOCTYPE html><html><body>\n<script src=\"/node_modules/")
                      + (pixi ? "pixi.js/dist/pixi.min.js" : "three/build/three.min.js") + "\"></script>\n<script>\n"
                      + kReportScript + "var ATLASES = 1, ATLAS_SIDE = " + std::to_string(c.atlasSide)
                      + ", RTS = 1, RT_SIDE = 256, CANVASES = " + std::to_string(c.canvases)
                      + ", CANVAS_SIDE = " + std::to_string(c.canvasSide) + ", LEVELS = " + std::to_string(kLevels)
                      + ";\n" + kLevelsCommon + (pixi ? kPixiLevels : kThreeLevels) + "</script></body></html>\n");
        std::string options = c.batched ? "--option nativeGLBatch=true" : "";
        if (*c.budget)
            options += std::string(" --option graphics.memoryBudgetMB=") + c.budget;
        ProgramRun run = playPage("/" + name + ".html", options);
        ASSERT_FALSE(run.timedOut) << run.output;
        const std::string slots = std::to_string(16 + 1 + c.canvases);
        std::string expected;
        for (int level = 0; level < kLevels; ++level)
            expected += (level ? " " : "") + slots + "/" + slots;
        const std::string got = report().value_or("");
        std::cout << name << ": " << got << "\n";
        EXPECT_EQ(got, expected) << run.output;
        EXPECT_LE(errorLines(run.output), 0u) << run.output;
    }
}

// A three.js game at 64 MiB whose levels, over half the budget, draw one of their canvases into
// the others (a map made of the level's pictures): the copy the draw needs fits only once the
// level before is freed, and a getContext of the next level's canvases too, batched or not.
// Seven changes; every slot shows, or each picture left out is named in the log.
TEST_F(EngineLevelChangePageTest, ACanvasDrawnIntoAnotherShowsAtEveryChangeAtASmallBudget)
{
    constexpr int kLevels = 8;
    constexpr int kCanvases = 2;
    serveNodeModules();
    for (int set = 0; set < 2; ++set)
        serveAtlas(2048, set, 0);
    for (bool batched : {false, true}) {
        const std::string name = std::string("three-compose-") + (batched ? "batched" : "direct");
        SCOPED_TRACE(name);
        servePage("/" + name + ".html",
                  std::string("<!DOCTYPE html><html><body>\n<script src=\"/node_modules/three/build/three.min.js\">"
                              "</script>\n<script>\n")
                      + kReportScript + "var ATLASES = 1, ATLAS_SIDE = 2048, RTS = 1, RT_SIDE = 256, CANVASES = "
                      + std::to_string(kCanvases) + ", CANVAS_SIDE = 1536, COMPOSE = true, LEVELS = "
                      + std::to_string(kLevels) + ";\n" + kLevelsCommon + kThreeLevels + "</script></body></html>\n");
        ProgramRun run = playPage("/" + name + ".html",
                                  std::string(batched ? "--option nativeGLBatch=true " : "")
                                      + "--option graphics.memoryBudgetMB=64");
        ASSERT_FALSE(run.timedOut) << run.output;
        const std::string got = report().value_or("");
        std::cout << name << ": " << got << "\n";
        // "<shown>/<slots>" per level; a slot short is a picture refused, which the log names.
        std::size_t missing = 0, levels = 0;
        for (std::size_t at = 0; at < got.size();) {
            std::size_t slash = got.find('/', at), end = got.find(' ', at);
            if (slash == std::string::npos)
                break;
            missing += std::stoul(got.substr(slash + 1, end - slash - 1)) - std::stoul(got.substr(at, slash - at));
            ++levels;
            at = end == std::string::npos ? got.size() : end + 1;
        }
        EXPECT_EQ(levels, static_cast<std::size_t>(kLevels)) << run.output;
        // A draw refused even after the reclaim says so; a canvas left without a context is no
        // excuse: the level before is garbage by then, and the reclaim frees it.
        std::size_t named = 0;
        const std::string mark = "has no room for";
        for (std::size_t at = run.output.find(mark); at != std::string::npos; at = run.output.find(mark, at + 1))
            ++named;
        EXPECT_LE(missing, named) << "slots left out without a word in the log: " << got << "\n" << run.output;
    }
}

} // namespace
