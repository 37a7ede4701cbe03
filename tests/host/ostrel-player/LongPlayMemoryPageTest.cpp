// Long play of what a game makes and lets go every frame or few, played in ostrel-player with no
// collection call: a new 512 x 512 picture a frame on the native renderer, 20 native text fields
// a frame, a 512 x 512 2D canvas made and dropped a frame, a sound of a new URL every ten frames
// (5 s of stereo, paused and dropped eight frames later) and a box of 300 elements swapped into
// the document a frame. What the page lets go must come back: the player's resident memory
// levels off: at the end within 64 MiB of its value at frame 2,000. Each page is played with
// frames stepped and in real time, where a loaded machine draws fewer frames a second and the
// engine's own collections have to keep up on their own schedule. Either way the verdict weighs
// frames played, never seconds: a loaded machine that plays fewer frames in a minute has not yet
// made what an idle one has. OSTREL_LONG_PLAY_FRAMES plays them longer (say 20000), and
// OSTREL_LONG_PLAY_SECONDS plays the real-time ones for that many seconds instead (say 600),
// without changing the verdict's rule.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/AudioFixtures.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

// Samples the resident memory at frame 1,000 and every 1,000 frames, and reports at frame FRAMES
// or, when SECONDS is not 0, at SECONDS of the page's clock (sampled there too). The report:
// {"mib": {F: M, ...}, "frames": F, "done": what the page counted}.
constexpr char kSampling[] = R"(
var frame = 0, samples = {};
function sampled() {
  ++frame;
  if (frame % 1000 === 0) samples[frame] = residentMiB();
  if (SECONDS ? performance.now() / 1000 < SECONDS : frame < FRAMES) return true;
  if (frame % 1000 !== 0) samples[frame] = residentMiB();
  report(JSON.stringify({ mib: samples, frames: frame, done: done() }));
  return false;
}
)";

// A picture a frame, as an engine on the native renderer shows a new texture: loaded, given to
// a bitmap node, shown, and taken off the stage two frames later.
constexpr char kPictures[] = R"(
var native = ostrel_native;
window.ostrel = { getTimer: function () { return frame * 16; }, startTick: function () { } };
native.initNativeRender();
native.nrResize(window.innerWidth, window.innerHeight);
var D = native.NativeDisplayObject, stage = new D(13), shown = [], loaded = 0;
function done() { return loaded; }
function show(picture, born) {
  var data = new native.NativeBitmapData(); data.$init();
  D.setSourceToNativeBitmapData(data, picture);
  var texture = { bitmapData: { source: picture, $nativeBitmapData: data }, $bitmapX: 0, $bitmapY: 0,
    $bitmapWidth: 512, $bitmapHeight: 512, $offsetX: 0, $offsetY: 0, $textureWidth: 512, $textureHeight: 512,
    $sourceWidth: 512, $sourceHeight: 512, $rotated: false };
  var bitmap = new D(1); bitmap.setTexture(texture); bitmap.setX(born % 64);
  stage.addChildAt(bitmap.id, -1);
  shown.push({ node: bitmap, born: frame });
}
(function tick() {
  var picture = new Image(), n = frame;
  picture.onload = function () { ++loaded; show(picture, n); };
  picture.src = '/picture.png?' + n;
  while (shown.length && frame - shown[0].born >= 2) stage.removeChild(shown.shift().node.id);
  native.updateNativeRender();
  native.nrRender();
  if (sampled()) requestAnimationFrame(tick);
})();
)";

// A canvas a frame, filled, written on, drawn onto the stage and dropped.
constexpr char kCanvases[] = R"(
var made = 0;
function done() { return made; }
(function tick() {
  var canvas = document.createElement('canvas'); canvas.width = 512; canvas.height = 512;
  var context = canvas.getContext('2d');
  if (context) {
    ++made;
    context.fillStyle = '#' + (0x100000 + frame * 97 % 0xefffff).toString(16); context.fillRect(0, 0, 512, 512);
    context.fillStyle = '#fff'; context.fillText('frame ' + frame, 10, 20);
    stageContext.drawImage(canvas, 0, 0, 64, 64);
  }
  if (sampled()) requestAnimationFrame(tick);
})();
)";

