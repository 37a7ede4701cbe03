/*
 * Checks pausing, resuming and invalidating a run loop timer by advancing a simulated clock and
 * counting the calls.
 */
#include "sdk/channel/core/ui/CVTimer.h"
#include "platform/loop/RunLoop.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

class CVTimerTest : public test::ScreenKitFixture { };

TEST_F(CVTimerTest, PausedTimerFiresAgainAfterResume)
{
    int fired = 0;
    auto timer = qo_scheduledTimerWithTimeInterval(1, true, [&](platform::RunLoopTimer& t) {
        EXPECT_TRUE(t.isValid());
        ++fired;
    });
    advanceSeconds(1);
    EXPECT_EQ(fired, 1);
    pause(*timer);
    advanceSeconds(10);
    EXPECT_EQ(fired, 1) << "paused";
    resume(*timer);
    // No time passes here: resuming makes the timer due now instead of a full interval later.
    advanceSeconds(0);
    EXPECT_EQ(fired, 2) << "resumed: fires at once";
    pause(*timer);
    // The delay counts from the resume, so nothing fires at 2.4 seconds and the timer fires at
    // 2.5.
    resumeWithTimeInterval(*timer, 2.5);
    advanceSeconds(2.4);
    EXPECT_EQ(fired, 2);
    advanceSeconds(0.1);
    EXPECT_EQ(fired, 3);

    timer->invalidate();
    pause(*timer);
    resume(*timer);
    advanceSeconds(5);
    EXPECT_EQ(fired, 3) << "an invalidated timer stays invalid";
    EXPECT_FALSE(timer->isValid());

    int once = 0;
    // The returned timer is dropped, yet it still fires, and only once in two seconds.
    qo_scheduledTimerWithTimeInterval(0.5, false, [&](platform::RunLoopTimer&) { ++once; });
    advanceSeconds(2);
    EXPECT_EQ(once, 1);
}

} // namespace
} // namespace ostrel::channel
