#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopTimerTest : public ::testing::Test {
protected:
    ostrel::test::SteppedLoop m_loop;
    RunLoop& loop() { return RunLoop::main(); }
};

TEST_F(LoopTimerTest, OneShotFiresOnceOnTheMainThreadAndInvalidatesItself)
{
    int fired = 0;
    bool onMain = false;
    auto capture = std::make_shared<int>(0);
    auto timer = RunLoopTimer::schedule(5ms, false, [&, capture](RunLoopTimer&) {
        ++fired;
        onMain = isMainThread();
    });
    EXPECT_EQ(fired, 0) << "a timer fired without a turn of the loop";
    EXPECT_TRUE(loop().runUntil([&] { return fired > 0; }, 5s));
    loop().runFor(30ms);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(capture.use_count(), 1) << "a fired one-shot timer kept its callback";
}

TEST_F(LoopTimerTest, RepeatingFiresUntilItInvalidatesItselfFromItsCallback)
{
    int fired = 0;
    auto timer = RunLoopTimer::schedule(2ms, true, [&](RunLoopTimer& self) {
        if (++fired == 3)
            self.invalidate();
    });
    EXPECT_TRUE(loop().runUntil([&] { return fired == 3; }, 5s));
    loop().runFor(30ms);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(LoopTimerTest, InvalidatedBeforeItsDateNeverFiresAndReleasesItsCallback)
{
    bool fired = false;
    auto capture = std::make_shared<int>(0);
    auto timer = RunLoopTimer::schedule(5ms, true, [&fired, capture](RunLoopTimer&) { fired = true; });
    timer->invalidate();
    EXPECT_EQ(capture.use_count(), 1);
    loop().runFor(40ms);
    EXPECT_FALSE(fired);
}

TEST_F(LoopTimerTest, TimersFireInOrderOfTheirDatesNotOfScheduling)
{
    std::vector<int> order;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    for (int ms : {30, 10, 20})
        timers.push_back(RunLoopTimer::schedule(std::chrono::milliseconds(ms), false,
                                                [&order, ms](RunLoopTimer&) { order.push_back(ms); }));
    // Even when a slow turn finds all three due at once, they fire by date.
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(loop().runUntil([&] { return order.size() == 3; }, 5s));
    EXPECT_EQ(order, (std::vector<int> {10, 20, 30}));
}

TEST_F(LoopTimerTest, ScheduledAfterShutdownIsInvalidAndNeverFires)
{
    loop().shutdown();
    bool fired = false;
    auto timer = RunLoopTimer::schedule(1ms, false, [&](RunLoopTimer&) { fired = true; });
    EXPECT_FALSE(timer->isValid());
    loop().runFor(10ms);
    EXPECT_FALSE(fired);
}

}