// A new sound URL every ten frames, as voice lines come: played, paused and dropped eight frames
// later.
constexpr char kSounds[] = R"(
var playing = [], loaded = 0;
function done() { return loaded; }
(function tick() {
  if (frame % 10 === 0) {
    var sound = new Audio('snd/five.wav?' + frame);
    sound.addEventListener('canplaythrough', function () { ++loaded; });
    sound.play();
    playing.push({ sound: sound, born: frame });
  }
  while (playing.length && frame - playing[0].born >= 8) playing.shift().sound.pause();
  if (sampled()) requestAnimationFrame(tick);
})();
)";

// 20 text fields a frame on the native renderer, as a game shows scores and labels: made,
// written, shown, and taken off the stage the next frame.
constexpr char kTextFields[] = R"(
var native = ostrel_native;
window.ostrel = { getTimer: function () { return frame * 16; }, startTick: function () { } };
native.initNativeRender();
native.nrResize(window.innerWidth, window.innerHeight);
var D = native.NativeDisplayObject, stage = new D(13), fields = [], made = 0;
function done() { return made; }
(function tick() {
  while (fields.length) stage.removeChild(fields.pop().id);
  for (var k = 0; k < 20; ++k) {
    var field = new D(7);
    field.setText('score ' + (frame * 20 + k)); field.setFontSize(20); field.setTextColor(0xffe14d);
    field.setX(k * 12); field.setY(k * 24);
    stage.addChildAt(field.id, -1);
    fields.push(field);
    ++made;
  }
  native.updateNativeRender();
  native.nrRender();
  if (sampled()) requestAnimationFrame(tick);
})();
)";

// A box of 300 child divs (ids n0 to n299) made a frame and put in the container in place of
// the last frame's. done() says whether the page still finds what it shows, and only that.
constexpr char kSwappedBoxes[] = R"(
var container = document.createElement('div');
document.body.appendChild(container);
var shown = null;
function done() {
  var found = document.getElementById('n299');
  var kids = shown.childNodes;
  return found !== undefined && found.parentNode === shown && kids.length === 300
      && kids[7].getAttribute('id') === 'n7' && shown.getAttribute('data-frame') === String(frame)
      && document.getElementsByClassName('cell').length === 300 ? 1 : 0;
}
(function swap() {
  var box = document.createElement('div');
  box.setAttribute('data-frame', String(frame + 1));
  for (var k = 0; k < 300; ++k) {
    var node = document.createElement('div');
    node.setAttribute('id', 'n' + k);
    node.setAttribute('class', 'cell');
    box.appendChild(node);
  }
  if (shown) container.removeChild(shown);
  container.appendChild(box);
  shown = box;
  if (sampled()) requestAnimationFrame(swap);
})();
)";

