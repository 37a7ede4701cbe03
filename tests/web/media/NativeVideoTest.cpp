// NativeVideo and the page's video element on a clip of ten differently
// coloured pictures made by the test and served by a loopback server. The
// media clock is stepped by hand; the player is presented over a view
// controller of the test's own.

#include "platform/loop/RunLoop.h"
#include "platform/media/MediaClock.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/MediaPlayerItem.h"
#include "platform/media/SystemVolume.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/ViewController.h"
#include "runtime/core/DomParserHost.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/media/OstrelAVPlayerViewController.h"
#include "tests/support/VideoFixtures.h"
#include "tests/web/loader/ScriptRequestTestFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::test;

namespace {

// Shared by startWithDocument, which creates the parser, the installer below, whose signature
// leaves no room to pass it in, and TearDown, which lets it go. It stays null in tests that call
// only start().
DomParser* s_videoParser = nullptr;

void installVideoTestParser(JSContextRef ctx, JSObjectRef target)
{
    // Reads the static at install time, so the parser has to exist before the harness starts;
    // startWithDocument creates it first for that reason.
    setPropertyByName(ctx, target, "DomParser", toScriptValue(ctx, s_videoParser));
}

// Answers nothing, because the test document is an empty body with no scripts to fetch or run.
// loadScript takes ownership of its callback and drops it uncalled.
struct VideoParserHost final : DomParserHost {
    void loadScript(const char*, std::unique_ptr<ScriptLoadCallback>) override { }
    void runScriptFile(const char*) override { }
    void evaluate(const char*, const char*, std::int32_t) override { }
    void onHtmlLoaded() override { }
    void reserved() override { }
    void logError(const char*, const char*) override { }
};

// Each event becomes one "name:type" entry, in order of arrival. Tests compare the whole joined
// log, so an extra, missing or misplaced event fails them. count matches entire entries only.
const char* kVideoRecorder = R"(
var log = [];
function track(target, name) {
    ["canplay", "ended", "error", "waiting", "play"].forEach(function (type) {
        target.addEventListener(type, function () { log.push(name + ":" + type); });
    });
    return target;
}
function count(entry) {
    return log.filter(function (each) { return each === entry; }).length;
}
)";

