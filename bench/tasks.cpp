// Posting a task to a worker and getting its completion back on the main thread, through
// AsyncTaskSystem and through a bare pool of the same shape (four std::threads, each with a
// locked queue of {work, completion}, completions swapped out of one locked main queue).
// Prints tasks per second for 1M tiny tasks, the round-trip latency of one task, and the
// ratios against the bare pool. In the round trip the main thread sleeps until a completion
// is there (AsyncTaskSystem's drain request, the bare pool's signal) instead of spinning on
// the queue's lock, which would slow the worker that has to take the same lock to post.

#include "runtime/core/AsyncTaskSystem.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kTasks = 1000000;

// Wakes the main thread when a completion is waiting; a signal before the wait is kept.
class Waker {
public:
    void signal()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ready = true;
        }
        m_condition.notify_one();
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_ready; });
        m_ready = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_ready = false;
};

class BarePool {
public:
    BarePool()
    {
        for (auto& worker : m_workers)
            worker.thread = std::thread([this, &worker] { run(worker); });
    }

    ~BarePool()
    {
        for (auto& worker : m_workers) {
            {
                std::lock_guard<std::mutex> lock(worker.mutex);
                worker.stopping = true;
            }
            worker.wakeUp.notify_all();
            worker.thread.join();
        }
    }

    void post(std::function<void()> completion, std::function<void()> work)
    {
        Worker& worker = m_workers[m_next++ % kWorkers];
        {
            std::lock_guard<std::mutex> lock(worker.mutex);
            worker.queue.emplace_back(std::move(work), std::move(completion));
        }
        worker.wakeUp.notify_one();
    }

    // Told when a completion reaches an empty main queue; set before posting.
    void setWaker(Waker* waker) { m_waker = waker; }

    void drain()
    {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(m_mainMutex);
            batch.swap(m_mainQueue);
        }
        for (auto& function : batch)
            function();
    }

private:
    struct Worker {
        std::thread thread;
        std::mutex mutex;
        std::condition_variable wakeUp;
        std::deque<std::pair<std::function<void()>, std::function<void()>>> queue;
        bool stopping = false;
    };

    void run(Worker& worker)
    {
        for (;;) {
            std::pair<std::function<void()>, std::function<void()>> task;
            {
                std::unique_lock<std::mutex> lock(worker.mutex);
                worker.wakeUp.wait(lock, [&] { return worker.stopping || !worker.queue.empty(); });
                if (worker.stopping)
                    return;
                task = std::move(worker.queue.front());
                worker.queue.pop_front();
            }
            task.first();
            bool wasEmpty;
            {
                std::lock_guard<std::mutex> lock(m_mainMutex);
                wasEmpty = m_mainQueue.empty();
                m_mainQueue.push_back(std::move(task.second));
            }
            if (wasEmpty && m_waker)
                m_waker->signal();
        }
    }

    static constexpr size_t kWorkers = 4;
    Worker m_workers[kWorkers];
    size_t m_next = 0;
    std::mutex m_mainMutex;
    std::vector<std::function<void()>> m_mainQueue;
    Waker* m_waker = nullptr;
};

struct Figures {
    double tasksPerSecond = 0;
    double roundTripMicros = 0;
};
Figures g_system;
Figures g_bare;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Both pools run the same loop: post every task, then drain on this thread until every
// completion has come back.
template<typename Post, typename Drain>
void throughput(benchmark::State& state, Post post, Drain drain, Figures& figures)
{
    std::atomic<int> worked {0};
    double seconds = 0;
    for (auto _ : state) {
        int completed = 0;
        worked.store(0, std::memory_order_relaxed);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTasks; ++i)
            post([&completed] { ++completed; }, [&worked] { worked.fetch_add(1, std::memory_order_relaxed); });
        while (completed < kTasks)
            drain();
        seconds += secondsSince(start);
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
    figures.tasksPerSecond = double(state.iterations()) * kTasks / seconds;
}

template<typename Post, typename Drain>
void roundTrip(benchmark::State& state, Post post, Drain drain, Waker& waker, Figures& figures)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool done = false;
        post([&done] { done = true; }, [] {});
        while (!done) {
            waker.wait();
            drain();
        }
    }
    figures.roundTripMicros = secondsSince(start) * 1e6 / double(state.iterations());
}

void BM_AsyncTaskSystemThroughput(benchmark::State& state)
{
    ostrel::AsyncTaskSystem system;
    if (!system.start()) {
        state.SkipWithError("the task system did not start");
        return;
    }
    throughput(
        state, ostrel::AsyncTaskSystem::postTask, [&system] { system.update(0); }, g_system);
}

void BM_BareThreadQueueThroughput(benchmark::State& state)
{
    BarePool pool;
    throughput(
        state, [&pool](auto completion, auto work) { pool.post(std::move(completion), std::move(work)); },
        [&pool] { pool.drain(); }, g_bare);
}

void BM_AsyncTaskSystemRoundTrip(benchmark::State& state)
{
    ostrel::AsyncTaskSystem system;
    if (!system.start()) {
        state.SkipWithError("the task system did not start");
        return;
    }
    Waker waker;
    system.setDrainRequest([&waker] { waker.signal(); });
    roundTrip(
        state, ostrel::AsyncTaskSystem::postTask, [&system] { system.update(0); }, waker, g_system);
    system.setDrainRequest({});
}

void BM_BareThreadQueueRoundTrip(benchmark::State& state)
{
    BarePool pool;
    Waker waker;
    pool.setWaker(&waker);
    roundTrip(
        state, [&pool](auto completion, auto work) { pool.post(std::move(completion), std::move(work)); },
        [&pool] { pool.drain(); }, waker, g_bare);
}

} // namespace

BENCHMARK(BM_AsyncTaskSystemThroughput)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareThreadQueueThroughput)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AsyncTaskSystemRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BareThreadQueueRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-22s %16s %16s\n", "", "tasks/s (1M)", "round trip us");
    std::printf("%-22s %16.0f %16.2f\n", "AsyncTaskSystem", g_system.tasksPerSecond, g_system.roundTripMicros);
    std::printf("%-22s %16.0f %16.2f\n", "bare std::thread+queue", g_bare.tasksPerSecond, g_bare.roundTripMicros);
    if (g_bare.tasksPerSecond > 0 && g_bare.roundTripMicros > 0) {
        std::printf("throughput ratio (AsyncTaskSystem / bare): %.3f\n",
                    g_system.tasksPerSecond / g_bare.tasksPerSecond);
        std::printf("latency ratio    (AsyncTaskSystem / bare): %.3f\n",
                    g_system.roundTripMicros / g_bare.roundTripMicros);
    }
    return 0;
}
