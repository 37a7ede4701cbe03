/*
 * Turns the process's main RunLoop by hand to pin down what dispatchMain promises about order,
 * thread and timing. Tasks are posted from the test thread or from helper threads, the loop is
 * then turned with runOnce, runUntil, runFor or run, and what the tasks recorded is compared. The
 * tests work on one shared loop, RunLoop::main(), so the binding to a thread is state that a test
 * must put back if it moves it.
 */
#include "platform/loop/RunLoop.h"
#include "tests/support/SteppedLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopMainQueueTest : public ::testing::Test {
protected:
    ostrel::test::SteppedLoop m_loop;
    RunLoop& loop() { return RunLoop::main(); }
};

TEST_F(LoopMainQueueTest, TasksFromAnotherThreadRunOnTheMainThreadInPostingOrder)
{
    constexpr int kCount = 300;
    std::vector<int> order;
    std::atomic<int> offMain {0};
    std::thread poster([&] {
        EXPECT_FALSE(isMainThread());
        for (int i = 0; i < kCount; ++i) {
            // `i` is captured by value because the poster's loop moves on before the task runs;
            // `order` needs no lock, since only tasks on the main thread write it.
            dispatchMain([&, i] {
                if (!isMainThread())
                    ++offMain;
                order.push_back(i);
            });
        }
    });
    // The poster may still be posting while this turns the loop, so the wait is for 300 finished
    // tasks, not for an empty queue. The 60s only bounds a failing run.
    EXPECT_TRUE(loop().runUntil([&] { return order.size() == kCount; }, 60s));
    poster.join();
    EXPECT_EQ(offMain.load(), 0);
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        ASSERT_EQ(order[i], i);
}

// A host handler must never run inside the script call that asked for it: whether the post comes
// from the main thread's own call or from another thread while that call is running, the task
// waits for the call to return and for a later turn.
TEST_F(LoopMainQueueTest, PostedTaskRunsAfterTheCurrentCallNeverInsideIt)
{
    std::vector<std::string> trace;
    std::atomic<bool> workerPosted {false};
    std::thread worker;

    dispatchMain([&] {
        trace.push_back("call begins");
        dispatchMain([&] { trace.push_back("posted by the call"); });
        worker = std::thread([&] {
            dispatchMain([&] { trace.push_back("posted by a thread"); });
            workerPosted = true;
        });
        // Holding the call open until the worker's post has returned proves that post was made
        // during the call. The call's own post came before the worker started, which fixes the
        // order of the last two trace entries.
        while (!workerPosted)
            std::this_thread::yield();
        trace.push_back("call ends");
    });
    EXPECT_TRUE(trace.empty()) << "dispatchMain ran its task synchronously";

    EXPECT_TRUE(loop().runOnce());
    // The worker is created inside the task, so it can be joined only after the first turn has
    // run.
    worker.join();
    EXPECT_EQ(trace, (std::vector<std::string> {"call begins", "call ends"}));

    // One turn takes both waiting tasks, so the turn after it finds nothing and returns false.
    EXPECT_TRUE(loop().runOnce());
    EXPECT_EQ(trace,
              (std::vector<std::string> {"call begins", "call ends", "posted by the call", "posted by a thread"}));
    EXPECT_FALSE(loop().runOnce());
}

TEST_F(LoopMainQueueTest, MainThreadIsTheBoundOne)
{
    EXPECT_TRUE(isMainThread());
    bool mainInThread = true;
    bool ranThere = true;
    std::thread other([&] {
        mainInThread = isMainThread();
        ranThere = loop().runOnce(); // not the loop's thread: must not run our task
    });
    other.join();
    EXPECT_FALSE(mainInThread);
    EXPECT_FALSE(ranThere);

    std::thread::id ranOn;
    dispatchMain([&] { ranOn = std::this_thread::get_id(); });
    std::thread rebound([&] {
        loop().bindToCurrentThread();
        EXPECT_TRUE(isMainThread());
        loop().runOnce();
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << "task did not run on the bound thread";
    });
    rebound.join();
    // The loop outlives this test, so the binding comes back to the test thread before later tests
    // turn it.
    loop().bindToCurrentThread();
    EXPECT_TRUE(isMainThread());
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(LoopMainQueueTest, AfterShutdownPostsAreDroppedAndTheirCapturesReleased)
{
    auto capture = std::make_shared<int>(0);
    bool ran = false;
    dispatchMain([&ran, capture] { ran = true; });
    loop().shutdown();
    // The queued closure held a second reference; a count of 1 means shutdown destroyed the
    // closure and did not merely skip it.
    EXPECT_EQ(capture.use_count(), 1) << "a queued task kept its captures after shutdown";

    std::thread late([&] { dispatchMain([&ran, capture] { ran = true; }); });
    late.join();
    dispatchMain([&ran, capture] { ran = true; });
    dispatchMain(nullptr);
    EXPECT_EQ(capture.use_count(), 1);
    EXPECT_FALSE(loop().runOnce());
    loop().runFor(20ms);
    EXPECT_FALSE(ran);
}

TEST_F(LoopMainQueueTest, EmptyTaskIsIgnored)
{
    dispatchMain(nullptr);
    dispatchMain(std::function<void()>());
    EXPECT_FALSE(loop().runOnce());
}

TEST_F(LoopMainQueueTest, RunUntilTimesOutAndStopEndsRun)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop().runUntil([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

    std::atomic<bool> stopped {false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        // Set before stop(), so the flag is already true when run() returns on the other thread.
        stopped = true;
        loop().stop();
    });
    loop().run(); // returns only through stop()
    stopper.join();
    EXPECT_TRUE(stopped.load());

    // The stop was used up by run(); it does not cut the next run short.
    int turns = 0;
    dispatchMain([&] { ++turns; });
    EXPECT_TRUE(loop().runUntil([&] { return turns == 1; }, 60s));
}

}
