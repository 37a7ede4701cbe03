// Long play of what a game makes and lets go every few frames, played in ostrel-player with
// frames stepped and no collection call: a new 512 x 512 picture a frame on the native renderer,
// a 512 x 512 2D canvas made and dropped a frame, and a sound of a new URL every ten frames
// (5 s of stereo, paused and dropped eight frames later). What the page lets go must come back:
// the player's resident memory levels off, within 64 MiB of what it was at frame 2,000.
//
// Each page plays kFrames stepped frames. To play longer, or in real time (the display link
// pacing the frames, as a game plays), with the same bound: OSTREL_LONG_PLAY_FRAMES=N (at least
// 3,000) and OSTREL_LONG_PLAY_REAL_TIME=1, e.g.
//   OSTREL_LONG_PLAY_FRAMES=20000 ctest -R LongPlay
//   OSTREL_LONG_PLAY_FRAMES=36000 OSTREL_LONG_PLAY_REAL_TIME=1 ctest -R LongPlay   (10 minutes)

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/AudioFixtures.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using ostrel::test::ProgramRun;

// Samples the resident memory at frame 1,000 and every 1,000 frames; at frame FRAMES reports
// {"mib": {"1000": M, ...}, "done": what the page counted}.
constexpr char kSampling[] = R"(
var frame = 0, samples = {};
function sampled() {
  ++frame;
  if (frame % 1000 === 0) samples[frame] = residentMiB();
  if (frame < FRAMES) return true;
  report(JSON.stringify({ mib: samples, done: done() }));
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
        std::vector<double> mib; // at frames 1,000, 2,000, ...
        int done = 0;
    };

    // Plays `script` for `frames` stepped frames; the samples and the page's own count.
    Played play(const std::string& name, const std::string& script, int frames, bool nativeRender)
    {
        const std::string path = "/" + name + ".html";
        servePage(path,
                  playingPage(std::string(kResidentScript) + "var FRAMES = " + std::to_string(frames) + ";\n"
                              + kSampling + script));
        const char* realTime = std::getenv("OSTREL_LONG_PLAY_REAL_TIME");
        const std::string stepped = realTime && *realTime && std::string(realTime) != "0"
            ? std::string()
            : "--frames " + std::to_string(frames + 100);
        ProgramRun run = playPage(path, (nativeRender ? "--option nativeRender=true " : "") + stepped,
                                  std::chrono::seconds(3000));
        Played played;
        EXPECT_FALSE(run.timedOut) << run.output;
        std::string text = report().value_or("");
        EXPECT_FALSE(text.empty()) << run.output;
        for (int frame = 1000; frame <= frames; frame += 1000) {
            std::size_t at = text.find("\"" + std::to_string(frame) + "\":");
            played.mib.push_back(at == std::string::npos ? -1 : std::stod(text.substr(text.find(':', at) + 1)));
        }
        std::size_t at = text.find("\"done\":");
        played.done = at == std::string::npos ? -1 : std::stoi(text.substr(at + 7));
        std::cout << name << ": resident MiB at frames 1,000 to " << frames << ":";
        for (double mib : played.mib)
            std::cout << " " << mib;
        std::cout << "; done " << played.done << "\n";
        return played;
    }

    // Level: the last sample within 64 MiB of frame 2,000's.
    static void expectLevel(const Played& played)
    {
        ASSERT_GE(played.mib.size(), 3u);
        const double at2000 = played.mib[1], last = played.mib.back();
        ASSERT_GT(at2000, 0);
        ASSERT_GT(last, 0);
        EXPECT_LT(last - at2000, 64) << "resident MiB " << at2000 << " at frame 2,000, " << last << " at the end";
    }

    // A sanitized player is several times slower: it plays fewer frames.
    static constexpr int kFrames = kSanitized ? 3000 : 6000;
    // kFrames, or OSTREL_LONG_PLAY_FRAMES when it asks for 3,000 or more.
    static int frames()
    {
        const char* asked = std::getenv("OSTREL_LONG_PLAY_FRAMES");
        const int count = asked ? std::atoi(asked) : 0;
        return count >= 3000 ? count : kFrames;
    }
};

// One suite a page, so that CTest plays the three side by side.
class PictureLongPlayPageTest : public LongPlayMemoryPageTest { };
class CanvasLongPlayPageTest : public LongPlayMemoryPageTest { };
class SoundLongPlayPageTest : public LongPlayMemoryPageTest { };

TEST_F(PictureLongPlayPageTest, ANewPictureAFrameOnTheNativeRendererLevelsOff)
{
    const int frames = LongPlayMemoryPageTest::frames();
    Played played = play("pictures", kPictures, frames, true);
    // Nearly every picture loaded: the page really churned them.
    EXPECT_GT(played.done, frames / 2);
    expectLevel(played);
    // Served "no-store", no picture went to the disk cache: stored, thousands of them filled it,
    // and each removal of the oldest held up the pictures behind it, to arrive at once, a few
    // hundred of them shown, and held, in one frame.
    int stored = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(m_dir + "/home", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().string().find("picture.png") != std::string::npos && it->is_regular_file())
            ++stored;
    }
    EXPECT_EQ(stored, 0);
}

TEST_F(CanvasLongPlayPageTest, ADroppedCanvasAFrameLevelsOff)
{
    const int frames = LongPlayMemoryPageTest::frames();
    Played played = play("canvases", kCanvases, frames, false);
    EXPECT_EQ(played.done, frames);
    expectLevel(played);
}

TEST_F(SoundLongPlayPageTest, ANewSoundUrlEveryTenFramesLevelsOff)
{
    const int frames = LongPlayMemoryPageTest::frames();
    Played played = play("sounds", kSounds, frames, false);
    EXPECT_GT(played.done, frames / 20);
    expectLevel(played);
}

} // namespace
