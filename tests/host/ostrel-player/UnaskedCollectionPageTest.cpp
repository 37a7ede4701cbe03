// Long play without the page asking for a collection, played in ostrel-player: what a game
// makes and drops every frame (a pixi.js damage number, its canvas shrunk to nothing when it
// is destroyed) is collected unasked, so the player's memory levels off; and what is still
// loading is kept however often the collector runs: sounds a loading screen holds only
// through their own listeners all report, beside large images.

#include "tests/host/ostrel-player/PlayerFixture.h"
#include "tests/support/AudioFixtures.h"

#include "platform/gl/ScreenImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using ostrel::test::ProgramRun;

class UnaskedCollectionPageTest : public PlayerFixture { };
// Suites of their own, so that CTest plays them beside the stepped play rather than after it.
class UnaskedCollectionLivePageTest : public UnaskedCollectionPageTest { };
class UnaskedCollectionLoadingPageTest : public UnaskedCollectionPageTest { };

// The frames the damage numbers play unless the environment says otherwise, the frame whose
// memory the last frame's is weighed against, and how often the page samples.
constexpr int kDamageFrames = 600;
constexpr int kDamageFirstWeighed = 200;
constexpr int kDamageSampleEvery = 200;

// One damage number a frame, as a pixi.js game shows hits: a PIXI.Text that floats up for 30
// frames and is destroyed. The page never calls a collection. Each number is set at 90 px and
// drawn at a third of that, as games scale text set large for crisp edges: its canvas has nine
// times the pixels of a 30 px text for the same pixels on the screen, so a few hundred frames
// drop far more than the growth the test allows while drawing no more than 30 px numbers would.
// Resident memory and the main thread's processor time are sampled every EVERY frames and at the
// end: frame FRAMES or, when SECONDS is not 0, SECONDS of the page's clock. The report names the
// last frame.
constexpr char kDamageNumbers[] = R"(
var LIFE = 30;
var app = new PIXI.Application({ width: 375, height: 667, resolution: 2, backgroundColor: 0x203040,
                                 antialias: false });
document.body.appendChild(app.view);
var style = new PIXI.TextStyle({ fontFamily: 'Arial', fontSize: 90, fontWeight: 'bold', fill: 0xffe14d,
                                 stroke: 0x401000, strokeThickness: 12 });
var shown = [], frame = 0, samples = {};
app.ticker.add(function () {
  ++frame;
  var hit = new PIXI.Text('-' + ((frame * 7919) % 9973), style);
  hit.x = (frame * 53) % 320; hit.y = 600;
  hit.scale.set(1 / 3);
  hit.born = frame;
  app.stage.addChild(hit);
  shown.push(hit);
  shown.forEach(function (each) { each.y -= 4; each.alpha = 1 - (frame - each.born) / LIFE; });
  while (shown.length && frame - shown[0].born >= LIFE) {
    var old = shown.shift();
    app.stage.removeChild(old);
    old.destroy();
  }
  var last = SECONDS ? performance.now() / 1000 >= SECONDS : frame === FRAMES;
  if (frame % EVERY === 0 || last)
    samples[frame] = { mib: residentMiB(), cpu: cpuMs() };
  if (last) {
    app.ticker.stop();
    samples.last = frame;
    report(JSON.stringify(samples));
  }
});
)";

// The value `name` of the sample at `frame` in the page's report; -1 when there is none.
double damageSample(const std::string& text, const std::string& frame, const std::string& name)
{
    std::size_t at = text.find("\"" + frame + "\":");
    at = at == std::string::npos ? at : text.find("\"" + name + "\":", at);
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + name.size() + 3));
}

// The start of the damage-number page, its script engine included, before what sets how long
// it plays: FRAMES and SECONDS.
std::string damageNumbersPage()
{
    return std::string("<!DOCTYPE html><html><body>\n"
                       "<script src=\"/node_modules/pixi.js/dist/pixi.min.js\"></script>\n<script>\n")
        + PlayerFixture::kReportScript + PlayerFixture::kCpuScript + PlayerFixture::kResidentScript
        + "var EVERY = " + std::to_string(kDamageSampleEvery) + ";\n";
}

