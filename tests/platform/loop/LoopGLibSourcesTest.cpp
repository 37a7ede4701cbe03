// The main loop runs what libraries on its thread put on the thread's default GLib context, as
// the script engine puts its collection timers there: a timer source falls due and runs on the
// main thread while the loop waits, and a source made ready by another thread wakes a loop that
// would otherwise sleep on.

#include "platform/loop/RunLoop.h"
#include "tests/support/SteppedLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class LoopGLibSourcesTest : public ::testing::Test {
protected:
    ostrel::test::SteppedLoop m_loop;
    RunLoop& loop() { return RunLoop::main(); }

    struct Fired {
        std::atomic<int> count {0};
        std::atomic<bool> onMainThread {true};
    };
    static gboolean note(gpointer data)
    {
        auto* fired = static_cast<Fired*>(data);
        if (!isMainThread())
            fired->onMainThread = false;
        ++fired->count;
        return G_SOURCE_REMOVE;
    }
    // Attaches `source` where a library started on the main thread attaches its own.
    static void attach(GSource* source, GMainContext* context, Fired& fired)
    {
        g_source_set_callback(source, &LoopGLibSourcesTest::note, &fired, nullptr);
        g_source_attach(source, context);
        g_source_unref(source);
    }
};

TEST_F(LoopGLibSourcesTest, TimerOnTheThreadsDefaultContextFiresOnTheMainThread)
{
    GMainContext* context = g_main_context_get_thread_default();
    ASSERT_NE(context, nullptr) << "the loop's thread has no default context of its own";
    ASSERT_TRUE(g_main_context_is_owner(context));
    Fired fired;
    attach(g_timeout_source_new(20), context, fired);
    EXPECT_TRUE(loop().runUntil([&] { return fired.count > 0; }, 60s)) << "the timer never fired";
    EXPECT_EQ(fired.count, 1);
    EXPECT_TRUE(fired.onMainThread);
    // Run and removed: later turns leave it alone.
    loop().runFor(40ms);
    EXPECT_EQ(fired.count, 1);
}

TEST_F(LoopGLibSourcesTest, SourceMadeReadyByAnotherThreadWakesTheWaitingLoop)
{
    GMainContext* context = g_main_context_get_thread_default();
    ASSERT_NE(context, nullptr);
    Fired fired;
    std::thread other([&] {
        // Most likely after the loop has gone to sleep; before it, the loop sees it at once.
        std::this_thread::sleep_for(100ms);
        attach(g_idle_source_new(), context, fired);
    });
    // Nothing else would end this wait for ten minutes.
    const auto wait = 10min;
    const auto start = std::chrono::steady_clock::now();
    const bool ran = loop().runOnce(wait);
    const auto waited = std::chrono::steady_clock::now() - start;
    other.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(waited, wait) << "the loop slept through the source";
    EXPECT_EQ(fired.count, 1);
    EXPECT_TRUE(fired.onMainThread);
}

} // namespace
