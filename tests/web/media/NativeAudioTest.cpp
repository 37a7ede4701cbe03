// NativeAudio and the page's Audio element on pages served by a loopback
// server, playing on OpenAL's null device (the tests run with
// ALSOFT_DRIVERS=null, so sounds take their real time to end).

#include "runtime/web/media/NativeAudio.h"
#include "platform/app/Container.h"
#include "runtime/core/NativeContext.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/web/media/MediaSystem.h"
#include "tests/support/AudioFixtures.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ostrel;
using namespace ostrel::test;

namespace {

constexpr int kToneRate = 22050;

// Records every event of an element or the named calls of a callback object, in order.
const char* kAudioRecorder = R"(
var log = [];
var ELEMENT_TYPES = ["canplaythrough", "play", "pause", "stop", "ended", "timeupdate", "error", "waiting",
    "seeking", "seeked"];
function track(element, name) {
    ELEMENT_TYPES.forEach(function (type) {
        element.addEventListener(type, function () { log.push(name + ":" + type); });
    });
    return element;
}
var NATIVE_NAMES = ["onCanplay", "onEnd", "onError", "onTimeUpdate", "onPlay", "onPause", "onStop", "onWaiting",
    "onSeeking", "onSeeked"];
function recorder(name) {
    var callbacks = {};
    NATIVE_NAMES.forEach(function (method) {
        callbacks[method] = function () { log.push(name + ":" + method); };
    });
    return callbacks;
}
function count(entry) {
    return log.filter(function (each) { return each === entry; }).length;
}
)";

class NativeAudioTest : public ScriptRequestFixture {
protected:
    void SetUp() override
    {
        ScriptRequestFixture::SetUp();
        m_short = writeTone("short.wav", 0.2);
        m_long = writeTone("long.wav", 3.0);
        std::string shortBytes = readBytes(m_short);
        httplib::Server& server = m_server.server();
        server.Get("/game/tone.wav", [shortBytes](const httplib::Request&, httplib::Response& response) {
            response.set_content(shortBytes, "audio/wav");
        });
        // Bytes of no sound format: the download succeeds and the decode fails.
        server.Get("/game/broken.wav", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(4096, 'x'), "audio/wav");
        });
        server.Get("/game/missing.wav", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        RuntimeHarness::Options options;
        options.makeMediaSystem = [](NativeContext& context) { return std::make_unique<MediaSystem>(context); };
        startRuntime(std::move(options));
        run(kAudioRecorder);
    }

    std::string writeTone(const std::string& name, double seconds)
    {
        std::string path = m_work + name;
        EXPECT_TRUE(writeSineWav(path, kToneRate, 1, static_cast<std::int64_t>(seconds * kToneRate)));
        return path;
    }

    static std::string readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string url(const std::string& path) { return m_server.url(path); }
    std::string logText() { return text("log.join(',')"); }

    std::string m_short;
    std::string m_long;
};

TEST_F(NativeAudioTest, PlayBeforeCanPlayWaitsThenPlaysToTheEndAfterOneDownload)
{
    run("var a = track(new Audio('" + url("/game/tone.wav")
        + "'), 'a');"
          "var resolved = false; a.play().then(function () { resolved = true; });");
    ASSERT_TRUE(waitFor("count('a:ended') === 1")) << logText();
    // The start after a can-play that a waiting play asked for sends no "play".
    EXPECT_EQ(logText(), "a:waiting,a:canplaythrough,a:ended");
    EXPECT_TRUE(m_harness->boolean("resolved"));
    EXPECT_EQ(requestsTo("/game/tone.wav"), 1u);
    EXPECT_NEAR(number("a.duration"), 0.2, 0.01);

    // A clone of a downloaded element loads the same file without a second request.
    run("var b = track(a.cloneNode(), 'b');");
    ASSERT_TRUE(waitFor("count('b:canplaythrough') === 1")) << logText();
    EXPECT_EQ(text("b.src"), url("/game/tone.wav"));
    EXPECT_EQ(requestsTo("/game/tone.wav"), 1u);

    // A play after the end starts again, with "play" this time; a page's catch does not throw.
    run("log = []; a.play().catch(function () { });");
    ASSERT_TRUE(waitFor("count('a:ended') === 1")) << logText();
    EXPECT_EQ(logText(), "a:play,a:ended");
}

TEST_F(NativeAudioTest, LoopOfTheElementRestartsTheSound)
{
    run("var a = track(new Audio('" + url("/game/tone.wav") + "'), 'a'); a.loop = true; a.play();");
    ASSERT_TRUE(waitFor("count('a:ended') === 2")) << logText();
    EXPECT_TRUE(m_harness->boolean("a.loop"));
    run("a.loop = false;");
    EXPECT_FALSE(m_harness->boolean("a.loop"));
}

TEST_F(NativeAudioTest, NotFoundAnswerLogsItsCodeAndFiresError)
{
    run("var a = track(new Audio('" + url("/game/missing.wav") + "'), 'a');");
    ASSERT_TRUE(waitFor("count('a:error') === 1")) << logText();
    EXPECT_EQ(m_harness->countLogLines("Downloading " + url("/game/missing.wav") + " FAILED. errorCode: 404"), 1u);
    // A failed load makes later plays do nothing until the next load.
    run("a.play();");
    m_harness->step(3);
    EXPECT_EQ(logText(), "a:error");
}