// Plays the damage numbers and weighs them: the resident memory at the last frame within 64 MiB
// of the first weighed frame's, once the page's start (its engine, its glyphs, the first
// collections) is behind it. Frames played are what the page made, whatever the clock says: a
// loaded machine plays fewer a second, and has made less by any given time. Answers the report.
std::string damageNumbersLevelOff(const std::string& name, const ProgramRun& run, const std::string& text)
{
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_FALSE(text.empty()) << run.output;
    // {"200":{"mib":M,"cpu":C},"400":...,"last":F}
    auto field = [&text](const std::string& frame, const std::string& name) { return damageSample(text, frame, name); };
    PlayerFixture::printLoggedCollections(name, run.output);
    const std::size_t lastAt = text.find("\"last\":");
    const int last = lastAt == std::string::npos ? -1 : std::stoi(text.substr(lastAt + 7));
    EXPECT_GE(last, kDamageFrames) << "fewer frames played than weighing takes\n" << text;
    const std::string first = std::to_string(kDamageFirstWeighed);
    const double mibFirst = field(first, "mib"), mibLast = field(std::to_string(last), "mib");
    EXPECT_GT(mibFirst, 0) << text;
    EXPECT_GT(mibLast, 0) << text;
    std::cout << name << ": resident MiB at frames " << kDamageSampleEvery << " to " << last << ":";
    for (int frame = kDamageSampleEvery; frame <= last; frame += kDamageSampleEvery)
        std::cout << " " << field(std::to_string(frame), "mib");
    std::cout << " (" << mibLast << " at " << last << ")\n";
    // Left to the engine's own allocation limit (neither the frame loop's collections nor the
    // engine's timers), memory rose 220 to 310 MiB over the 400 frames after frame 200 in four
    // runs; collected, it moved less than 20 in five, idle and beside 32 busy processes.
    EXPECT_LT(mibLast - mibFirst, 64) << text;
    return text;
}

TEST_F(UnaskedCollectionPageTest, DamageNumbersOfAPixiGameLevelOffWithoutACollectionCall)
{
    // Each stepped frame of this page waits on the GL threads several times, and a loaded machine
    // makes each wait a turn of its scheduler: 600 frames show a failure to collect several times
    // over, and a machine loaded many times over plays them within minutes.
    const int frames = longPlay("OSTREL_LONG_PLAY_FRAMES", kDamageFrames);
    const std::string last = std::to_string(frames);
    serveNodeModules();
    servePage("/damage.html",
              damageNumbersPage() + "var SECONDS = 0, FRAMES = " + last + ";\n" + kDamageNumbers
                  + "</script></body></html>\n");
    // Frames stepped as fast as the player draws them; the wait is only a safety net, under the
    // hour CTest gives this test (tests/CMakeLists.txt), for a machine loaded many times over.
    ProgramRun run = playPage("/damage.html", "--frames " + std::to_string(frames + 100), std::chrono::seconds(3300));
    const std::string text = damageNumbersLevelOff("damage numbers stepped", run, report().value_or(""));
    auto field = [&text](const std::string& frame, const std::string& name) { return damageSample(text, frame, name); };
    // Processor time over the frames from the first weighed to the middle one, and from there on.
    const int middle = (kDamageFirstWeighed + frames) / 2 / kDamageSampleEvery * kDamageSampleEvery;
    const std::string first = std::to_string(kDamageFirstWeighed), between = std::to_string(middle);
    const double cpuEarly = (field(between, "cpu") - field(first, "cpu")) / (middle - kDamageFirstWeighed);
    const double cpuLate = (field(last, "cpu") - field(between, "cpu")) / (frames - middle);
    RecordProperty("residentMiBAt" + first, std::to_string(field(first, "mib")));
    RecordProperty("residentMiBAt" + last, std::to_string(field(last, "mib")));
    RecordProperty("cpuMsPerFrame" + first + "To" + between, std::to_string(cpuEarly));
    RecordProperty("cpuMsPerFrame" + between + "To" + last, std::to_string(cpuLate));
    std::cout << "main-thread ms a frame over " << first << "-" << between << ": " << cpuEarly << ", over " << between
              << "-" << last << ": " << cpuLate << "\n";
    // The collections keep pace with what the page makes: a frame costs about the same late. A
    // sanitized player's frame is mostly the sanitizer's own bookkeeping, which is not weighed.
    if (!kSanitized && cpuEarly > 0) {
        EXPECT_LT(cpuLate, 1.5 * cpuEarly + 1) << text;
    }
}

