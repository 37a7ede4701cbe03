#include "runtime/core/AsyncTaskSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include <pthread.h>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

class AsyncTaskSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_system = std::make_unique<AsyncTaskSystem>();
        ASSERT_TRUE(m_system->start());
    }

    void TearDown() override
    {
        m_system.reset();
        AsyncTaskSystem::setThreadLimitForTesting(-1);
    }

    // Drains frame after frame, as the frame loop would, until `done` holds.
    template<typename Pred>
    bool drainUntil(Pred done, std::chrono::milliseconds timeout = 60s)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            m_system->update(0.016f);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::unique_ptr<AsyncTaskSystem> m_system;
};

// Something a callable carries; expired once every callable that held it was destroyed.
using Token = std::shared_ptr<int>;

// Holds blocked work until opened.
class Gate {
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace

TEST_F(AsyncTaskSystemTest, WorkRunsOnNamedWorkerAndCompletionOnlyInTheDrain)
{
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> workDone {false};
    std::thread::id workThread;
    char workThreadName[32] = {};
    bool completionRan = false;
    std::thread::id completionThread;

    AsyncTaskSystem::postTask(
        [&] {
            completionRan = true;
            completionThread = std::this_thread::get_id();
        },
        [&] {
            workThread = std::this_thread::get_id();
            pthread_getname_np(pthread_self(), workThreadName, sizeof(workThreadName));
            workDone = true;
        });

    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!workDone && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(workDone);
    std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(completionRan) << "a completion must wait for the main thread's drain";

    ASSERT_TRUE(drainUntil([&] { return completionRan; }));
    EXPECT_NE(workThread, mainThread);
    EXPECT_STREQ(workThreadName, "OstrelAsyncTask");
    EXPECT_EQ(completionThread, mainThread);
}

TEST_F(AsyncTaskSystemTest, PostGoesToTheLeastLoadedWorkerAndEarlierWinsTies)
{
    Gate release;
    std::counting_semaphore<8> started(0);
    std::mutex idsMutex;
    std::vector<std::thread::id> blockerThreads;
    auto blocker = [&] {
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            blockerThreads.push_back(std::this_thread::get_id());
        }
        started.release();
        release.wait();
    };
    std::atomic<int> fillersRun {0};
    auto filler = [&] { ++fillersRun; };

    // Blocking worker n and then queueing one item behind it raises its length to 1, so the
    // next blocker must go to worker n + 1: the first one whose queue is shorter.
    using Lengths = std::vector<size_t>;
    const Lengths afterFiller[] = {{1, 0, 0, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}};
    int fillersPosted = 0;
    bool allBlocked = true;
    for (const Lengths& expected : afterFiller) {
        AsyncTaskSystem::postTask({}, blocker);
        if (!started.try_acquire_for(5s)) {
            ADD_FAILURE() << "a blocker never started: it was queued behind another one";
            allBlocked = false;
            break;
        }
        AsyncTaskSystem::postTask({}, filler);
        ++fillersPosted;
        EXPECT_EQ(AsyncTaskSystem::workQueueLengthsForTesting(), expected);
    }
    if (allBlocked) {
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            EXPECT_EQ(blockerThreads.size(), 4u);
            for (size_t i = 0; i < blockerThreads.size(); ++i)
                for (size_t j = i + 1; j < blockerThreads.size(); ++j)
                    EXPECT_NE(blockerThreads[i], blockerThreads[j]) << "blockers " << i << " and " << j;
        }
        // Every worker is busy: the queues now fill evenly, lowest index first.
        AsyncTaskSystem::postTask({}, filler);
        EXPECT_EQ(AsyncTaskSystem::workQueueLengthsForTesting(), (Lengths {2, 1, 1, 1}));
        AsyncTaskSystem::postTask({}, filler);
        EXPECT_EQ(AsyncTaskSystem::workQueueLengthsForTesting(), (Lengths {2, 2, 1, 1}));
        fillersPosted += 2;
        EXPECT_EQ(fillersRun.load(), 0);
    }

    release.open();
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (fillersRun < fillersPosted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(fillersRun.load(), fillersPosted);
    m_system.reset(); // the workers end before the locals they point at
}