TEST_F(NativeAudioTest, StopSendsItsEventsInOrderAndDoesNotRestartAutoplay)
{
    run("var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n')); n.autoplay = true;"
        "n.load('"
        + m_long + "');");
    ASSERT_TRUE(waitFor("count('n:onPlay') === 1")) << logText();
    EXPECT_EQ(logText(), "n:onCanplay,n:onPlay");
    EXPECT_FALSE(m_harness->boolean("n.paused"));
    run("log = []; n.stop();");
    EXPECT_EQ(logText(), "n:onStop,n:onSeeking,n:onSeeked,n:onCanplay");
    m_harness->step(3);
    EXPECT_TRUE(m_harness->boolean("n.paused"));
    EXPECT_EQ(number("n.currentTime"), 0);
}

TEST_F(NativeAudioTest, PauseKeepsThePositionAndSeekingBeforeLoadStartsThere)
{
    run("var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n'));"
        "n.currentTime = 2; n.load('"
        + m_long + "'); n.play();");
    ASSERT_TRUE(waitFor("count('n:onCanplay') === 1")) << logText();
    EXPECT_GE(number("n.currentTime"), 2.0);
    run("n.pause();");
    double paused = number("n.currentTime");
    EXPECT_GE(paused, 2.0);
    EXPECT_EQ(text("log[log.length - 1]"), "n:onPause");
    run("n.play();");
    EXPECT_GE(number("n.currentTime"), paused - 0.05);
    ASSERT_TRUE(waitFor("count('n:onEnd') === 1")) << logText();
    // The position of a start is used once: the next play begins at 0.
    run("n.play();");
    EXPECT_LT(number("n.currentTime"), 0.5);
}