class NativeVideoTest : public ScriptRequestFixture {
protected:
    void SetUp() override
    {
        // Comes first, since the lines below use the base fixture's work directory and server.
        ScriptRequestFixture::SetUp();
        // From here on playback time moves only through MediaClock::advance, so a test can expect
        // an exact position. The setting is static and outlives the test; TearDown turns it off
        // again.
        platform::MediaClock::setStepped(true);
        m_clip = m_work + "clip.mp4";
        // The helper returns an error text, empty on success. Ten pictures in a clip that lasts
        // one second give each a tenth of a second: picture 3 is the one shown from 0.3 to 0.4 s.
        // A failure here keeps the test body from running.
        ASSERT_EQ(encodeColourClip(m_clip, 64, 48, 10, tenColours()), "");
        std::ifstream in(m_clip, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        std::string clipBytes = bytes.str();
        // The handler keeps its own copy of the bytes, as it is called long after the local string
        // has gone.
        m_server.server().Get("/game/clip.mp4", [clipBytes](const httplib::Request&, httplib::Response& response) {
            response.set_content(clipBytes, "video/mp4");
        });
    }

    void TearDown() override
    {
        // The parser goes before the base fixture is torn down. Clearing the pointer matters
        // because it is static: otherwise the next test's TearDown would destroy and release the
        // same parser again.
        if (s_videoParser) {
            s_videoParser->destroy();
            s_videoParser->release();
            s_videoParser = nullptr;
        }
        ScriptRequestFixture::TearDown();
        // Hooks, clock mode and output volume belong to the process, not to the fixture. The
        // volume test, for one, ends with the output volume at 0, which later tests would inherit.
        DomParser::setWrapperHooks(nullptr, nullptr);
        platform::MediaClock::setStepped(false);
        platform::SystemVolume::setOutputVolume(1);
    }

    void start(bool withHost = true)
    {
        RuntimeHarness::Options options;
        // Without this option the runtime has no controller to present a player over, which is the
        // case the last test needs. With it, the player appears on m_host, where presented()
        // looks.
        if (withHost)
            options.hostViewController = [this] { return m_host; };
        startRuntime(std::move(options));
        run(kVideoRecorder);
    }

    // Page answers and the items' status changes both arrive: frames and main-loop turns.
    bool settle(const std::string& expression)
    {
        // The limit is in real time and only bounds a hang. The media clock is not advanced while
        // waiting, so a playing video stays where it is.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The expression is tested before the deadline, so one that already holds returns true
        // without turning either loop.
        while (!m_harness->boolean(expression)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            platform::RunLoop::main().runOnce();
            m_harness->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::shared_ptr<platform::PlayerViewController> presented() const
    {
        // Gives null both when nothing is presented and when the presented controller is not a
        // player, so callers need a single check.
        return std::dynamic_pointer_cast<platform::PlayerViewController>(m_host->presentedViewController());
    }

    // The colour at the centre of the presented player's picture is within tolerance.
    ::testing::AssertionResult showsColour(std::size_t index)
    {
        std::shared_ptr<platform::PlayerViewController> controller = presented();
        if (!controller)
            return ::testing::AssertionFailure() << "no player presented";
        platform::VideoFrame frame;
        if (!controller->playerView()->currentFrame(frame))
            return ::testing::AssertionFailure() << "no picture";
        const Rgb& expected = tenColours()[index];
        // Byte offset of the middle pixel in tightly packed rows of four bytes a pixel. For a 64
        // by 48 picture that is (24 * 64 + 32) * 4 = 6272.
        std::size_t at = (static_cast<std::size_t>(frame.height / 2) * static_cast<std::size_t>(frame.width)
                          + static_cast<std::size_t>(frame.width / 2))
            * 4;
        // Compares red, green and blue and leaves out alpha. The allowance of 16 per channel is
        // there because video encoding does not keep colours exact.
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(frame.rgba[at + c] - expected[c]) > 16)
                return ::testing::AssertionFailure() << "picture at " << frame.time << " is not colour " << index;
        }
        return ::testing::AssertionSuccess();
    }

    std::string logText() { return text("log.join(',')"); }

    // The lambdas given to the harness capture this and hand out this same controller. GoogleTest
    // builds a new fixture object for each test, so no presentation carries over.
    std::shared_ptr<platform::ViewController> m_host = std::make_shared<platform::ViewController>();
    std::string m_clip;
};

// The element layer and the registry's parser: the test's parser replaces the web library's.
class NativeVideoElementTest : public NativeVideoTest {
protected:
    void startWithDocument()
    {
        // Must come before m_harness->start(), because the installer copies the static pointer
        // into the script context.
        s_videoParser = new DomParser(std::make_unique<VideoParserHost>());
        RuntimeHarness::Options options;
        options.hostViewController = [this] { return m_host; };
        options.url = m_server.url("/game/index.html");
        // The DomParser installer is added after the web library has registered its own classes,
        // as it is meant to take over that name.
        options.registerScript = [this](ScriptRegistry& registry, NativeContext& context) {
            m_web = std::make_unique<WebLibrary>(context);
            m_web->registerScript(registry);
            registry.addClassInstaller("DomParser", installVideoTestParser);
        };
        // Options are copied here, not moved as in start(), because options.url is read again
        // below for the game URL and the document.
        m_harness = std::make_unique<RuntimeHarness>(options);
        m_harness->start();
        // The network is started, told the game URL and given to the web library before the
        // document loads, so that both the page and its later video requests find it in place.
        m_network = std::make_unique<Network>(nullptr);
        ASSERT_TRUE(m_network->start());
        m_network->resourceLocator()->setGameUrl(options.url.c_str());
        m_web->setNetwork(m_network.get());
        s_videoParser->start();
        s_videoParser->loadHtmlText(options.url, "<html><body></body></html>");
        run(kVideoRecorder);
    }
};

// Follows one clip from load to a second play, reading time, picture and events after each step of
// the clock.
TEST_F(NativeVideoElementTest, PlaysFullScreenShowsTheSteppedPictureAndEndsOnce)
{
    startWithDocument();
    // play() is called in the same script as load(), before any answer can have arrived, to show
    // that such a call is not remembered.
    run("var v = track(document.createElement('video'), 'v'); v.src = '" + m_server.url("/game/clip.mp4")
        + "'; v.load(); v.play();");
    ASSERT_TRUE(settle("count('v:canplay') === 1")) << logText();
    // The play before "canplay" was not kept.
    EXPECT_EQ(m_host->presentedViewController(), nullptr);
    EXPECT_EQ(text("v.style.zIndex"), "-88888");
    EXPECT_NEAR(number("v.duration"), 1.0, 0.01);

    run("v.play();");
    std::shared_ptr<platform::PlayerViewController> controller = presented();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->modalPresentationStyle(), platform::ViewController::ModalPresentationStyle::FullScreen);
    EXPECT_FALSE(controller->updatesNowPlayingInfoCenter());
    EXPECT_EQ(controller->player()->rate(), 1);
    EXPECT_TRUE(showsColour(0));
    // 0.35 s lies within the fourth picture, index 3, well away from the changes at 0.3 and 0.4,
    // so rounding cannot pick a neighbour.
    platform::MediaClock::advance(0.35);
    EXPECT_TRUE(showsColour(3));
    EXPECT_NEAR(number("v.currentTime"), 0.35, 1e-6);

