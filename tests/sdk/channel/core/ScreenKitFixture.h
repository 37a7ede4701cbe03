// A clean screen for the channel SDK's screen tests: the test's thread is the main thread on a
// manual clock, a 375 x 667 screen, no windows, no keyboard, nothing opened, no animations.
#pragma once

#include "platform/app/Application.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/loop/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace ostrel::test {

// Puts the screen back as a fresh process has it; the screen, login and pay fixtures share it.
inline void resetScreenKit()
{
    platform::Animation::resetForTesting();
    platform::Keyboard::shared().resetForTesting();
    platform::Application::shared().resetForTesting();
    platform::Screen::main().resetForTesting();
    platform::UrlOpener::shared().resetForTesting();
}

class ScreenKitFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetScreenKit();
        platform::RunLoop::main().useManualClockForTesting();
    }
    void TearDown() override
    {
        resetScreenKit();
        platform::RunLoop::main().resetForTesting();
    }

    // Moves the test clock on and runs what the timers on the way queued for the main thread.
    void advance(std::chrono::steady_clock::duration duration)
    {
        platform::RunLoop::main().advanceClockForTesting(duration);
        m_loop.runOnce();
    }
    void advanceSeconds(double seconds)
    {
        advance(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    }

    SteppedLoop m_loop;
};

} // namespace ostrel::test