class LongPlayMemoryPageTest : public PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        // A picture of a pattern (small as PNG, 1 MiB decoded) and 5 s of stereo (0.84 MiB of
        // PCM), neither kept by the disk cache: each page plays for thousands of frames.
        std::vector<std::uint8_t> pixels(512 * 512 * 4);
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
            const std::size_t x = (at / 4) % 512, y = (at / 4) / 512;
            pixels[at] = static_cast<std::uint8_t>(x * 3 + y);
            pixels[at + 1] = static_cast<std::uint8_t>(y * 5);
            pixels[at + 2] = static_cast<std::uint8_t>(x ^ y);
            pixels[at + 3] = 255;
        }
        ASSERT_TRUE(ostrel::platform::ScreenImage(512, 512, std::move(pixels)).writePng(m_dir + "/picture.png"));
        ASSERT_TRUE(ostrel::test::writeSineWav(m_dir + "/five.wav", 44100, 2, 5 * 44100));
        serveUnstored("/picture.png", fileBytes(m_dir + "/picture.png"), "image/png");
        serveUnstored("/snd/five.wav", fileBytes(m_dir + "/five.wav"), "audio/wav");
    }

    void serveUnstored(const std::string& path, std::string body, const std::string& type)
    {
        ASSERT_FALSE(body.empty()) << path;
        m_server.server().Get(path, [body, type](const httplib::Request&, httplib::Response& response) {
            response.set_header("Cache-Control", "no-store");
            response.set_content(body, type);
        });
    }

    struct Played {
        std::vector<std::pair<std::string, double>> mib; // in the order sampled
        int frames = 0;
        int done = 0;
    };

    // Frames played: a sanitized player is several times slower and plays fewer.
    static int steppedFrames(int suite) { return longPlay("OSTREL_LONG_PLAY_FRAMES", suite); }
    // Played in real time: the seconds a person asked for, else none (the frames decide).
    static int realSeconds() { return longPlay("OSTREL_LONG_PLAY_SECONDS", 0); }

    // Plays `script` for `frames` frames, stepped or, with `realTime`, as the display's clock
    // brings them (for OSTREL_LONG_PLAY_SECONDS seconds when that is set); the samples and the
    // page's own count.
    Played play(const std::string& name, const std::string& script, int frames, bool realTime, bool nativeRender)
    {
        const int seconds = realTime ? realSeconds() : 0;
        const std::string path = "/" + name + ".html";
        servePage(path,
                  playingPage(std::string(kResidentScript) + "var FRAMES = " + std::to_string(frames)
                              + ", SECONDS = " + std::to_string(seconds) + ";\n" + kSampling + script));
        std::string options = nativeRender ? "--option nativeRender=true" : "";
        if (!realTime)
            options += " --frames " + std::to_string(frames + 100);
        // Played by frames, the wait is a safety net under the hour CTest gives these tests, for a
        // machine loaded many times over; played by seconds the page ends itself by its clock.
        ProgramRun run = playPage(path, options,
                                  seconds ? std::chrono::seconds(seconds) + kPageRunLimit : std::chrono::seconds(3000));
        Played played;
        EXPECT_FALSE(run.timedOut) << run.output;
        const std::string text = report().value_or("");
        EXPECT_FALSE(text.empty()) << run.output;
        // {"mib":{"1000":M,...},"frames":F,"done":D}
        const std::size_t open = text.find("\"mib\":{");
        const std::size_t close = text.find('}', open);
        for (std::size_t at = open == std::string::npos ? open : text.find('"', open + 7);
             at != std::string::npos && at < close; at = text.find('"', at)) {
            const std::size_t keyEnd = text.find('"', at + 1);
            const std::size_t valueEnd = text.find_first_of(",}", keyEnd);
            const std::string value = text.substr(keyEnd + 2, valueEnd - keyEnd - 2);
            played.mib.emplace_back(text.substr(at + 1, keyEnd - at - 1), value == "null" ? -1 : std::stod(value));
            at = valueEnd;
        }
        auto number = [&text](const std::string& field) {
            const std::size_t found = text.find("\"" + field + "\":");
            return found == std::string::npos ? -1 : std::stoi(text.substr(found + field.size() + 3));
        };
        played.frames = number("frames");
        played.done = number("done");
        printLoggedCollections(name, run.output);
        std::cout << name << (realTime ? " in real time" : " stepped") << ": resident MiB at";
        for (const auto& [key, mib] : played.mib)
            std::cout << " frame " << key << " " << mib << ";";
        std::cout << " frames " << played.frames << ", done " << played.done << "\n";
        RecordProperty("residentMiBFirst", played.mib.size() > 1 ? std::to_string(played.mib[1].second) : "");
        RecordProperty("residentMiBLast", played.mib.empty() ? "" : std::to_string(played.mib.back().second));
        return played;
    }

    // Level: the last sample within 64 MiB of frame 2,000's, the second sample.
    static void expectLevel(const Played& played)
    {
        ASSERT_GE(played.mib.size(), 3u) << "fewer than 3,000 frames played: nothing to weigh";
        ASSERT_EQ(played.mib[1].first, "2000");
        const double first = played.mib[1].second, last = played.mib.back().second;
        ASSERT_GT(first, 0);
        ASSERT_GT(last, 0);
        EXPECT_LT(last - first, 64) << "resident MiB " << first << " early, " << last << " at the end";
    }

    static constexpr int kFrames = kSanitized ? 3000 : 6000;
    // In real time a loaded machine plays a few frames a second: 2,000 frames after the 2,000th
    // weigh the growth at a cost such a machine can carry.
    static constexpr int kLiveFrames = 4000;

    // Served "no-store", no picture went to the disk cache: stored, thousands of them filled it,
    // and each removal of the oldest held up the pictures behind it, to arrive at once, a few
    // hundred of them shown, and held, in one frame.
    void expectNoPictureStored()
    {
        int stored = 0;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->path().string().find("picture.png") != std::string::npos && it->is_regular_file())
                ++stored;
        }
        EXPECT_EQ(stored, 0);
    }
};