    // Takes the position to 1.05 s, past the end of the one-second clip. "ended" is in the log
    // right after the call, with no turn of a loop; the further 0.5 s must not add another.
    platform::MediaClock::advance(0.7);
    EXPECT_EQ(logText(), "v:canplay,v:ended");
    platform::MediaClock::advance(0.5);
    m_harness->step(2);
    EXPECT_EQ(number("count('v:ended')"), 1);

    // A play after the end starts from the beginning; "play" listeners were never taken.
    controller->dismissViewControllerAnimated(false);
    run("v.play();");
    EXPECT_NEAR(number("v.currentTime"), 0.0, 1e-6);
    EXPECT_TRUE(showsColour(0));
    // Still 1: dismissing the player after the clip had ended by itself sent no second "ended",
    // and the new play has not reached its end.
    EXPECT_EQ(number("count('v:ended')"), 1);
    EXPECT_EQ(number("count('v:play')"), 0);
}

// Videos script made, loaded and forgot, heard only through their own listeners: each reports
// that it can play, or that it failed, although a full collection runs between all steps; then
// it holds nothing back from the collector.
TEST_F(NativeVideoTest, VideosKeptOnlyByTheirListenersReportTheirLoadThenGo)
{
    start();
    // The collection only finalizes script wrappers; draining then handles the finalized objects,
    // so boundObjectCount() is read after both.
    auto collect = [this] {
        m_harness->engine().garbageCollect();
        drainFinalizedObjects();
    };
    // Clears what starting the runtime left behind, so that the baseline does not include objects
    // a later collection would take anyway.
    collect();
    const std::size_t before = boundObjectCount();
    // The enclosing function keeps n out of the page's globals, so once it returns no page
    // variable holds a video. Videos 0 to 2 load the clip and 3 and 4 a file that does not exist,
    // hence three ready and two failed.
    run("var ready = 0, failed = 0; (function () {"
        "  for (var i = 0; i < 5; ++i) {"
        "    var n = new ostrel_native.NativeVideo();"
        "    n.addEventListener('canplay', function () { ++ready; });"
        "    n.addEventListener('error', function () { ++failed; });"
        "    n.src = i < 3 ? '"
        + m_clip + "' : '" + m_work
        + "none.mp4'; n.load();"
          "  }"
          "})();");
    // Written out in place of settle(), because a full collection has to run before every turn of
    // the loops.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number("ready + failed") < 5 && std::chrono::steady_clock::now() < deadline) {
        collect();
        platform::RunLoop::main().runOnce();
        m_harness->step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(number("ready"), 3);
    EXPECT_EQ(number("failed"), 2);
    collect();
    // Only their listeners' proxies may be left.
    EXPECT_LE(boundObjectCount(), before);
}

