/*
 * Checks timers against a clock that moves only when the test advances it, so firing times can be
 * compared exactly. Callbacks append a label and the clock's reading to a list, which shows both
 * their order and the date the clock stood at when each ran. The last test leaves manual time
 * through resetForTesting and waits on the real clock.
 */
#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().useManualClockForTesting(); }
    ostrel::test::SteppedLoop m_loop;
};

TEST_F(LoopManualClockTest, DueTimersFireInDateOrderWithTheClockAtTheirDates)
{
    RunLoop& loop = RunLoop::main();
    const auto start = loop.now();
    std::vector<std::string> fired;
    // The lambda counts milliseconds since `start`, so the labels below read like r@2000.
    auto seconds = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(loop.now() - start).count(); };
    auto repeating = RunLoopTimer::schedule(2s, true,
                                            [&](RunLoopTimer&) { fired.push_back("r@" + std::to_string(seconds())); });
    auto once = RunLoopTimer::schedule(3s, false, [&](RunLoopTimer&) {
        fired.push_back("o@" + std::to_string(seconds()));
        // Scheduled inside a callback, dated from the clock at that date.
        RunLoopTimer::schedule(500ms, false, [&](RunLoopTimer&) { fired.push_back("n@" + std::to_string(seconds())); });
    });

    // The clock stands still: no waiting makes a timer due.
    loop.runOnce(20ms);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(loop.now(), start);

    loop.advanceClockForTesting(1999ms);
    EXPECT_TRUE(fired.empty());
    // 1999 + 4001 reaches 6000 ms in one step that passes several dates. The one-shot at 3000 adds
    // a timer due at 3500, which must still fire before the repeat at 4000.
    loop.advanceClockForTesting(4001ms);
    EXPECT_EQ(fired, (std::vector<std::string> {"r@2000", "o@3000", "n@3500", "r@4000", "r@6000"}));
    EXPECT_EQ(seconds(), 6000);
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(repeating->isValid());

    repeating->invalidate();
    loop.advanceClockForTesting(10s);
    EXPECT_EQ(fired.size(), 5u);
}

TEST_F(LoopManualClockTest, ResetReturnsToTheRealClock)
{
    RunLoop& loop = RunLoop::main();
    loop.resetForTesting();
    const auto before = loop.now();
    bool fired = false;
    RunLoopTimer::schedule(1ms, false, [&](RunLoopTimer&) { fired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return fired; }, 60s));
    EXPECT_GT(loop.now(), before);
}

} // namespace
