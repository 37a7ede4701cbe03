#include "platform/loop/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

// Waits, from a task of `queue`, until its destructor has marked it as stopping: a task posted
// then is dropped at once, and its captures with it.
void waitUntilTheQueueDropsPosts(SerialQueue& queue)
{
    for (;;) {
        auto token = std::make_shared<int>(0);
        std::weak_ptr<int> probe = token;
        queue.async([token] {});
        token.reset();
        if (probe.expired())
            return;
        std::this_thread::yield();
    }
}

struct Record {
    int producer;
    int index;
    std::thread::id thread;
};

TEST(LoopSerialQueueTest, RunsEachProducersTasksInOrderOnOneLabelledThread)
{
    constexpr int kPerProducer = 400;
    std::vector<Record> records; // touched only by the queue's thread
    std::string threadName;
    {
        SerialQueue queue("com.ostrel.jsthread");
        EXPECT_EQ(queue.label(), "com.ostrel.jsthread");
        queue.async([&] {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < 2; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < kPerProducer; ++i)
                    queue.async([&records, p, i] { records.push_back({p, i, std::this_thread::get_id()}); });
            });
        }
        for (auto& t : producers)
            t.join();
    } // the destructor lets every queued task finish

    EXPECT_EQ(threadName, "ostrel.jsthread");
    ASSERT_EQ(records.size(), 2u * kPerProducer);
    std::set<std::thread::id> threads;
    int next[2] = {0, 0};
    for (const auto& r : records) {
        threads.insert(r.thread);
        ASSERT_EQ(r.index, next[r.producer]++) << "producer " << r.producer;
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(LoopSerialQueueTest, TaskQueuedFromATaskRunsAfterItNotInsideIt)
{
    std::vector<std::string> trace;
    std::promise<void> done;
    SerialQueue queue("test.serial");
    queue.async([&] {
        trace.push_back("outer begins");
        queue.async([&] {
            trace.push_back("inner");
            done.set_value();
        });
        std::this_thread::sleep_for(5ms);
        trace.push_back("outer ends");
    });
    ASSERT_EQ(done.get_future().wait_for(60s), std::future_status::ready);
    EXPECT_EQ(trace, (std::vector<std::string> {"outer begins", "outer ends", "inner"}));
}

TEST(LoopSerialQueueTest, TasksQueuedWhileItIsDestroyedAreDroppedAndReleased)
{
    std::atomic<bool> destroying {false};
    std::atomic<bool> lateRan {false};
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> released = capture;
    auto queue = std::make_unique<SerialQueue>("test.serial");
    SerialQueue* raw = queue.get();
    queue->async([&, raw, capture] {
        while (!destroying)
            std::this_thread::yield();
        // Once the destructor has begun waiting for this task.
        waitUntilTheQueueDropsPosts(*raw);
        raw->async([&lateRan, capture] { lateRan = true; });
    });
    capture.reset();
    destroying = true;
    queue.reset();
    EXPECT_FALSE(lateRan.load());
    EXPECT_TRUE(released.expired()) << "a dropped task kept its captures";
}

// Producers keep posting while the destructor marks the queue as stopping and waits for its
// last task: posts before the mark run, posts after it are dropped and released, none is lost
// halfway.
TEST(LoopSerialQueueTest, ManyThreadsPostingWhileItIsDestroyedLoseNothingHalfway)
{
    constexpr int kProducers = 8;
    std::atomic<bool> destroying {false};
    std::atomic<bool> producersDone {false};
    std::atomic<int> posted {0};
    std::atomic<int> ran {0};
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> released = capture;
    auto queue = std::make_unique<SerialQueue>("test.serial");
    SerialQueue* raw = queue.get();

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, raw, capture] {
            while (!producersDone) {
                raw->async([&ran, capture] { ++ran; });
                ++posted;
            }
        });
    }
    // The queue's last task holds the destructor back until the producers have posted against a
    // stopping queue for a while, then lets them go before the queue is freed.
    raw->async([&] {
        while (!destroying)
            std::this_thread::yield();
        waitUntilTheQueueDropsPosts(*raw);
        // A post counted once each producer has counted one more began after the mark.
        const int marked = posted;
        while (posted <= marked + kProducers)
            std::this_thread::yield();
        producersDone = true;
        for (auto& t : producers)
            t.join();
    });
    capture.reset();
    while (posted < 1000)
        std::this_thread::yield();
    destroying = true;
    queue.reset();

    EXPECT_GT(ran.load(), 0);
    EXPECT_LT(ran.load(), posted.load()) << "no post reached the stopping queue";
    EXPECT_TRUE(released.expired()) << "a dropped task kept its captures";
}

}
