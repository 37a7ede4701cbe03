/*
 * Drives the facade that a host app talks to and reads the effects back from elsewhere: the option
 * store, the player and its context, the FPS board, the window and the network state. The tests
 * that start a game set options or config first, because startGame is the step that turns the
 * config into option texts. Options, board and network flags are reached through static calls, so
 * they are shared state rather than part of one facade.
 */
#include "tests/ios/PlayerFixture.h"

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/ios/OstrelEAGLView.h"
#include "runtime/ios/OstrelNativeIOS.h"
#include "runtime/ios/OstrelRenderTicker.h"

using namespace ostrel;

namespace {

class FacadeTest : public test::PlayerFixture {
protected:
    // The facade makes its own player, so m_player is pointed at that one; the facade must be kept
    // by the test that asked for it.
    std::shared_ptr<OstrelNativeIOS> makeFacade()
    {
        auto facade = OstrelNativeIOS::create();
        m_player = facade->player();
        return facade;
    }
    void TearDown() override
    {
        // The board is reached through a static call and would outlive the test that started a
        // game. ConfigValuesBecomeTheirTexts expects none, so it has to go here.
        FPSBoardIos::destroy();
        test::PlayerFixture::TearDown();
    }
};

TEST_F(FacadeTest, DefaultConfigGivesTheExactOptionTexts)
{
    useRecordingScripts();
    auto facade = makeFacade();
    // The facade's own keys win over the host's.
    facade->setOption("http://host.example/ignored", "Entry");
    // setOption takes the value first and the key second, the reverse of the map below. This key
    // is not one the config writes, so it survives startGame, while the host's Entry is replaced
    // by the URL.
    facade->setOption("kept", "wx.gameId");
    facade->startGame("http://example.test/index.html");

    const std::map<std::string, std::string> expected = {
        {"Entry", "http://example.test/index.html"},
        {"fps.logTime", "30"},
        {"nativeRender", "YES"},
        {"nativeGLBatch", "NO"},
        {"loadingTimeout", "0"},
        {"preloadPath", ""},
        {"transparent", "0"},
        {"wx.gameId", "kept"},
    };
    for (const auto& [key, value] : expected) {
        // Without a default argument the lookup returns an optional, which tells a missing key
        // from an empty text such as preloadPath's. The ASSERT must come before the dereference.
        std::optional<std::string> actual = getOptionString(key);
        ASSERT_TRUE(actual.has_value()) << key;
        EXPECT_EQ(*actual, value) << key;
    }
    EXPECT_NE(FPSBoardIos::board(), nullptr);
    EXPECT_TRUE(facade->gameStarted());
    EXPECT_TRUE(facade->player()->getDirectorCaller()->isRunning());

    // Once only.
    facade->startGame("http://example.test/second.html");
    EXPECT_EQ(getOptionString("Entry", ""), "http://example.test/index.html");
    facade->destroy();
    // destroy() drops the player and clears the options, but the facade object itself can still be
    // asked.
    EXPECT_EQ(facade->player(), nullptr);
    EXPECT_FALSE(getOptionString("Entry").has_value());
}

TEST_F(FacadeTest, ConfigValuesBecomeTheirTexts)
{
    useRecordingScripts();
    auto facade = makeFacade();
    // A reference to the facade's own config: the setters act on it directly, and have to run
    // before startGame reads it.
    OstrelNativeConfig& config = facade->config();
    config.setShowFPS(false);
    config.setFpsLogTime(7);
    config.setDisableNativeRender(true);
    config.setEnableGLBatch(true);
    config.setLoadingTimeout(15);
    config.setTransparentGameView(true);
    config.setPreloadPath("/pre/load");
    facade->startGame("u");
    EXPECT_EQ(getOptionString("fps.logTime", ""), "7");
    // The setter is phrased the other way round from the option: disabling set to true gives "NO".
    EXPECT_EQ(getOptionString("nativeRender", ""), "NO");
    EXPECT_EQ(getOptionString("nativeGLBatch", ""), "YES");
    // The config counts in seconds and the option in milliseconds: 15 * 1000 gives "15000".
    EXPECT_EQ(getOptionString("loadingTimeout", ""), "15000");
    EXPECT_EQ(getOptionString("transparent", ""), "1");
    EXPECT_EQ(getOptionString("preloadPath", ""), "/pre/load");
    EXPECT_EQ(FPSBoardIos::board(), nullptr);
    // A transparent game view shows what lies under it.
    EXPECT_EQ(facade->player()->eaglView()->backgroundColor(), (platform::Color {0, 0, 0, 0}));
}

TEST_F(FacadeTest, AHostsGLBatchOptionIsNotOverwrittenByTheConfig)
{
    useRecordingScripts();
    auto facade = makeFacade();
    // As `ostrel-player --option nativeGLBatch=true` sets it.
    facade->setOption("true", "nativeGLBatch");
    // The option has already changed the config at this point. That is why startGame, which writes
    // the key from the config, ends with "YES" and not with the default "NO".
    EXPECT_TRUE(facade->config().enableGLBatch());
    facade->startGame("u");
    EXPECT_EQ(getOptionString("nativeGLBatch", ""), "YES");
    EXPECT_TRUE(getOptionBool("nativeGLBatch", false));
}

TEST_F(FacadeTest, CallsBeforeStartAreDroppedExceptTheBridgeRegistration)
{
    auto facade = makeFacade();
    facade->setExternalInterface("early", [](const std::string&) {});
    EXPECT_TRUE(ExternalInterface::isRegistered("early"));

    facade->pause();
    facade->callExternalInterface("f", "v");
    // Player and context exist before startGame, so the count can be read; 0 shows that the
    // earlier pause() never reached the context.
    EXPECT_EQ(facade->player()->getContext()->pauseCount(), 0);

    useRecordingScripts();
    facade->startGame("u");
    facade->pause();
    EXPECT_EQ(facade->player()->getContext()->pauseCount(), 1);
    facade->resume();
    EXPECT_TRUE(facade->player()->getContext()->running());
    EXPECT_TRUE(ExternalInterface::isRegistered("early"));
}

TEST_F(FacadeTest, InitWithViewControllerMakesATransparentKeyWindowWhenThereIsNone)
{
    auto facade = makeFacade();
    auto controller = std::make_shared<platform::ViewController>();
    EXPECT_TRUE(facade->initWithViewController(controller));
    ASSERT_NE(facade->window(), nullptr);
    EXPECT_TRUE(facade->window()->isKeyWindow());
    EXPECT_EQ(facade->window()->rootViewController(), controller);
    EXPECT_EQ(facade->window()->backgroundColor(), (platform::Color {1, 1, 1, 0}));
    EXPECT_EQ(facade->getRootViewController(), controller);

    // With a window already there the facade uses it and makes none.
    auto other = OstrelNativeIOS::create();
    auto second = std::make_shared<platform::ViewController>();
    other->initWithViewController(second);
    EXPECT_EQ(other->window(), nullptr);
}

TEST_F(FacadeTest, NetworkStateTextsAndChanges)
{
    auto facade = makeFacade();
    EXPECT_EQ(facade->getRuntimeVersion(), "1.1.2");
    EXPECT_EQ(facade->getNetworkState(), "ReachableViaWiFi");
    std::vector<std::string> changes;
    facade->setNetworkStatusChangeCallback([&changes](const std::string& state) { changes.push_back(state); });

    // Three flag changes follow, but the callback is driven by the status derived from them: no
    // flags gives NotReachable, Reachable with IsWWAN gives ReachableViaWWAN, and adding IsDirect
    // leaves that as it is. Hence two entries.
    platform::Reachability::setFlagsForTesting(0);
    platform::Reachability::setFlagsForTesting(platform::Reachability::Reachable | platform::Reachability::IsWWAN);
    // Same status, other flags: nothing.
    platform::Reachability::setFlagsForTesting(platform::Reachability::Reachable | platform::Reachability::IsWWAN
                                               | platform::Reachability::IsDirect);
    EXPECT_EQ(changes, (std::vector<std::string> {"NotReachable", "ReachableViaWWAN"}));
    EXPECT_EQ(facade->getNetworkState(), "ReachableViaWWAN");

    facade->destroy();
    EXPECT_EQ(facade->getNetworkState(), "");
    // The released listener no longer calls the host.
    platform::Reachability::setFlagsForTesting(0);
    EXPECT_EQ(changes.size(), 2u);
}

} // namespace
