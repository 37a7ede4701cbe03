/*
 * Checks how the answer to the launch query decides whether logins go through, and how the web
 * progress line moves over time. The startup tests set the server's reply, launch the SDK, then
 * ask for a login: a web address in the reply brings up an update prompt in the game view and
 * turns logins down, while other replies leave the login window free to open. The utility under
 * test is a shared instance, so its state has to be reset between runs. The progress test works on
 * a manual clock and needs no server.
 */
#include "sdk/channel/core/startup/CVSdkInitUtil.h"
#include "sdk/channel/core/ui/CVWebProgressLayer.h"
#include "tests/sdk/channel/core/login/LoginWindowFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using channel::CorvaneLoginFailure;
using channel::CorvaneSDK;
using channel::CVSdkInitUtil;
using channel::CVUpdateView;

class StartUpUtilityTest : public LoginWindowTest {
protected:
    void SetUp() override
    {
        LoginWindowTest::SetUp();
        // Reset before the test as well as after it, because an address kept from an earlier
        // launch would refuse logins here.
        CVSdkInitUtil::sharedInstance().resetForTesting();
        // The SDK's own parts: the real utility, login window and ball.
        CorvaneSDK::setParts(nullptr);
    }
    void TearDown() override
    {
        CVSdkInitUtil::sharedInstance().resetForTesting();
        LoginWindowTest::TearDown();
    }

    std::vector<std::shared_ptr<CVUpdateView>> prompts() const
    {
        // Looks only at the direct subviews of the game view and returns its own list, so callers
        // can remove prompts while walking through it.
        std::vector<std::shared_ptr<CVUpdateView>> found;
        for (const auto& view : game->subviews()) {
            if (auto prompt = std::dynamic_pointer_cast<CVUpdateView>(view))
                found.push_back(prompt);
        }
        return found;
    }

    // Asks for a login through the SDK's entry; answers the failures it reported at once.
    std::vector<std::pair<int, std::string>> login()
    {
        std::vector<std::pair<int, std::string>> refused;
        CorvaneSDK::loadLoginViewResultSuccess({}, [&](const CorvaneLoginFailure& failure) {
            // Checked on each refusal, so a login that fails for some other reason fails the test
            // even where only the number of refusals is compared.
            EXPECT_EQ(failure.kind, CorvaneLoginFailure::Kind::UpdateNeeded);
            refused.push_back({failure.code, failure.message});
        });
        return refused;
    }

    void launchWith(const std::string& reply)
    {
        server->answerJson("Service/getkefu", reply);
        // Requests add up over a test, so the count is taken before launching and the wait is for
        // one more. A fixed number would be met too early on the second launch.
        std::size_t before = requestsFor("Service/getkefu");
        CorvaneSDK::didFinishLaunching();
        ASSERT_TRUE(waitForRequests("Service/getkefu", before + 1));
    }
};

