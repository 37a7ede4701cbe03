/*
 * Tests delayed and repeating loop work against a manually advanced clock, so intervals of seconds
 * or minutes are checked without waiting them out. Each test schedules callbacks that record their
 * runs, moves time through the fixture's advance, and compares the record. Work on the global
 * queue also needs a wait for its result to come back to the main thread.
 */
#include "platform/loop/Dispatch.h"
#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopDispatchTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().useManualClockForTesting(); }
    void advance(RunLoop::Clock::duration d)
    {
        // Time moves before the turn, so work falling due exactly at the new time runs in this
        // same call.
        RunLoop::main().advanceClockForTesting(d);
        m_loop.runOnce();
    }
    ostrel::test::SteppedLoop m_loop;
};

TEST_F(LoopDispatchTest, DispatchAfterRunsOnceItsDelayHasPassed)
{
    std::vector<std::string> ran;
    dispatchAfter(dispatchSeconds(0.5), [&] { ran.push_back("half"); });
    dispatchAfter(100ms, [&] { ran.push_back("tenth"); });
    dispatchAfter(0s, [&] { ran.push_back("now"); });
    EXPECT_TRUE(ran.empty()) << "never inside the call";
    m_loop.runOnce();
    EXPECT_EQ(ran, std::vector<std::string> {"now"});
    // Stops 1 ms short of the 500 ms delay, so only the 100 ms one is due.
    advance(499ms);
    EXPECT_EQ(ran, (std::vector<std::string> {"now", "tenth"}));
    advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::string> {"now", "tenth", "half"}));
}

TEST_F(LoopDispatchTest, MainTimerTicksAtStartThenEveryInterval)
{
    int ticks = 0;
    DispatchTimer timer(DispatchTimer::Queue::Main, 0s, 2s, [&] { ++ticks; });
    m_loop.runOnce();
    EXPECT_EQ(ticks, 0) << "nothing before resume";
    timer.resume();
    // A repeated resume must not add a tick: the count below is still 1.
    timer.resume();
    advance(0s);
    EXPECT_EQ(ticks, 1) << "the first tick at once";
    advance(1999ms);
    EXPECT_EQ(ticks, 1);
    advance(1ms);
    EXPECT_EQ(ticks, 2);
    // One jump from 2 s to 8 s owes the ticks at 4, 6 and 8 s, so 2 becomes 5.
    advance(6s);
    EXPECT_EQ(ticks, 5);
    timer.cancel();
    advance(10s);
    EXPECT_EQ(ticks, 5);
    EXPECT_TRUE(timer.isCancelled());
}

TEST_F(LoopDispatchTest, GlobalTimerRunsOffTheMainThreadAndHopsBack)
{
    std::atomic<int> offMain {0};
    std::vector<int> onMain;
    auto timer = std::make_unique<DispatchTimer>(DispatchTimer::Queue::Global, 0s, 120s, [&] {
        if (!isMainThread())
            ++offMain;
        int n = offMain.load();
        // Passes the count by value, and onMain is touched only on the main thread, so it needs no
        // lock.
        dispatchMain([&onMain, n] { onMain.push_back(n); });
    });
    timer->resume();
    advance(0s);
    // The tick runs on another thread, so its post may arrive after the turn in advance has ended.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return onMain.size() == 1; }, 60s));
    advance(120s);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return onMain.size() == 2; }, 60s));
    EXPECT_EQ(onMain, (std::vector<int> {1, 2}));
    timer.reset(); // destroying the source cancels it
    advance(240s);
    RunLoop::main().runOnce(50ms);
    EXPECT_EQ(onMain.size(), 2u);
}

TEST_F(LoopDispatchTest, FireDateMovesAPausedTimer)
{
    int fired = 0;
    auto timer = RunLoopTimer::schedule(1s, true, [&](RunLoopTimer&) { ++fired; });
    // Parks the timer without invalidating it, so a later fire date can start it again.
    timer->setFireDate(RunLoopTimer::distantFuture());
    advance(100s);
    EXPECT_EQ(fired, 0);
    timer->setFireDate(RunLoop::main().now());
    advance(0s);
    EXPECT_EQ(fired, 1);
    advance(1s);
    EXPECT_EQ(fired, 2) << "later fires count from the new date";
    timer->invalidate();
}

} // namespace
