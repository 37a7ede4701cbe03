// The mini-game keyboard, images and inner audio: the keyboard functions
// against a scripted bar and against the real keyboard bar with its keyboard
// simulator, wx.createImage over the native Image with shared downloads from a
// loopback server, and wx.createInnerAudioContext on OpenAL's null device.

#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/graphics/GraphicsLibrary.h"
#include "runtime/graphics/image/ImageEncoder.h"
#include "runtime/ios/input/InputBoxImp.h"
#include "runtime/ios/input/OstrelWXKeyboard.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/web/media/MediaSystem.h"
#include "tests/ios/MiniGameFixture.h"
#include "tests/support/AudioFixtures.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test {
namespace {

// The game's answers and events, in order.
const char* kRecorder = R"(
var got = [];
function rec(name) {
    return {
        success: function (r) { got.push(name + ' ok ' + JSON.stringify(r)); },
        fail: function (r) { got.push(name + ' fail ' + JSON.stringify(r)); }
    };
}
wx.onKeyboardInput(function (r) { got.push('input ' + JSON.stringify(r)); });
wx.onKeyboardConfirm(function (r) { got.push('confirm ' + JSON.stringify(r)); });
wx.onKeyboardComplete(function (r) { got.push('complete ' + JSON.stringify(r)); });
)";

// A keyboard bar played by script: it notes its calls and reports only when the test says so.
const char* kScriptedBar = "ostrel_native.textInput = { calls: [],"
                           "  show: function (kind, id, options) { this.calls.push('show ' + kind + ' ' + id + ' ' "
                           "+ options); },"
                           "  hide: function () { this.calls.push('hide'); },"
                           "  setText: function (text, color) { this.calls.push('setText ' + text + ' ' + color); } };"
                           "this.bar = ostrel_native.textInput;";

class MiniGameKeyboardTest : public MiniGameFixture {
protected:
    void startWithScriptedBar()
    {
        m_configure = [](RuntimeHarness::Options& options) { options.prelude = kScriptedBar; };
        start();
        run(kRecorder);
    }

    // What the game heard and what the bar was asked since the last call.
    std::string takeGot()
    {
        std::string all = json("got");
        run("got = []");
        return all;
    }
    std::string takeCalls()
    {
        std::string all = json("bar.calls");
        run("bar.calls = []");
        return all;
    }
};

TEST_F(MiniGameKeyboardTest, EachReportAnswersOneBatchInOrder)
{
    startWithScriptedBar();
    EXPECT_TRUE(truth("typeof bar.wxnotify === 'function'"));

    // Only the first call of a batch opens the bar; the report answers the whole batch.
    run("wx.showKeyboard(Object.assign(rec('a'), { defaultValue: 'x', maxLength: 4 })); wx.showKeyboard(rec('b'));");
    EXPECT_EQ(takeCalls(), R"(["show 3 -1 {\"defaultValue\":\"x\",\"maxLength\":4}"])");
    run("bar.wxnotify(1, 451)");
    step();
    EXPECT_EQ(takeGot(),
              R"(["a ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}",)"
              R"("b ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}"])");

    // The bar is up and nothing waits: the answer comes at once, nothing is shown.
    run("wx.showKeyboard(rec('c'))");
    step();
    EXPECT_EQ(takeGot(), R"(["c ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}"])");
    EXPECT_EQ(takeCalls(), "[]");

    // After a hide the next show opens the bar again with its own options.
    run("wx.hideKeyboard(rec('hide')); wx.showKeyboard(Object.assign(rec('d'), { confirmType: 'go' }));");
    EXPECT_EQ(takeCalls(), R"(["hide","show 3 -1 {\"confirmType\":\"go\"}"])");
    step();
    EXPECT_EQ(takeGot(), R"(["hide ok {\"errMsg\":\"hideKeyboard:ok\"}"])");

    // A batch set aside by a hide is answered first; a report of 0 fails its batch.
    run("wx.hideKeyboard(); wx.showKeyboard(rec('e')); bar.wxnotify(1, 0); bar.wxnotify(1, 300);");
    EXPECT_EQ(takeCalls(), R"(["hide","show 3 -1 {}"])");
    step();
    EXPECT_EQ(takeGot(),
              R"(["d fail {\"height\":0,\"errMsg\":\"showKeyboard:fail\"}",)"
              R"("e ok {\"height\":300,\"errMsg\":\"showKeyboard:ok\"}"])");

    // The bar's text events; its end leaves the keyboard value at 0.
    run("wx.updateKeyboard(Object.assign(rec('u'), { value: 'new' }));"
        "bar.wxnotify(2, 'ab'); bar.wxnotify(3, 'ab'); bar.wxnotify(4, 'ab');");
    step();
    EXPECT_EQ(takeGot(),
              R"(["input {\"value\":\"ab\"}","confirm {\"value\":\"ab\",\"inputId\":0}",)"
              R"("complete {\"value\":\"ab\"}","u ok {\"errMsg\":\"updateKeyboard:ok\"}"])");
    run("wx.showKeyboard(rec('f'))");
    EXPECT_EQ(takeCalls(), R"(["setText new 0","show 3 -1 {}"])");
}

