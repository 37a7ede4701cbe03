// Script timers fire by frame time: each frame hands its truncated milliseconds
// to the list once, after the frame's animation-frame callbacks.

#include "runtime/script/Timers.h"
#include "runtime/core/NativeContext.h"
#include "tests/support/RuntimeHarness.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.start("var fired = []; function note(tag) { return function () { fired.push(tag); }; }");
    }

    // The frame (1-based) at which each tag fired, as "tag@frame" in firing order.
    std::string runFrames(int frames)
    {
        std::string journal;
        for (int frame = 1; frame <= frames; ++frame) {
            h.step();
            std::string tags = h.string("var t = fired.join(','); fired = []; t");
            if (tags.empty())
                continue;
            std::size_t start = 0;
            while (start <= tags.size()) {
                std::size_t comma = tags.find(',', start);
                std::string tag = tags.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                journal += (journal.empty() ? "" : " ") + tag + "@" + std::to_string(frame);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        return journal;
    }

    RuntimeHarness h;
};

TEST_F(TimersTest, IdsStartAtOneAndAreNeverReused)
{
    EXPECT_EQ(h.number("setTimeout(note('a'), 5)"), 1);
    EXPECT_EQ(h.number("setInterval(note('b'), 5)"), 2);
    h.run("clearTimeout(1); clearInterval(2);");
    EXPECT_EQ(h.number("setTimeout(note('c'), 5)"), 3);
    // Not a function: nothing is added.
    EXPECT_EQ(h.number("ostrel_native.addTimer(42, 5, false)"), 0);
    EXPECT_EQ(h.number("setTimeout(note('d'), 5)"), 4);
}

TEST_F(TimersTest, FireOnTheFrameWhoseAccumulatedTimeReachesTheDelay)
{
    // 16.7 ms frames count as 16: 48 is reached after three frames, 50 after four.
    h.run("setTimeout(note('t50'), 50); setTimeout(note('t48'), 48); setTimeout(note('t0'), 0);"
          "setTimeout(note('t16'), 16); setTimeout(note('t17'), 17); setTimeout(note('nan'), 'soon');");
    // Due at 0, 0 and 16: in the order they fell due.
    EXPECT_EQ(runFrames(5), "t0@1 nan@1 t16@1 t17@2 t48@3 t50@4");
}

TEST_F(TimersTest, IntervalFiresAtMostOncePerFrameAndDropsOverdueTime)
{
    h.run("setInterval(note('i10'), 10); setInterval(note('i40'), 40);");
    // i40: 24, 8, -8 fires and restarts at 40 (the overdue 8 is dropped), 24, 8, fires. In
    // frame 3 it fell due at 40, before i10 (restarted at 32, due at 42).
    EXPECT_EQ(runFrames(6), "i10@1 i10@2 i40@3 i10@3 i10@4 i10@5 i40@6 i10@6");
}

TEST_F(TimersTest, TimeoutFromATickCallbackJoinsThatFramesUpdate)
{
    h.run("requestAnimationFrame(function () { setTimeout(note('fromTick'), 0); });"
          "setTimeout(function () { fired.push('outer'); setTimeout(note('fromTimer'), 0); }, 0);");
    EXPECT_EQ(runFrames(2), "outer@1 fromTick@1 fromTimer@2");
}

TEST_F(TimersTest, ClearingFromCallbacks)
{
    h.run("var self = setInterval(function () { fired.push('self'); clearInterval(self); }, 10);"
          // The earlier callback clears a later timer that is due in the same frame.
          "setTimeout(function () { fired.push('clearer'); clearTimeout(victim); }, 0);"
          "var victim = setTimeout(note('victim'), 0);"
          // Made and cleared inside one frame: never fires.
          "setTimeout(function () { var t = setTimeout(note('ghost'), 0); clearTimeout(t); }, 0);");
    // The clearer fell due at 0, the interval at 10.
    EXPECT_EQ(runFrames(3), "clearer@1 self@1");
    // Clearing a fired id, an unknown id and nothing at all changes nothing.
    h.run("var keep = setTimeout(note('keep'), 20); clearTimeout(1); clearTimeout(999); clearTimeout();");
    EXPECT_EQ(runFrames(2), "keep@2");
    EXPECT_EQ(h.timers().activeCount(), 0u);
    EXPECT_EQ(h.timers().pendingCount(), 0u);
}

TEST_F(TimersTest, DueTimersFireInTheOrderTheyFellDueAndAThrowStopsNoOne)
{
    h.run("setTimeout(note('a'), 32);"
          "setInterval(function () { fired.push('thrower'); throw new Error('boom'); }, 16);"
          "setTimeout(note('b'), 0); setTimeout(note('c'), 16);");
    // b fell due first though made after the interval; at equal times creation order holds.
    EXPECT_EQ(runFrames(2), "b@1 thrower@1 c@1 a@2 thrower@2");
    EXPECT_EQ(h.countLogLines("JS Error: Error: boom"), 2u);
}

TEST_F(TimersTest, StringHandlerRunsInTheGlobalScopeAndExtraArgumentsArePassed)
{
    h.run("(function () { var fired = 'local'; setTimeout(\"fired.push('text')\", 0); })();"
          "setTimeout(function (a, b) { fired.push('args:' + a + '+' + b + ':' + arguments.length); }, 10, 1, 2);"
          "setTimeout(new String(\"fired.push('boxed')\"), 0);");
    EXPECT_EQ(runFrames(1), "text@1 boxed@1 args:1+2:2@1");
}

TEST_F(TimersTest, PausedContextHoldsTimersStill)
{
    h.run("setTimeout(note('late'), 20);");
    h.step();
    h.context().pause();
    h.step(5);
    EXPECT_EQ(h.string("fired.join()"), "");
    h.context().resume();
    EXPECT_EQ(runFrames(1), "late@1");
}

TEST(TimersStopTest, StopDropsEveryTimerWithoutRunningIt)
{
    RuntimeHarness h;
    h.start(
        "var ran = false; setTimeout(function () { ran = true; }, 0); setInterval(function () { ran = true; }, 0);");
    EXPECT_EQ(h.timers().pendingCount(), 2u);
    h.timers().clear();
    h.step(2);
    EXPECT_FALSE(h.boolean("ran"));
}

} // namespace
} // namespace ostrel::test