TEST_F(StartUpUtilityTest, OnlyAWebUpdateAddressPromptsAndRefusesLogins)
{
    // The url column is raw JSON with its own quotes, so the last row sends a real null and not
    // the word in a string.
    struct Case {
        const char* url;
        bool update;
    } cases[] = {
        {R"("https://update.example/app")", true},
        {R"("http://update.example/app")", true},
        {R"("ftp://x")", false},
        {R"("javascript:x")", false},
        {R"("javascript://x")", false},
        {R"("letters")", false},
        {R"("")", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The rows share one game view and one utility, so both are cleared first; a prompt left
        // from the https row would otherwise be counted in the next.
        CVSdkInitUtil::sharedInstance().resetForTesting();
        for (const auto& prompt : prompts())
            prompt->removeFromSuperview();
        launchWith(std::string(R"({"code":1,"data":{"url":)") + c.url + "}}");
        ASSERT_TRUE(CVSdkInitUtil::sharedInstance().sharedURLCache());
        EXPECT_EQ(CVSdkInitUtil::sharedInstance().sharedURLCache()->diskPath, "nsurlcache");
        EXPECT_EQ(prompts().size(), c.update ? 1u : 0u);
        // Login windows opened by earlier rows are still counted, so each row compares with the
        // number just before its own login.
        std::size_t windows = openLoginWindows().size();
        auto refused = login();
        if (c.update) {
            EXPECT_EQ(refused, (std::vector<std::pair<int, std::string>> {{-10, "SDK需要更新"}}));
            EXPECT_EQ(openLoginWindows().size(), windows) << "no login window";
        } else {
            EXPECT_TRUE(refused.empty());
            EXPECT_EQ(openLoginWindows().size(), windows + 1);
        }
    }
}

TEST_F(StartUpUtilityTest, RefusedLoginsBringTheOnePromptForwardAndItOpensTheAddressOutside)
{
    launchWith(R"({"code":1,"data":{"url":"https://update.example/app"}})");
    ASSERT_EQ(prompts().size(), 1u);
    auto prompt = prompts()[0];
    // The middle of a 375 by 667 area, that is 187.5 and 333.5.
    EXPECT_EQ(prompt->center(), (platform::Point {375.0 / 2, 667.0 / 2}));
    auto other = std::make_shared<platform::View>();
    // Added after the prompt and so in front of it. Without this view the prompt would be last
    // anyway and the check on order would prove nothing.
    game->addSubview(other);
    EXPECT_EQ(login().size(), 1u);
    EXPECT_EQ(login().size(), 1u);
    EXPECT_EQ(prompts().size(), 1u) << "one prompt however many logins are refused";
    EXPECT_EQ(game->subviews().back(), prompt) << "brought to the front";
    ASSERT_TRUE(platform::TestDriver::tap(prompt->updateBtn()));
    EXPECT_EQ(platform::TestDriver::openedURLs(), std::vector<std::string> {"https://update.example/app"});
}

TEST_F(StartUpUtilityTest, NoAnswerYetOrAFailedQueryLetsLoginsThrough)
{
    // The 300 ms delay leaves the launch query open while the login below is made, so that login
    // opens its window. The prompt follows once the answer is in.
    server->answerLate("Service/getkefu", R"({"code":1,"data":{"url":"https://update.example/app"}})",
                       std::chrono::milliseconds(300));
    CorvaneSDK::didFinishLaunching();
    EXPECT_TRUE(login().empty()) << "asked before the answer arrived";
    EXPECT_EQ(openLoginWindows().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return prompts().size() == 1; }));

    CVSdkInitUtil::sharedInstance().resetForTesting();
    server->answerStatus("Service/getkefu", 500);
    CorvaneSDK::didFinishLaunching();
    // Two in total: the late query from the first launch and this failing one.
    ASSERT_TRUE(waitForRequests("Service/getkefu", 2));
    EXPECT_TRUE(logContains("errorStr = 服务器错误"));
    EXPECT_FALSE(CVSdkInitUtil::sharedInstance().updateUrl());
}

TEST(WebProgressLayerTest, AdvancesHoldsAndFinishesOnTheClock)
{
    SteppedLoop loop;
    // With a manual clock, time passes only when the test advances it, so the step counts below
    // are exact.
    platform::RunLoop::main().useManualClockForTesting();
    auto parent = std::make_shared<platform::Layer>();
    auto line = channel::CVWebProgressLayer::layerWithFrame({0, 64, 375, 4});
    parent->addSublayer(line);
    EXPECT_EQ(line->lineWidth, 2);
    EXPECT_EQ(line->strokeColor, (platform::Color {1, 127 / 255.0f, 0, 1}));
    // In the layer's own coordinates: the line runs the full width of 375 at half the height of 4,
    // and the frame's offset of 64 plays no part.
    EXPECT_EQ(line->pathEnd, (platform::Point {375, 2}));
    auto tick = [] {
        platform::RunLoop::main().advanceClockForTesting(std::chrono::milliseconds(30));
        platform::RunLoop::main().runOnce();
    };
    tick();
    EXPECT_EQ(line->strokeEnd, 0) << "paused until a load starts";
    line->startLoad();
    std::vector<double> ends;
    // ends[i] is the value after i + 1 ticks. Eighty steps of 0.01 reach 0.8 at ends[79], then
    // about 170 steps of 0.001 reach 0.97 near ends[249], which leaves some 150 ticks to show that
    // it holds.
    for (int i = 0; i < 400; ++i) {
        tick();
        ends.push_back(line->strokeEnd);
    }
    EXPECT_NEAR(ends[0], 0.01, 1e-9);
    EXPECT_NEAR(ends[78] - ends[77], 0.01, 1e-9);
    EXPECT_GT(ends[79], 0.8) << "eighty steps of 0.01 end just above 0.8";
    EXPECT_NEAR(ends[79], 0.8, 1e-9);
    EXPECT_NEAR(ends[80] - ends[79], 0.001, 1e-9);
    EXPECT_GE(ends.back(), 0.97);
    // Leaves room for one more 0.001 step, to 0.971, should rounding put the sum just under 0.97.
    EXPECT_LT(ends.back(), 0.9711);
    EXPECT_EQ(ends[390], ends[399]) << "held at 0.97";

    line->finishedLoad();
    // Finishing fills the line and drops the timer at once, without a tick. The layer itself stays
    // a little longer: still attached after 240 ms, gone and hidden at 250.
    EXPECT_EQ(line->strokeEnd, 1);
    EXPECT_EQ(line->timer(), nullptr);
    platform::RunLoop::main().advanceClockForTesting(std::chrono::milliseconds(240));
    platform::RunLoop::main().runOnce();
    EXPECT_EQ(line->superlayer(), parent.get());
    platform::RunLoop::main().advanceClockForTesting(std::chrono::milliseconds(10));
    platform::RunLoop::main().runOnce();
    EXPECT_EQ(line->superlayer(), nullptr);
    EXPECT_TRUE(line->hidden);
}

} // namespace
} // namespace ostrel::test