// The same functions over the real keyboard bar, with a person typing on the keyboard simulator.
class MiniGameKeyboardBarTest : public MiniGameKeyboardTest {
protected:
    void SetUp() override
    {
        MiniGameKeyboardTest::SetUp();
        platform::Screen::main().resetForTesting();
        platform::Keyboard::shared().resetForTesting();
    }

    void TearDown() override
    {
        MiniGameKeyboardTest::TearDown();
        DisplayMetrics::reset();
        platform::Keyboard::shared().resetForTesting();
        platform::Screen::main().resetForTesting();
    }

    void startWithBar()
    {
        m_configure = [this](RuntimeHarness::Options& options) {
            auto fixtureScript = options.registerScript;
            options.registerScript = [fixtureScript](ScriptRegistry& registry, NativeContext& context) {
                fixtureScript(registry, context);
                registerTextInputClass(registry);
            };
            options.makeTextInput = [this] {
                InputBoxImp::PlayerServices services;
                services.rootView = [this] { return m_root; };
                services.hooks.contentScaleFactor = [] { return 2.0; };
                services.hooks.offsetForKeyBoard = [](double, bool) {};
                m_input = InputBoxImp::make(std::move(services));
                return m_input;
            };
        };
        start();
        DisplayMetrics::setViewSize(375, 667, 2);
        run(kRecorder);
    }

    OstrelWXKeyboard& bar() { return *static_cast<InputBoxImp&>(*m_input).keyboardBar(); }

    std::shared_ptr<platform::View> m_root = std::make_shared<platform::View>(platform::Rect {0, 0, 375, 667});
    std::shared_ptr<ITextInput> m_input;
};

TEST_F(MiniGameKeyboardBarTest, TheBarReportsWhileShowingAndEndsAtReturn)
{
    startWithBar();
    platform::Keyboard& keyboard = platform::Keyboard::shared();
    run("wx.showKeyboard(Object.assign(rec('a'), { defaultValue: 'hi' })); wx.showKeyboard(rec('b'));");
    EXPECT_TRUE(keyboard.isShown());
    EXPECT_EQ(bar().textField()->text(), "hi");
    step();
    EXPECT_EQ(takeGot(),
              R"(["a ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}",)"
              R"("b ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}"])");

    keyboard.type("!");
    keyboard.pressReturn();
    step();
    EXPECT_EQ(takeGot(),
              R"(["input {\"value\":\"hi!\"}","confirm {\"value\":\"hi!\",\"inputId\":0}",)"
              R"("complete {\"value\":\"hi!\"}"])");
    EXPECT_FALSE(keyboard.isShown());

    // The bar ended the editing: the next show opens it again and is answered by its report.
    run("wx.showKeyboard(rec('c'))");
    EXPECT_TRUE(keyboard.isShown());
    run("wx.hideKeyboard()");
    EXPECT_FALSE(keyboard.isShown());
    step();
    EXPECT_EQ(takeGot(), R"(["complete {\"value\":\"\"}","c ok {\"height\":451,\"errMsg\":\"showKeyboard:ok\"}"])");
}