// Pages play() and pause() their sounds before these have loaded, to have later plays start
// at once: the pause (or a stop) cancels the waiting play, so the sound stays silent once it
// can play, and the page's next play() starts it, with "onPlay".
TEST_F(NativeAudioTest, APauseOrStopBeforeTheSoundCanPlayCancelsTheWaitingPlay)
{
    struct Case {
        const char* name;
        std::string script;
        const char* events;
    } cases[] = {
        {"pause before the load", "n.play(); n.pause(); n.load('" + m_long + "');",
         "n:onWaiting,n:onPause,n:onCanplay"},
        {"pause while loading", "n.load('" + m_long + "'); n.play(); n.pause();", "n:onWaiting,n:onPause,n:onCanplay"},
        {"stop while loading", "n.load('" + m_long + "'); n.play(); n.stop();", "n:onWaiting,n:onCanplay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run("log = []; var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n'));" + c.script);
        ASSERT_TRUE(waitFor("count('n:onCanplay') === 1")) << logText();
        // Long enough for a wrongly started sound to show its position.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m_harness->step(5);
        EXPECT_EQ(logText(), c.events);
        EXPECT_TRUE(m_harness->boolean("n.paused"));
        EXPECT_EQ(number("n.currentTime"), 0);
        run("log = []; n.play();");
        EXPECT_EQ(logText(), "n:onPlay");
        EXPECT_FALSE(m_harness->boolean("n.paused"));
        run("n.destroy();");
    }
}

TEST_F(NativeAudioTest, EventsOfAReplacedVoiceReachNoScript)
{
    run("var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n'));"
        "n.load('"
        + m_long + "'); n.play(); n.load('" + m_short + "'); n.play();");
    ASSERT_TRUE(waitFor("count('n:onEnd') === 1")) << logText();
    m_harness->step(5);
    // The first load's can-play never arrives, and the end is the short sound's.
    EXPECT_EQ(logText(), "n:onWaiting,n:onWaiting,n:onCanplay,n:onEnd");
    EXPECT_NEAR(number("n.duration"), 0.2, 0.01);
}

TEST_F(NativeAudioTest, VolumeSetBeforeOrAfterTheLoadIsTheOnePlayUses)
{
    struct Case {
        const char* name;
        const char* beforeLoad;
        const char* afterLoad;
        double atPlay;
    };
    const Case cases[] = {
        {"before load", "n.volume = 0.25;", "", 0.25},
        {"after load", "", "n.volume = 0.5;", 0.5},
        {"both, the later wins", "n.volume = 0.25;", "n.volume = 0.75;", 0.75},
        {"none", "", "", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(std::string("log = []; var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n'));")
            + c.beforeLoad + "n.load('" + m_short + "');" + c.afterLoad);
        ASSERT_TRUE(waitFor("count('n:onCanplay') === 1")) << logText();
        run("n.play();");
        EXPECT_FLOAT_EQ(static_cast<float>(number("n.volume")), static_cast<float>(c.atPlay));
        EXPECT_FALSE(m_harness->boolean("n.paused"));
        ASSERT_TRUE(waitFor("count('n:onEnd') === 1")) << logText();
    }
}

TEST_F(NativeAudioTest, LoadOpensOnlyFilesOfTheGame)
{
    std::filesystem::create_symlink("/etc/passwd", m_work + "outside.wav");
    run("var n = new ostrel_native.NativeAudio(); n.setCallbackObject(recorder('n'));");
    for (const std::string& name : {std::string("/etc/passwd"), m_work + "outside.wav", m_work + "none.wav",
                                    std::string("../../../../../../etc/passwd"), std::string("")}) {
        SCOPED_TRACE(name);
        run("log = []; n.load('" + name + "');");
        EXPECT_EQ(logText(), "n:onError");
        EXPECT_EQ(NativeAudio::loadablePath(name, ""), "");
    }
    EXPECT_EQ(NativeAudio::loadablePath(m_short, ""), std::filesystem::canonical(m_short).string());
    // A file of the preload directory the host names is the game's too.
    std::string preload = m_container.path() + "/preload/";
    std::filesystem::create_directories(preload);
    std::filesystem::copy_file(m_short, preload + "p.wav");
    EXPECT_EQ(NativeAudio::loadablePath(preload + "p.wav", ""), "");
    EXPECT_EQ(NativeAudio::loadablePath(preload + "p.wav", preload), std::filesystem::canonical(preload + "p.wav"));
}

// Elements a page made and forgot: their callbacks close over them, yet a full collection
// takes them with their native sounds, while one that plays is kept until its end.
TEST_F(NativeAudioTest, DroppedElementsAreCollectedUnlessTheyPlay)
{
    auto collect = [this] {
        m_harness->engine().garbageCollect();
        drainFinalizedObjects();
    };
    collect();
    const std::size_t before = boundObjectCount();
    run("(function () {"
        "  for (var i = 0; i < 300; ++i) {"
        "    var e = new Audio(); e.volume = 0.5; e.addEventListener('play', function () { e.played = true; });"
        "  }"
        "})();");
    EXPECT_GE(boundObjectCount(), before + 300);
    collect();
    EXPECT_LT(boundObjectCount(), before + 30);

    run("var ended = 0; (function () {"
        "  var a = new Audio('"
        + url("/game/tone.wav")
        + "'); a.addEventListener('ended', function () { ++ended; }); a.play();"
          "})();");
    ASSERT_TRUE(waitFor("(ostrel_native.gc(), ended === 1)")) << logText();
    // Played out, it is one more dropped element.
    collect();
    EXPECT_LT(boundObjectCount(), before + 30);
}

// Sounds loaded the common way, each kept by nothing but its own listener: every one reports
// its load although a full collection runs between all steps, and once loaded and idle it goes
// with the next collection.
TEST_F(NativeAudioTest, ElementsKeptOnlyByTheirListenersReportTheirLoadThenGo)
{
    auto collect = [this] {
        m_harness->engine().garbageCollect();
        drainFinalizedObjects();
    };
    collect();
    const std::size_t before = boundObjectCount();
    run("var stored = 0, failed = 0; (function () {"
        "  for (var i = 0; i < 10; ++i) {"
        "    var a = new Audio();"
        "    a.addEventListener('canplaythrough', function () { ++stored; });"
        "    a.addEventListener('error', function () { ++failed; });"
        "    a.src = '"
        + url("/game/tone.wav")
        + "';"
          "  }"
          "})();");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number("stored + failed") < 10 && std::chrono::steady_clock::now() < deadline) {
        collect();
        m_harness->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(number("stored"), 10);
    EXPECT_EQ(number("failed"), 0);
    // The events were fired from timers, which are done by now.
    m_harness->step(2);
    collect();
    EXPECT_LT(boundObjectCount(), before + 5);
}

// A play asked for before the sound loaded, as `new Audio(url).play()` does, waits for it; once
// the sound has played to its end, or its download or decode failed, nothing holds the element
// and a collection takes it with its native sound.
TEST_F(NativeAudioTest, ADroppedSoundPlayedBeforeItLoadedGoesOnceItEndedOrFailed)
{
    auto collect = [this] {
        m_harness->engine().garbageCollect();
        drainFinalizedObjects();
    };
    struct Case {
        const char* path;
        const char* event;
    };
    for (const Case& c :
         {Case {"/game/tone.wav", "ended"}, Case {"/game/missing.wav", "error"}, Case {"/game/broken.wav", "error"}}) {
        SCOPED_TRACE(c.path);
        m_harness->step(2);
        collect();
        const std::size_t before = boundObjectCount();
        run(std::string("var heard = 0; (function () {"
                        "  for (var i = 0; i < 20; ++i) {"
                        "    var a = new Audio('")
            + url(c.path) + "'); a.addEventListener('" + c.event + "', function () { ++heard; }); a.play();"
            + "  }"
              "})();");
        EXPECT_GE(boundObjectCount(), before + 20);
        ASSERT_TRUE(waitFor("heard === 20")) << logText();
        // The events were fired from timers, which are done by now.
        m_harness->step(2);
        collect();
        EXPECT_LT(boundObjectCount(), before + 5);
    }
}

} // namespace