TEST_F(AsyncTaskSystemTest, DrainBudgetIsCheckedBetweenBatches)
{
    struct Case {
        int64_t microsPerTask; // fake time each task of the first batch takes
        int tasksInFirstBatch;
        bool followUpInSameDrain; // a task the first batch posts
    };
    const Case cases[] = {
        {0, 1, true},      {16000, 1, true},  // exactly the budget still allows another batch
        {16001, 1, false}, {10000, 2, false}, // a 20 ms batch runs completely, then the drain returns
        {20000, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.microsPerTask << " us x " << c.tasksInFirstBatch);
        int64_t now = 1000000;
        m_system->setClockForTesting([&now] { return now; });
        int firstRun = 0;
        bool followUpRan = false;
        for (int i = 0; i < c.tasksInFirstBatch; ++i) {
            AsyncTaskSystem::runOnMainThread([&, i] {
                now += c.microsPerTask;
                ++firstRun;
                if (i == 0)
                    AsyncTaskSystem::runOnMainThread([&] { followUpRan = true; });
            });
        }
        m_system->update(0.016f);
        EXPECT_EQ(firstRun, c.tasksInFirstBatch);
        EXPECT_EQ(followUpRan, c.followUpInSameDrain);
        EXPECT_EQ(AsyncTaskSystem::mainQueueLengthForTesting(), c.followUpInSameDrain ? 0u : 1u);
        m_system->update(0.016f);
        EXPECT_TRUE(followUpRan) << "left for the next frame";
    }
}

TEST_F(AsyncTaskSystemTest, EmptyCallablesChangeNothing)
{
    AsyncTaskSystem::runOnMainThread({});
    AsyncTaskSystem::postTask([] {}, {});
    EXPECT_EQ(AsyncTaskSystem::mainQueueLengthForTesting(), 0u);
    EXPECT_EQ(AsyncTaskSystem::workQueueLengthsForTesting(), (std::vector<size_t> {0, 0, 0, 0}));
    m_system->update(0.016f);
}

TEST_F(AsyncTaskSystemTest, StopWaitsForRunningWorkAndDropsEverythingQueued)
{
    std::binary_semaphore started(0);
    Gate release;
    std::atomic<bool> runningWorkFinished {false};
    bool anyCompletionRan = false;
    std::atomic<bool> queuedWorkRan {false};
    bool mainTaskRan = false;
    Token carried = std::make_shared<int>(0);
    std::weak_ptr<int> watch = carried;

    AsyncTaskSystem::postTask([&, carried] { anyCompletionRan = true; },
                              [&, carried] {
                                  started.release();
                                  release.wait();
                                  std::this_thread::sleep_for(20ms);
                                  runningWorkFinished = true;
                              });
    EXPECT_TRUE(started.try_acquire_for(5s));
    // Queued behind the running item on the same worker (its queue was the shortest).
    AsyncTaskSystem::postTask([&, carried] { anyCompletionRan = true; }, [&, carried] { queuedWorkRan = true; });
    EXPECT_EQ(AsyncTaskSystem::workQueueLengthsForTesting(), (std::vector<size_t> {1, 0, 0, 0}));
    AsyncTaskSystem::runOnMainThread([&, carried] { mainTaskRan = true; });
    carried.reset();

    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release.open();
    });
    m_system.reset();
    releaser.join();

    EXPECT_TRUE(runningWorkFinished) << "the stop must wait for the running work";
    EXPECT_FALSE(queuedWorkRan);
    EXPECT_FALSE(mainTaskRan);
    EXPECT_FALSE(anyCompletionRan);
    EXPECT_TRUE(watch.expired()) << "dropped callables must release what they carry";

    // A new system starts empty: nothing of the old one comes back.
    m_system = std::make_unique<AsyncTaskSystem>();
    ASSERT_TRUE(m_system->start());
    m_system->update(0.016f);
    EXPECT_FALSE(anyCompletionRan);
    EXPECT_FALSE(mainTaskRan);
}

// A completion may hold script references (a read's callback object): whatever cuts it short,
// it must die on the main thread, never on the worker that ran its work.
TEST_F(AsyncTaskSystemTest, CompletionsCutShortByAStopAreReleasedOnTheMainThread)
{
    struct ReleaseWitness {
        std::atomic<int>* releasedOffMain;
        std::thread::id main;
        ~ReleaseWitness()
        {
            if (std::this_thread::get_id() != main)
                ++*releasedOffMain;
        }
    };
    constexpr int kTasks = 16;
    std::atomic<int> releasedOffMain {0};
    std::atomic<int> started {0};
    std::atomic<int> completionsRan {0};
    Gate release;
    for (int i = 0; i < kTasks; ++i) {
        auto witness = std::make_shared<ReleaseWitness>(ReleaseWitness {&releasedOffMain, std::this_thread::get_id()});
        AsyncTaskSystem::postTask([witness, &completionsRan] { ++completionsRan; },
                                  [&] {
                                      ++started;
                                      release.wait();
                                  });
    }
    // The four running works end while the stop waits for them; the rest are still queued.
    ASSERT_TRUE(drainUntil([&] { return started.load() == AsyncTaskSystem::kWorkerCount; }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release.open();
    });
    m_system.reset();
    releaser.join();

    EXPECT_EQ(completionsRan.load(), 0);
    EXPECT_EQ(releasedOffMain.load(), 0) << "a completion was released on a worker";
}