// Closing the player by hand at 0.2 s counts as the end. Advancing far past the clip afterwards
// must stay silent, while a new play gets an "ended" of its own.
TEST_F(NativeVideoTest, EarlyCloseEndsOnceAndTheLaterEndDoesNotRepeatIt)
{
    start();
    run("var n = track(new ostrel_native.NativeVideo(), 'n'); n.src = '" + m_clip + "'; n.load();");
    ASSERT_TRUE(settle("count('n:canplay') === 1")) << logText();
    run("n.play();");
    platform::MediaClock::advance(0.2);
    ASSERT_TRUE(presented());
    presented()->dismissByUser();
    EXPECT_EQ(m_host->presentedViewController(), nullptr);
    EXPECT_EQ(logText(), "n:canplay,n:ended");
    platform::MediaClock::advance(2.0);
    EXPECT_EQ(number("count('n:ended')"), 1);
    // The next play starts over and can end again.
    run("n.play();");
    EXPECT_NEAR(number("n.currentTime"), 0.0, 1e-6);
    // The play began at 0, so 1.1 s passes the end of the one-second clip and brings the second
    // "ended".
    platform::MediaClock::advance(1.1);
    EXPECT_EQ(number("count('n:ended')"), 2);
}

TEST_F(NativeVideoTest, MissingFileCallsErrorAndAReplacedItemIsIgnored)
{
    start();
    run("var a = track(new ostrel_native.NativeVideo(), 'a'); a.src = '" + m_work + "none.mp4'; a.load();");
    ASSERT_TRUE(settle("count('a:error') === 1")) << logText();
    EXPECT_EQ(logText(), "a:error");

    // The failing item is replaced before its status arrives: only the new item is heard.
    run("log = []; var b = track(new ostrel_native.NativeVideo(), 'b'); b.src = '" + m_work
        + "none.mp4'; b.load(); b.src = '" + m_clip + "'; b.load();");
    ASSERT_TRUE(settle("count('b:canplay') === 1")) << logText();
    // Extra turns of both loops give a late answer for the replaced item time to show up in the
    // log before it is compared.
    m_harness->step(2);
    platform::RunLoop::main().runOnce();
    EXPECT_EQ(logText(), "b:canplay");
}

// The property works in both directions: writing it sets the device volume, and a change made on
// the device is what it reads next. NaN is taken as 0.
TEST_F(NativeVideoTest, VolumeIsTheDeviceOutputVolume)
{
    start();
    run("var n = new ostrel_native.NativeVideo(); n.volume = 0.25;");
    EXPECT_FLOAT_EQ(platform::SystemVolume::outputVolume(), 0.25f);
    platform::SystemVolume::setOutputVolume(0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(number("n.volume")), 0.5f);
    run("n.volume = NaN;");
    EXPECT_FLOAT_EQ(platform::SystemVolume::outputVolume(), 0.0f);
}

TEST_F(NativeVideoTest, WithoutAHostViewControllerPlayLogsOnceAndDoesNothing)
{
    start(false);
    run("var n = track(new ostrel_native.NativeVideo(), 'n'); n.src = '" + m_clip + "'; n.load();");
    ASSERT_TRUE(settle("count('n:canplay') === 1")) << logText();
    // Two plays, one log line: the message must not repeat for each call. Nothing starts, so
    // advancing the clock by 2 s leaves the position at 0 and sends no "ended".
    run("n.play(); n.play();");
    platform::MediaClock::advance(2.0);
    EXPECT_EQ(m_harness->countLogLines("no view controller to present the player"), 1u);
    EXPECT_EQ(logText(), "n:canplay");
    EXPECT_EQ(number("n.currentTime"), 0);
}

} // namespace
