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
// A suite of its own, so that CTest plays it beside the stepped play rather than after it.
class UnaskedCollectionLivePageTest : public UnaskedCollectionPageTest { };

// One damage number a frame, as a pixi.js game shows hits: a PIXI.Text that floats up for 30
// frames and is destroyed. The page never calls a collection. Resident memory and the main
// thread's processor time are sampled at frame 1,000 and every 1,000 frames, and at the end: frame
// FRAMES or, when SECONDS is not 0, SECONDS of the page's clock. The report names the last frame.
constexpr char kDamageNumbers[] = R"(
var LIFE = 30;
var app = new PIXI.Application({ width: 375, height: 667, resolution: 2, backgroundColor: 0x203040,
                                 antialias: false });
document.body.appendChild(app.view);
var style = new PIXI.TextStyle({ fontFamily: 'Arial', fontSize: 30, fontWeight: 'bold', fill: 0xffe14d,
                                 stroke: 0x401000, strokeThickness: 4 });
var shown = [], frame = 0, samples = {};
app.ticker.add(function () {
  ++frame;
  var hit = new PIXI.Text('-' + ((frame * 7919) % 9973), style);
  hit.x = (frame * 53) % 320; hit.y = 600;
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
  if (frame % 1000 === 0 || last)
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

// Plays the damage numbers and weighs them: the resident memory at the last frame within 64 MiB
// of frame 2,000's. Frames played are what the page made, whatever the clock says: a loaded
// machine plays fewer a second, and has made less by any given time. Answers the report.
std::string damageNumbersLevelOff(const std::string& name, const ProgramRun& run, const std::string& text)
{
    EXPECT_FALSE(run.timedOut) << run.output;
    EXPECT_FALSE(text.empty()) << run.output;
    // {"1000":{"mib":M,"cpu":C},"2000":...,"last":F}
    auto field = [&text](const std::string& frame, const std::string& name) { return damageSample(text, frame, name); };
    PlayerFixture::printLoggedCollections(name, run.output);
    const std::size_t lastAt = text.find("\"last\":");
    const int last = lastAt == std::string::npos ? -1 : std::stoi(text.substr(lastAt + 7));
    EXPECT_GE(last, 3000) << "fewer than 3,000 frames played: nothing to weigh\n" << text;
    const double mib2000 = field("2000", "mib"), mibLast = field(std::to_string(last), "mib");
    EXPECT_GT(mib2000, 0) << text;
    EXPECT_GT(mibLast, 0) << text;
    std::cout << name << ": resident MiB at frames 1,000 to " << last << ":";
    for (int frame = 1000; frame <= last; frame += 1000)
        std::cout << " " << field(std::to_string(frame), "mib");
    std::cout << " (" << mibLast << " at " << last << ")\n";
    // Without collections the dropped texts' contexts pile up at some 55 MB a thousand frames,
    // 110 MB over 2,000; levelled off, what remains is the heap's own drift.
    EXPECT_LT(mibLast - mib2000, 64) << text;
    return text;
}

TEST_F(UnaskedCollectionPageTest, DamageNumbersOfAPixiGameLevelOffWithoutACollectionCall)
{
    // 4,000 frames: without collections the dropped texts pile up some 110 MB over the last
    // 2,000, and a machine loaded many times over plays them within minutes.
    const int frames = longPlay("OSTREL_LONG_PLAY_FRAMES", 4000);
    const std::string last = std::to_string(frames);
    serveNodeModules();
    servePage("/damage.html",
              std::string("<!DOCTYPE html><html><body>\n"
                          "<script src=\"/node_modules/pixi.js/dist/pixi.min.js\"></script>\n<script>\n")
                  + kReportScript + kCpuScript + kResidentScript + "var SECONDS = 0, FRAMES = " + last + ";\n"
                  + kDamageNumbers + "</script></body></html>\n");
    // Frames stepped as fast as the player draws them; the wait is only a safety net, under the
    // hour CTest gives this test (tests/CMakeLists.txt), for a machine loaded many times over.
    ProgramRun run = playPage("/damage.html", "--frames " + std::to_string(frames + 100), std::chrono::seconds(3300));
    const std::string text = damageNumbersLevelOff("damage numbers stepped", run, report().value_or(""));
    auto field = [&text](const std::string& frame, const std::string& name) { return damageSample(text, frame, name); };
    const double cpuEarly = (field("2000", "cpu") - field("1000", "cpu")) / 1000;
    const double cpuLate = (field(last, "cpu") - field("2000", "cpu")) / (frames - 2000);
    RecordProperty("residentMiBAt2000", std::to_string(field("2000", "mib")));
    RecordProperty("residentMiBAt" + last, std::to_string(field(last, "mib")));
    RecordProperty("cpuMsPerFrame1000To2000", std::to_string(cpuEarly));
    RecordProperty("cpuMsPerFrame2000To" + last, std::to_string(cpuLate));
    std::cout << "main-thread ms a frame over 1,000-2,000: " << cpuEarly << ", over 2,000-" << last << ": " << cpuLate
              << "\n";
    // The collections keep pace with what the page makes: a frame costs about the same late. A
    // sanitized player's frame is mostly the sanitizer's own bookkeeping, which is not weighed.
    if (!kSanitized && cpuEarly > 0) {
        EXPECT_LT(cpuLate, 1.5 * cpuEarly + 1) << text;
    }
}

// The same page played in real time on whatever else the machine runs: the player's frames come
// when the clock says, and a loaded machine draws fewer of them, so the engine's own collections
// must come on their own schedule however the frame loop's fall. 4,000 frames, or
// OSTREL_LONG_PLAY_SECONDS of the page's clock when set (say 600).
TEST_F(UnaskedCollectionLivePageTest, DamageNumbersOfAPixiGameLevelOffInRealTime)
{
    const int frames = longPlay("OSTREL_LONG_PLAY_FRAMES", 4000);
    const int seconds = longPlay("OSTREL_LONG_PLAY_SECONDS", 0);
    serveNodeModules();
    servePage("/damage-live.html",
              std::string("<!DOCTYPE html><html><body>\n"
                          "<script src=\"/node_modules/pixi.js/dist/pixi.min.js\"></script>\n<script>\n")
                  + kReportScript + kCpuScript + kResidentScript + "var FRAMES = " + std::to_string(frames)
                  + ", SECONDS = " + std::to_string(seconds) + ";\n" + kDamageNumbers + "</script></body></html>\n");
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

TEST_F(UnaskedCollectionPageTest, SoundsHeldOnlyByTheirListenersAllLoadBesideLargeImages)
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
