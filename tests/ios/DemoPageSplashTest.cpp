// The demo game of resources/demo in the player with the start-up logo on: the page draws
// its 2D stage, the runtime moves to running, and the logo fades out to leave the stage.

#include "tests/ios/PageFixture.h"

#include "runtime/graphics/OstrelSplash.h"
#include "runtime/ios/OstrelEAGLView.h"

#include <cstdlib>

using namespace ostrel;

namespace {

class DemoPageSplashTest : public test::PageFixture { };

TEST_F(DemoPageSplashTest, TheStageDrawsAndTheLogoFadesOutOverIt)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ASSERT_TRUE(source && *source) << "OSTREL_SOURCE_DIR is not set";
    ASSERT_TRUE(m_server.server().set_mount_point("/", std::string(source) + "/resources/demo"));
    auto player = startPlayer({{"Entry", m_server.url("/index.html")}, {"ostrel.logo", "1"}});
    auto* splash = dynamic_cast<OstrelSplash*>(player->getContext()->splash());
    ASSERT_NE(splash, nullptr);
    auto corner = [&] { return player->eaglView()->layer()->screenImage().pixel(0, 0); };

    ASSERT_TRUE(stepUntil([&] { return hostCalls("@onState", "running") == 1; }));
    EXPECT_TRUE(splash->fadingOut()) << "running starts the fade-out";
    EXPECT_EQ(page("typeof document.getElementById('stage').getContext('2d').fillRect"), "function");
    // While the logo shows, its cleared black screen hides the stage.
    EXPECT_EQ(corner() & 0xFFFFFF00u, 0u);

    // Fade-in and hold end at two seconds, the fade-out a second later: 180 frames at 60 Hz.
    ASSERT_TRUE(stepUntil([&] { return splash->fade() <= 0; }, 400));
    m_loop.step(2);
    EXPECT_EQ(corner(), 0x203040FFu) << "the stage's background, from resources/demo/settings.js";
    EXPECT_EQ(hostCalls("@onError"), 0);
}

} // namespace
