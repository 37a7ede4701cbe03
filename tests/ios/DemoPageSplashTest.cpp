// The demo game of resources/demo in the player with the start-up logo on: the page draws
// its 2D stage, the runtime moves to running, and the logo fades out to leave the stage on
// the frame its timing gives. The frames are stepped display refreshes, a sixtieth of a
// second each, however long the build takes to run them.

#include "tests/ios/PageFixture.h"

#include "platform/loop/RunLoop.h"
#include "runtime/graphics/OstrelSplash.h"
#include "runtime/ios/OstrelEAGLView.h"

#include <algorithm>
#include <chrono>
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
    iOSNativeContext* context = player->getContext();
    auto* splash = dynamic_cast<OstrelSplash*>(context->splash());
    ASSERT_NE(splash, nullptr);
    auto corner = [&] { return player->eaglView()->layer()->screenImage().pixel(0, 0); };
    auto frame = [&] {
        // The network answers in real time between frames; the frames' time does not move.
        platform::RunLoop::main().runFor(std::chrono::milliseconds(3));
        m_loop.step();
        return static_cast<int>(context->frameCount());
    };

    int running = 0;
    while (!running && frame() < 600) {
        if (context->state() == NativeContext::StateRunning)
            running = static_cast<int>(context->frameCount());
    }
    ASSERT_NE(running, 0) << "the demo never reached running";
    EXPECT_EQ(hostCalls("@onState", "running"), 1);
    EXPECT_TRUE(splash->fadingOut()) << "running starts the fade-out";
    EXPECT_EQ(page("typeof document.getElementById('stage').getContext('2d').fillRect"), "function");

    // Frame 1 runs with no time and starts the logo's clock; each later frame is 1/60 s. The
    // fade-in and hold end at 2 s, the fade-out a second later (frame 181, 180 frames on),
    // or a second after running when the game drew later than that.
    const int fadeEnd = std::max(181, running + 60);
    while (frame() < fadeEnd - 1) { }
    EXPECT_GT(splash->fade(), 0) << "frame " << fadeEnd - 1 << ", running at " << running;
    // While the logo shows, its cleared black screen hides the stage.
    EXPECT_EQ(corner() & 0xFFFFFF00u, 0u);
    frame();
    EXPECT_LE(splash->fade(), 0) << "frame " << fadeEnd << ", running at " << running;
    EXPECT_EQ(corner() & 0xFFFFFF00u, 0u) << "the last splash frame still clears the screen";
    frame();
    EXPECT_EQ(corner(), 0x203040FFu) << "the stage's background, from resources/demo/settings.js";
    EXPECT_EQ(hostCalls("@onError"), 0);
}

} // namespace