TEST_F(AsyncTaskSystemTest, PostsWithoutAPoolAreDroppedAndReleased)
{
    m_system.reset();
    bool ran = false;
    Token carried = std::make_shared<int>(0);
    std::weak_ptr<int> watch = carried;

    AsyncTaskSystem::postTask([&, carried] { ran = true; }, [&, carried] { ran = true; });
    AsyncTaskSystem::runOnMainThread([&, carried] { ran = true; });
    // From another thread too, as a network thread would after the runtime stopped.
    std::thread([&, carried] { AsyncTaskSystem::runOnMainThread([&, carried] { ran = true; }); }).join();
    carried.reset();
    EXPECT_TRUE(watch.expired());

    m_system = std::make_unique<AsyncTaskSystem>();
    ASSERT_TRUE(m_system->start());
    m_system->update(0.016f);
    std::this_thread::sleep_for(10ms);
    m_system->update(0.016f);
    EXPECT_FALSE(ran);
}

TEST_F(AsyncTaskSystemTest, RefusedThreadIsAStartFailureWithoutAPool)
{
    m_system.reset();
    AsyncTaskSystem::setThreadLimitForTesting(2);
    m_system = std::make_unique<AsyncTaskSystem>();
    EXPECT_FALSE(m_system->start());
    EXPECT_TRUE(AsyncTaskSystem::workQueueLengthsForTesting().empty());

    std::atomic<bool> ran {false};
    AsyncTaskSystem::postTask({}, [&] { ran = true; });
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ran);

    AsyncTaskSystem::setThreadLimitForTesting(-1);
    ASSERT_TRUE(m_system->start());
    bool completed = false;
    AsyncTaskSystem::postTask([&] { completed = true; }, [] {});
    EXPECT_TRUE(drainUntil([&] { return completed; }));
}

TEST_F(AsyncTaskSystemTest, ManyThreadsPostingWhileTheMainThreadDrainsLoseNothing)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    int completions = 0;
    int mainTasks = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                AsyncTaskSystem::postTask([&] { ++completions; }, [] {});
                AsyncTaskSystem::runOnMainThread([&] { ++mainTasks; });
            }
        });
    }
    bool done = drainUntil([&] { return completions == kThreads * kPerThread && mainTasks == kThreads * kPerThread; });
    for (auto& poster : posters)
        poster.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(completions, kThreads * kPerThread);
    EXPECT_EQ(mainTasks, kThreads * kPerThread);
}

TEST_F(AsyncTaskSystemTest, OlderSystemLeavesANewerPoolAlone)
{
    // A second system started before the first is deleted owns the pool from then on.
    auto newer = std::make_unique<AsyncTaskSystem>();
    ASSERT_TRUE(newer->start());
    m_system.reset();
    bool completed = false;
    AsyncTaskSystem::postTask([&] { completed = true; }, [] {});
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!completed && std::chrono::steady_clock::now() < deadline) {
        newer->update(0.016f);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(completed);
    newer.reset();
}

TEST_F(AsyncTaskSystemTest, WorkReachingAnEmptyQueueAsksForOneDrainUntilTheNextBegins)
{
    std::atomic<int> requests {0};
    m_system->setDrainRequest([&requests] { ++requests; });

    // Asked once for the first item, not again while the queue waits for its drain; the
    // request does not run anything itself.
    int ran = 0;
    AsyncTaskSystem::runOnMainThread([&ran] { ++ran; });
    AsyncTaskSystem::runOnMainThread([&ran] { ++ran; });
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(ran, 0);
    m_system->update(0);
    EXPECT_EQ(ran, 2);

    // A completion coming back from a worker asks again; so does main-thread work posted by
    // a running batch, since that batch's drain has already begun.
    std::atomic<bool> workDone {false};
    AsyncTaskSystem::postTask([&ran] { AsyncTaskSystem::runOnMainThread([&ran] { ++ran; }); },
                              [&workDone] { workDone = true; });
    auto deadline = std::chrono::steady_clock::now() + 60s;
    while (requests.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(requests.load(), 2);
    m_system->update(0);
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(requests.load(), 3);

    // A system whose pool was replaced cannot set the request of the newer pool.
    AsyncTaskSystem newer;
    ASSERT_TRUE(newer.start());
    m_system->setDrainRequest([&requests] { requests += 100; });
    AsyncTaskSystem::runOnMainThread([] {});
    EXPECT_EQ(requests.load(), 3);
}