std::string pngOf(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 120);
    ByteBuffer png = encodePng(false, pixels.data(), width, height);
    return std::string(reinterpret_cast<const char*>(png.data()), png.size());
}

std::string dataUrlOf(std::int32_t width, std::int32_t height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 200);
    return encodePngDataURL(pixels.data(), width, height, false, 0, 0);
}

const char* kImageTracker = R"(
var events = [];
function track(name, image) {
    image.onload = function (e) { events.push(name + ' load ' + image.width + 'x' + image.height + ' '
        + (e.target === image) + ' ' + image.complete); };
    image.addEventListener('error', function (e) { events.push(name + ' error ' + e.type); });
    return image;
}
var sources = [];
var loadFileWithSrc = testNative.fs.loadFileWithSrc;
testNative.fs.loadFileWithSrc = function (source) {
    sources.push(source);
    return loadFileWithSrc.apply(this, arguments);
};
)";

class MiniGameImageTest : public MiniGameFixture {
protected:
    void startGame()
    {
        std::string pic = pngOf(3, 2);
        m_server.server().Get("/img/pic.png", [pic](const httplib::Request&, httplib::Response& response) {
            response.set_content(pic, "image/png");
        });
        m_server.server().Get("/img/missing.png",
                              [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        m_configure = [this](RuntimeHarness::Options& options) {
            options.bundleAdditions.push_back("ostrel_native.global.testNative = require('native');");
            auto fixtureScript = options.registerScript;
            options.registerScript = [this, fixtureScript](ScriptRegistry& registry, NativeContext& context) {
                fixtureScript(registry, context);
                m_graphics.registerScript(registry);
            };
        };
        start();
        run(kImageTracker);
    }

    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t count = 0;
        for (const HttpTestServer::Request& request : m_server.requests())
            count += request.path == path;
        return count;
    }

    HttpTestServer m_server;
    GraphicsLibrary m_graphics;
};

TEST_F(MiniGameImageTest, ImagesOfOneSourceShareItsDownload)
{
    startGame();
    std::string url = m_server.url("/img/pic.png");
    run("var a = track('a', wx.createImage()); var b = track('b', wx.createImage()); a.src = '" + url + "'; b.src = '"
        + url + "'; GameGlobal.early = a.complete + ' ' + typeof a.nativeImage.nativeId;");
    EXPECT_EQ(text("GameGlobal.early"), "false number");
    ASSERT_TRUE(waitFor("events.length >= 2")) << json("events");
    step(3);
    // The two decodes run on workers and end in either order.
    EXPECT_EQ(json("events.slice().sort()"), R"(["a load 3x2 true true","b load 3x2 true true"])");
    EXPECT_EQ(requestsTo("/img/pic.png"), 1u);
    EXPECT_EQ(json("sources.length"), "1");

    // A failed source: one console line, "error" for every image that waited for it.
    std::string missing = m_server.url("/img/missing.png");
    run("events = []; a.src = '" + missing + "'; b.src = '" + missing + "';");
    ASSERT_TRUE(waitFor("events.length >= 2")) << json("events");
    step(3);
    EXPECT_EQ(json("events"), R"(["a error error","b error error"])");
    EXPECT_EQ(m_harness->countLogLines("Downloading " + missing + " FAILED. error: "), 1u);
    EXPECT_EQ(requestsTo("/img/missing.png"), 1u);
}

TEST_F(MiniGameImageTest, DataUrlsAreDecodedWithoutAnyFile)
{
    startGame();
    run("var a = track('a', wx.createImage()); a.src = '" + dataUrlOf(5, 4) + "';");
    ASSERT_TRUE(waitFor("events.length >= 1")) << json("events");
    EXPECT_EQ(json("events"), R"(["a load 5x4 true true"])");
    EXPECT_EQ(json("sources"), "[]");
    EXPECT_EQ(text("a.src.slice(0, 22)"), "data:image/png;base64,");

    // A falsy src is only kept; an object that is no text only clears complete.
    run("a.src = ''; GameGlobal.afterEmpty = a.complete; a.src = {}; GameGlobal.afterObject = a.complete;");
    step(3);
    EXPECT_EQ(text("GameGlobal.afterEmpty + ' ' + GameGlobal.afterObject"), "true false");
    EXPECT_EQ(json("sources"), "[]");
    EXPECT_EQ(json("events.length"), "1");
}

TEST_F(MiniGameImageTest, ANewSrcDuringASharedDownloadKeepsItsOwnPicture)
{
    startGame();
    std::string url = m_server.url("/img/pic.png");
    // b joins a's download, then takes a picture of its own before the download answers.
    run("var a = track('a', wx.createImage()); var b = track('b', wx.createImage()); a.src = '" + url + "'; b.src = '"
        + url + "'; b.src = '" + dataUrlOf(5, 4) + "';");
    ASSERT_TRUE(waitFor("events.length >= 2")) << json("events");
    step(10);
    EXPECT_EQ(text("events.slice().sort().join()"), "a load 3x2 true true,b load 5x4 true true");
    EXPECT_EQ(text("b.width"), "5");
}

const char* kAudioTracker = R"(
var heard = [];
function listen(ctx, name) {
    ['Canplay', 'Play', 'Pause', 'Stop', 'Ended', 'Error'].forEach(function (kind) {
        ctx['on' + kind](function (data) { heard.push(name + ' ' + kind + (data ? ' ' + JSON.stringify(data) : '')); });
    });
    return ctx;
}
function count(entry) {
    return heard.filter(function (each) { return each === entry; }).length;
}
)";

