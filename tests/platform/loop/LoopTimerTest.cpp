#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <map>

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
    EXPECT_TRUE(loop().runUntil([&] { return fired > 0; }, 60s));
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
    EXPECT_TRUE(loop().runUntil([&] { return fired == 3; }, 60s));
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
    using Clock = std::chrono::steady_clock;
    std::vector<int> order;
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    // Each timer's date lies between the clock read before and after its scheduling; on a
    // loaded machine those windows can be wide, so the check is made against them.
    std::map<int, std::pair<Clock::time_point, Clock::time_point>> dates;
    for (int ms : {30, 10, 20}) {
        Clock::time_point before = Clock::now();
        timers.push_back(RunLoopTimer::schedule(std::chrono::milliseconds(ms), false,
                                                [&order, ms](RunLoopTimer&) { order.push_back(ms); }));
        dates[ms] = {before + std::chrono::milliseconds(ms), Clock::now() + std::chrono::milliseconds(ms)};
    }
    // Even when a slow turn finds all three due at once, they fire by date.
    std::this_thread::sleep_for(40ms);
    EXPECT_TRUE(loop().runUntil([&] { return order.size() == 3; }, 60s));
    ASSERT_EQ(order.size(), 3u);
    for (std::size_t i = 1; i < order.size(); ++i) {
        // A timer that fired later cannot have had a date surely earlier than the one before it.
        EXPECT_FALSE(dates[order[i]].second < dates[order[i - 1]].first) << order[i - 1] << " then " << order[i];
    }
    // With no stall while scheduling, that is the order of the intervals.
    if (dates[10].second < dates[20].first && dates[20].second < dates[30].first) {
        EXPECT_EQ(order, (std::vector<int> {10, 20, 30}));
    }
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