// The same page played in real time on whatever else the machine runs: the player's frames come
// when the clock says, and a loaded machine draws fewer of them, so the engine's own collections
// must come on their own schedule however the frame loop's fall. 600 frames, as stepped, or
// OSTREL_LONG_PLAY_SECONDS of the page's clock when set (say 600).
TEST_F(UnaskedCollectionLivePageTest, DamageNumbersOfAPixiGameLevelOffInRealTime)
{
    const int frames = longPlay("OSTREL_LONG_PLAY_FRAMES", kDamageFrames);
    const int seconds = longPlay("OSTREL_LONG_PLAY_SECONDS", 0);
    serveNodeModules();
    servePage("/damage-live.html",
              damageNumbersPage() + "var FRAMES = " + std::to_string(frames) + ", SECONDS = " + std::to_string(seconds)
                  + ";\n" + kDamageNumbers + "</script></body></html>\n");
    // Played by frames the wait is a safety net, as for the stepped play; played by seconds the
    // page ends itself by its clock.
    ProgramRun run = playPage("/damage-live.html", "",
                              seconds ? std::chrono::seconds(seconds) + kPageRunLimit : std::chrono::seconds(3300));
    damageNumbersLevelOff("damage numbers in real time", run, report().value_or(""));
}

// A loading screen: ten sounds loaded the common way, each kept only by its own listener until
// it reports, beside 24 large images drawn as they arrive. Every one of them reports, whether
// the collector runs when the player chooses or at every frame (the worst moment for a sound
// still loading).
constexpr char kLoadingScreen[] = R"(
var SOUNDS = 10, IMAGES = 24, sounds = 0, images = 0, failed = 0, done = false, pictures = [];
function loaded() {
  if (!done && sounds + images + failed === SOUNDS + IMAGES) {
    done = true;
    report('sounds ' + sounds + ' images ' + images + ' failed ' + failed);
  }
}
for (var i = 0; i < IMAGES; ++i) {
  var picture = new Image();
  picture.onload = function () { stageContext.drawImage(this, 0, 0, 8, 8); ++images; loaded(); };
  picture.onerror = function () { ++failed; loaded(); };
  picture.src = '/picture' + i + '.png';
  pictures.push(picture);
}
for (var k = 0; k < SOUNDS; ++k) (function (k) {
  var reported = false;
  var a = new Audio();
  a.addEventListener('canplaythrough', function store() { if (!reported) { reported = true; ++sounds; loaded(); } });
  a.addEventListener('error', function () { if (!reported) { reported = true; ++failed; loaded(); } });
  a.src = '/sound' + k + '.wav';
})(k);
if (COLLECT_EVERY_FRAME) (function collect() { if (!done) { ostrel_native.gc(); requestAnimationFrame(collect); } })();
)";

TEST_F(UnaskedCollectionLoadingPageTest, SoundsHeldOnlyByTheirListenersAllLoadBesideLargeImages)
{
    std::string wav = m_dir + "/sound.wav";
    ASSERT_TRUE(ostrel::test::writeSineWav(wav, 44100, 2, 44100 * 3));
    const std::string sound = fileBytes(wav);
    ostrel::platform::ScreenImage image(1024, 1024);
    for (std::size_t i = 0; i < image.pixels().size(); ++i)
        image.pixels()[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    std::string png = m_dir + "/picture.png";
    ASSERT_TRUE(image.writePng(png));
    const std::string picture = fileBytes(png);
    m_server.server().Get(R"(/sound\d+\.wav)", [sound](const httplib::Request&, httplib::Response& response) {
        response.set_content(sound, "audio/wav");
    });
    m_server.server().Get(R"(/picture\d+\.png)", [picture](const httplib::Request&, httplib::Response& response) {
        response.set_content(picture, "image/png");
    });
    for (bool everyFrame : {false, true}) {
        SCOPED_TRACE(everyFrame ? "a collection every frame" : "collections the player chose");
        const std::string path = everyFrame ? "/loading-collecting.html" : "/loading.html";
        servePage(path,
                  playingPage(std::string("var COLLECT_EVERY_FRAME = ") + (everyFrame ? "true" : "false") + ";\n"
                              + kLoadingScreen));
        ProgramRun run = playPage(path, "", kPageRunLimit);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(report().value_or(""), "sounds 10 images 24 failed 0") << run.output;
    }
}

} // namespace
