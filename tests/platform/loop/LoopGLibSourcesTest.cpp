// The main loop runs what libraries on its thread put on the thread's default GLib context, as
// the script engine puts its collection timers there: a timer source falls due and runs on the
// main thread while the loop waits, and a source made ready by another thread wakes a loop that
// would otherwise sleep on. Work posted while GLib prepares runs in that turn, even when the
// wake-up it sent is taken back before the poll.

#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "tests/support/SteppedLoop.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The context's own wake-up descriptor (an eventfd): what a wake() makes readable and GLib's
// check reads back.
std::optional<int> wakeUpDescriptor(GMainContext* context)
{
    std::vector<GPollFD> fds(16);
    gint timeout = -1;
    const gint count = g_main_context_query(context, G_MAXINT, &timeout, fds.data(), static_cast<gint>(fds.size()));
    for (gint i = 0; i < std::min<gint>(count, static_cast<gint>(fds.size())); ++i) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fds[i].fd), error);
        if (!error && target.string().find("eventfd") != std::string::npos)
            return fds[i].fd;
    }
    return std::nullopt;
}

// Whether the thread is asleep in the kernel (a blocking poll, a lock, a join).
bool threadAsleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < text.size() && text[nameEnd + 2] == 'S';
}

// While the context prepares, once: another thread posts (and the post is queued before the
// prepare goes on), then the wake-up that post sent is taken back, as a check that read the
// wake-up descriptor would.
struct PostDuringPrepare {
    GSource source;
    int wakeUp;
    std::atomic<bool>* armed;
    std::atomic<bool>* prepared;
    std::atomic<bool>* ran;
};

gboolean postDuringPrepare(GSource* source, gint* timeout)
{
    auto* self = reinterpret_cast<PostDuringPrepare*>(source);
    *timeout = -1;
    if (!self->armed->exchange(false))
        return FALSE;
    std::atomic<bool>* ran = self->ran;
    std::thread poster([ran] { RunLoop::main().post([ran] { *ran = true; }); });
    poster.join();
    std::uint64_t count = 0;
    while (read(self->wakeUp, &count, sizeof count) > 0) { }
    *self->prepared = true;
    return FALSE;
}

gboolean neverReady(GSource*)
{
    return FALSE;
}

gboolean keepSource(GSource*, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

GSourceFuncs s_postDuringPrepareFuncs = {postDuringPrepare, neverReady, keepSource, nullptr, nullptr, nullptr};

TEST_F(LoopGLibSourcesTest, WorkPostedWhileTheContextPreparesRunsInThatTurn)
{
    GMainContext* context = g_main_context_get_thread_default();
    ASSERT_NE(context, nullptr);
    const std::optional<int> wakeUp = wakeUpDescriptor(context);
    ASSERT_TRUE(wakeUp.has_value()) << "the context has no wake-up descriptor";
    // The only thing due is hours away: a turn that misses the task sleeps until then.
    auto farTimer = RunLoopTimer::schedule(std::chrono::hours(6), false, [](RunLoopTimer&) {});
    std::atomic<bool> armed {true}, prepared {false}, ran {false}, rescued {false}, done {false};
    GSource* source = g_source_new(&s_postDuringPrepareFuncs, sizeof(PostDuringPrepare));
    auto* self = reinterpret_cast<PostDuringPrepare*>(source);
    self->wakeUp = *wakeUp;
    self->armed = &armed;
    self->prepared = &prepared;
    self->ran = &ran;
    g_source_attach(source, context);
    // Ends a turn that went to sleep with the task waiting: once the prepare is over, nothing
    // before the task may sleep, so a sleeping main thread with the task unrun is the miss.
    const pid_t mainThread = static_cast<pid_t>(syscall(SYS_gettid));
    std::thread rescuer([&] {
        while (!done) {
            if (prepared && threadAsleep(mainThread) && !ran) {
                rescued = true;
                RunLoop::main().post([] {});
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    const bool turned = loop().runOnce(std::chrono::hours(12));
    done = true;
    rescuer.join();
    g_source_destroy(source);
    g_source_unref(source);
    farTimer->invalidate();
    EXPECT_TRUE(turned);
    EXPECT_TRUE(ran) << "the task posted while the context prepared did not run in that turn";
    EXPECT_FALSE(rescued) << "the turn slept with the task posted while the context prepared waiting";
}

} // namespace