class MiniGameAudioTest : public MiniGameFixture {
protected:
    void startGame()
    {
        constexpr int kRate = 22050;
        std::string tones = m_container.path() + "/tones/";
        std::filesystem::create_directories(tones);
        EXPECT_TRUE(writeSineWav(tones + "short.wav", kRate, 1, kRate / 5));
        // Long enough to be streamed, which is what reports the time while playing.
        EXPECT_TRUE(writeSineWav(tones + "long.wav", 44100, 2, 44100 * 7));
        std::string shortTone = fileBytes(tones + "short.wav");
        std::string longTone = fileBytes(tones + "long.wav");
        m_server.server().Get("/a/short.wav", [shortTone](const httplib::Request&, httplib::Response& response) {
            response.set_content(shortTone, "audio/wav");
        });
        m_server.server().Get("/a/long.wav", [longTone](const httplib::Request&, httplib::Response& response) {
            response.set_content(longTone, "audio/wav");
        });
        m_server.server().Get("/a/missing.wav",
                              [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        m_configure = [](RuntimeHarness::Options& options) {
            options.makeMediaSystem = [](NativeContext& context) { return std::make_unique<MediaSystem>(context); };
        };
        start();
        run(kAudioTracker);
    }

    std::string url(const std::string& path) { return m_server.url(path); }

    HttpTestServer m_server;
};

TEST_F(MiniGameAudioTest, TheLatestSrcWinsAndPlaysToItsEnd)
{
    startGame();
    run("var ctx = listen(wx.createInnerAudioContext(), 'a'); ctx.src = '" + url("/a/long.wav") + "'; ctx.src = '"
        + url("/a/short.wav") + "';");
    EXPECT_EQ(text("ctx.src"), url("/a/short.wav"));
    ASSERT_TRUE(waitFor("count('a Canplay') === 1")) << json("heard");
    EXPECT_NEAR(m_harness->number("ctx.duration"), 0.2, 0.01);
    run("ctx.play()");
    ASSERT_TRUE(waitFor("count('a Ended') === 1")) << json("heard");
    step(10);
    // The first answer never reached the native side: one can-play, for the short tone.
    EXPECT_EQ(json("heard"), R"(["a Canplay","a Play","a Ended"])");
    EXPECT_TRUE(truth("ctx.obeyMuteSwitch === false"));
    run("ctx.obeyMuteSwitch = true; ctx.loop = true; ctx.volume = 0.5;");
    EXPECT_TRUE(truth("ctx.obeyMuteSwitch === false && ctx.loop === true && Math.abs(ctx.volume - 0.5) < 1e-6"));
}

TEST_F(MiniGameAudioTest, AMissingSourceGivesTheErrorRecord)
{
    startGame();
    run("var ctx = listen(wx.createInnerAudioContext(), 'a'); ctx.src = '" + url("/a/missing.wav")
        + "';"
          "var other = listen(wx.createInnerAudioContext(), 'b'); other.src = 'no/such/file.wav';"
          // A URL without a path is refused before any request.
          "var third = listen(wx.createInnerAudioContext(), 'c'); third.src = '"
        + url("") + "';");
    ASSERT_TRUE(waitFor("heard.length >= 3")) << json("heard");
    step(3);
    EXPECT_EQ(text("heard.slice().sort().join('|')"),
              R"(a Error {"errMsg":"未知错误","errCode":-1}|b Error {"errMsg":"未知错误","errCode":-1}|)"
              R"(c Error {"errMsg":"未知错误","errCode":-1})");
}

TEST_F(MiniGameAudioTest, TimeUpdatesFollowTheListenersReallyHeld)
{
    startGame();
    // Two ons and one off of the same listener leave one; an off of one never added takes nothing.
    run("var ctx = wx.createInnerAudioContext(); var times = 0; function tick() { times++; }"
        "ctx.onTimeUpdate(tick); ctx.onTimeUpdate(tick); ctx.offTimeUpdate(tick); ctx.offTimeUpdate(function () {});"
        "ctx.onCanplay(function () { ctx.play(); }); ctx.src = '"
        + url("/a/long.wav") + "';");
    ASSERT_TRUE(waitFor("times >= 2")) << text("times");
    EXPECT_FALSE(truth("ctx.paused"));
    run("ctx.stop()");
}

// Contexts a game made and forgot right after setting their source, heard only through their
// own can-play listeners: every one reports although a full collection runs between all steps.
TEST_F(MiniGameAudioTest, ContextsKeptOnlyByTheirListenersReportTheirLoad)
{
    startGame();
    run("var ready = 0; (function () {"
        "  for (var i = 0; i < 5; ++i) {"
        "    var ctx = wx.createInnerAudioContext(); ctx.onCanplay(function () { ++ready; }); ctx.src = '"
        + url("/a/short.wav") + "';  }})();");
    for (int i = 0; i < 6000 && m_harness->number("ready") < 5; ++i) {
        m_harness->engine().garbageCollect();
        drainFinalizedObjects();
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(m_harness->number("ready"), 5);
}

TEST_F(MiniGameAudioTest, AfterDestroyNothingReachesTheNativeSide)
{
    startGame();
    // The answer of a load still in flight is dropped.
    run("var ctx = listen(wx.createInnerAudioContext(), 'a'); ctx.src = '" + url("/a/short.wav") + "'; ctx.destroy();");
    for (int i = 0; i < 50 && m_server.requestCount() == 0; ++i)
        step();
    step(30);
    EXPECT_EQ(json("heard"), "[]");
    std::string all = "ctx.play(); ctx.pause(); ctx.stop(); ctx.seek(1); ctx.destroy(); ctx.src = 'x';"
                      "ctx.autoplay = true; ctx.loop = true; ctx.volume = 1;"
                      "ctx.onTimeUpdate(function () {}); ctx.offTimeUpdate(function () {}); ctx.onPlay(function () {});"
                      "GameGlobal.values = [ctx.src, ctx.autoplay, ctx.loop, ctx.obeyMuteSwitch, ctx.duration,"
                      " ctx.currentTime, ctx.buffered, ctx.paused, ctx.volume];";
    EXPECT_EQ(text("(function () { try { " + all + " return 'none'; } catch (e) { return String(e); } })()"), "none");
    EXPECT_EQ(json("GameGlobal.values"), R"(["",false,false,false,0,0,0,false,0])");
}

} // namespace
} // namespace ostrel::test