// One suite a page and a way of playing it, so that CTest plays them side by side.
class PictureLongPlayPageTest : public LongPlayMemoryPageTest { };
class PictureLiveLongPlayPageTest : public LongPlayMemoryPageTest { };
class TextFieldLongPlayPageTest : public LongPlayMemoryPageTest { };
class TextFieldLiveLongPlayPageTest : public LongPlayMemoryPageTest { };
class CanvasLongPlayPageTest : public LongPlayMemoryPageTest { };
class CanvasLiveLongPlayPageTest : public LongPlayMemoryPageTest { };
class SoundLongPlayPageTest : public LongPlayMemoryPageTest { };
class SoundLiveLongPlayPageTest : public LongPlayMemoryPageTest { };
class DomElementsPageTest : public LongPlayMemoryPageTest { };
class DomElementsLiveLongPlayPageTest : public LongPlayMemoryPageTest { };

TEST_F(PictureLongPlayPageTest, ANewPictureAFrameOnTheNativeRendererLevelsOff)
{
    const int frames = steppedFrames(kFrames);
    Played played = play("pictures", kPictures, frames, false, true);
    // Nearly every picture loaded: the page really churned them.
    EXPECT_GT(played.done, frames / 2);
    expectLevel(played);
    expectNoPictureStored();
}

TEST_F(PictureLiveLongPlayPageTest, ANewPictureAFrameOnTheNativeRendererLevelsOffInRealTime)
{
    Played played = play("pictures", kPictures, steppedFrames(kLiveFrames), true, true);
    EXPECT_GT(played.done, played.frames / 2);
    expectLevel(played);
    expectNoPictureStored();
}

TEST_F(TextFieldLongPlayPageTest, TwentyTextFieldsAFrameOnTheNativeRendererLevelOff)
{
    const int frames = steppedFrames(kFrames);
    Played played = play("fields", kTextFields, frames, false, true);
    EXPECT_EQ(played.done, frames * 20);
    expectLevel(played);
}

TEST_F(TextFieldLiveLongPlayPageTest, TwentyTextFieldsAFrameOnTheNativeRendererLevelOffInRealTime)
{
    Played played = play("fields", kTextFields, steppedFrames(kLiveFrames), true, true);
    EXPECT_EQ(played.done, played.frames * 20);
    expectLevel(played);
}

TEST_F(CanvasLongPlayPageTest, ADroppedCanvasAFrameLevelsOff)
{
    const int frames = steppedFrames(kFrames);
    Played played = play("canvases", kCanvases, frames, false, false);
    EXPECT_EQ(played.done, frames);
    expectLevel(played);
}

TEST_F(CanvasLiveLongPlayPageTest, ADroppedCanvasAFrameLevelsOffInRealTime)
{
    Played played = play("canvases", kCanvases, steppedFrames(kLiveFrames), true, false);
    EXPECT_EQ(played.done, played.frames);
    expectLevel(played);
}

TEST_F(SoundLongPlayPageTest, ANewSoundUrlEveryTenFramesLevelsOff)
{
    const int frames = steppedFrames(kFrames);
    Played played = play("sounds", kSounds, frames, false, false);
    EXPECT_GT(played.done, frames / 20);
    expectLevel(played);
}

TEST_F(SoundLiveLongPlayPageTest, ANewSoundUrlEveryTenFramesLevelsOffInRealTime)
{
    Played played = play("sounds", kSounds, steppedFrames(kLiveFrames), true, false);
    EXPECT_GT(played.done, played.frames / 20);
    expectLevel(played);
}

// Elements kept to the end pile up some 90 MB a thousand frames: 8,000 frames (6,000 for a
// sanitized player) show it many times over the bound, at a cost the suite can carry.
TEST_F(DomElementsPageTest, BoxesOfElementsSwappedEachFrameLevelOffWithoutACollectionCall)
{
    Played played = play("boxes", kSwappedBoxes, steppedFrames(kSanitized ? 6000 : 8000), false, false);
    // The box on the page is whole: its children, their ids and its attribute.
    EXPECT_EQ(played.done, 1);
    expectLevel(played);
}

TEST_F(DomElementsLiveLongPlayPageTest, BoxesOfElementsSwappedEachFrameLevelOffInRealTime)
{
    Played played = play("boxes", kSwappedBoxes, steppedFrames(kLiveFrames), true, false);
    EXPECT_EQ(played.done, 1);
    expectLevel(played);
}

} // namespace
