#include "runtime/core/AsyncTaskSystem.h"

#include "runtime/core/Log.h"
#include "runtime/core/PlatformUtils.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace ostrel {

namespace {

struct TaskPool;
void stopPool(TaskPool& pool);

// One task as posted: the work and the completion that belongs to it travel together, so the
// two can never drift apart.
struct PostedTask {
    AsyncTaskSystem::Work work;
    AsyncTaskSystem::Completion completion;
};

struct TaskWorker {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wakeUp;
    std::deque<PostedTask> queue;
    // Mirrors queue.size() so the least-loaded choice can read it without the lock.
    std::atomic<size_t> queueLength {0};
    // Written once under `mutex`; read again after each work item, outside the lock.
    std::atomic<bool> stopping {false};
};

struct TaskPool {
    std::mutex mutex;
    std::vector<std::function<void()>> mainQueue;
    bool stopped = false;
    // Filled before the pool is published and never changed afterwards: posting threads walk
    // it without a lock. The workers are freed with the pool, after their threads have ended.
    std::vector<std::unique_ptr<TaskWorker>> workers;
    uint64_t generation = 0;
    // Guarded by `mutex`. A request is outstanding from the push that asked until a drain begins.
    std::function<void()> drainRequest;
    bool drainRequested = false;

    // A pool still running when its last holder lets go (the process-wide pointer at exit, when
    // the system that started it was never destroyed) ends its workers first: a worker's
    // thread and the condition variable it waits on cannot be destroyed under it.
    ~TaskPool()
    {
        if (!stopped)
            stopPool(*this);
    }

    void pushMain(std::function<void()> function)
    {
        std::function<void()> request;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return;
            mainQueue.push_back(std::move(function));
            if (drainRequest && !drainRequested) {
                drainRequested = true;
                request = drainRequest;
            }
        }
        // Outside the lock: the request posts to the run loop, which has a lock of its own.
        if (request)
            request();
    }
};

// The process-wide pool. Posters copy the shared pointer, so a pool being stopped on the main
// thread stays alive under a poster that already holds it; the stop marks it, the poster's
// item is dropped.
std::mutex g_poolMutex;
std::shared_ptr<TaskPool> g_pool;
uint64_t g_nextGeneration = 1;
std::atomic<int> g_threadLimit {-1};

std::shared_ptr<TaskPool> currentPool()
{
    std::lock_guard<std::mutex> lock(g_poolMutex);
    return g_pool;
}

int64_t steadyMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void workerBody(TaskPool* pool, TaskWorker* worker)
{
    setThreadName("OstrelAsyncTask");
    for (;;) {
        PostedTask task;
        {
            std::unique_lock<std::mutex> lock(worker->mutex);
            worker->wakeUp.wait(lock, [worker] { return worker->stopping.load() || !worker->queue.empty(); });
            if (worker->stopping.load() || worker->queue.empty())
                return;
            task = std::move(worker->queue.front());
            worker->queue.pop_front();
            worker->queueLength.store(worker->queue.size(), std::memory_order_relaxed);
        }
        task.work();
        // Queued even when a stop began while the work ran: a completion may hold script
        // references, which only the main thread may release. The stop drops the main queue on
        // the main thread after joining the workers, so the completion never runs.
        if (task.completion)
            pool->pushMain(std::move(task.completion));
    }
}

// Stops and joins every worker, then drops the main-thread queue. Items are moved out under
// their lock and destroyed outside it: a callable's destructor may itself post.
void stopPool(TaskPool& pool)
{
    for (auto& worker : pool.workers) {
        std::deque<PostedTask> dropped;
        {
            std::lock_guard<std::mutex> lock(worker->mutex);
            worker->stopping.store(true);
            dropped.swap(worker->queue);
            worker->queueLength.store(0, std::memory_order_relaxed);
        }
        worker->wakeUp.notify_all();
        // The worker may be posting a completion (pool mutex): never wait while holding it.
        if (worker->thread.joinable())
            worker->thread.join();
    }
    std::vector<std::function<void()>> droppedMain;
    std::function<void()> droppedRequest;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stopped = true;
        droppedMain.swap(pool.mainQueue);
        droppedRequest.swap(pool.drainRequest);
    }
}

// Unpublishes the pool (new posts are dropped from here on) and stops it.
void destroyPool(uint64_t onlyGeneration)
{
    std::shared_ptr<TaskPool> pool;
    {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        if (!g_pool || (onlyGeneration != 0 && g_pool->generation != onlyGeneration))
            return;
        pool.swap(g_pool);
    }
    stopPool(*pool);
}

} // namespace

AsyncTaskSystem::AsyncTaskSystem(NativeContext* context)
    : m_context(context)
    , m_clock(steadyMicros)
{
}

AsyncTaskSystem::~AsyncTaskSystem()
{
    if (m_generation != 0)
        destroyPool(m_generation);
}

bool AsyncTaskSystem::start()
{
    destroyPool(0);
    m_generation = 0;

    auto pool = std::make_shared<TaskPool>();
    for (int i = 0; i < kWorkerCount; ++i) {
        auto worker = std::make_unique<TaskWorker>();
        try {
            int limit = g_threadLimit.load();
            if (limit >= 0 && i >= limit)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread constructor failed");
            worker->thread = std::thread(workerBody, pool.get(), worker.get());
        } catch (const std::system_error& error) {
            nativeLog(LogLevel::Error, "AsyncTaskSystem: cannot start worker %d: %s", i, error.what());
            // The workers already running belong to a pool nobody can reach: end them.
            stopPool(*pool);
            return false;
        }
        pool->workers.push_back(std::move(worker));
    }

    std::lock_guard<std::mutex> lock(g_poolMutex);
    pool->generation = g_nextGeneration++;
    m_generation = pool->generation;
    g_pool = std::move(pool);
    return true;
}

void AsyncTaskSystem::update(float)
{
    std::shared_ptr<TaskPool> pool = currentPool();
    if (!pool)
        return;
    int64_t t0 = m_clock();
    for (;;) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(pool->mutex);
            batch.swap(pool->mainQueue);
            // Work that arrives from here on asks for a drain of its own.
            pool->drainRequested = false;
        }
        if (batch.empty())
            return;
        // Tasks posted from here on, also by the batch itself, go to the next batch.
        for (auto& function : batch)
            function();
        int64_t elapsed = m_clock() - t0;
        batch.clear();
        // Checked between batches only: a batch always runs to its end.
        if (elapsed > kDrainBudgetMicros)
            return;
    }
}

void AsyncTaskSystem::postTask(Completion completion, Work work)
{
    if (!work)
        return;
    std::shared_ptr<TaskPool> pool = currentPool();
    if (!pool || pool->workers.empty())
        return;

    // Least loaded by waiting items; equal lengths keep the earlier worker. The lengths are
    // read without the workers' locks: a stale one only changes which worker gets the task.
    TaskWorker* chosen = pool->workers.front().get();
    size_t chosenLength = chosen->queueLength.load(std::memory_order_relaxed);
    for (size_t i = 1; i < pool->workers.size(); ++i) {
        size_t length = pool->workers[i]->queueLength.load(std::memory_order_relaxed);
        if (length < chosenLength) {
            chosen = pool->workers[i].get();
            chosenLength = length;
        }
    }

    {
        std::lock_guard<std::mutex> lock(chosen->mutex);
        if (chosen->stopping.load())
            return; // both callables die with the arguments, outside the lock
        chosen->queue.push_back(PostedTask {std::move(work), std::move(completion)});
        chosen->queueLength.store(chosen->queue.size(), std::memory_order_relaxed);
    }
    chosen->wakeUp.notify_one();
}

void AsyncTaskSystem::runOnMainThread(std::function<void()> function)
{
    if (!function)
        return;
    if (std::shared_ptr<TaskPool> pool = currentPool())
        pool->pushMain(std::move(function));
}

void AsyncTaskSystem::runOnOwnMainThreadQueue(std::function<void()> function)
{
    if (!function || m_generation == 0)
        return;
    std::shared_ptr<TaskPool> pool = currentPool();
    if (pool && pool->generation == m_generation)
        pool->pushMain(std::move(function));
}

void AsyncTaskSystem::setDrainRequest(std::function<void()> request)
{
    std::shared_ptr<TaskPool> pool = currentPool();
    if (!pool || pool->generation != m_generation)
        return;
    std::lock_guard<std::mutex> lock(pool->mutex);
    pool->drainRequest = std::move(request);
    pool->drainRequested = false;
}

void AsyncTaskSystem::setClockForTesting(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(steadyMicros);
}

std::vector<size_t> AsyncTaskSystem::workQueueLengthsForTesting()
{
    std::vector<size_t> lengths;
    if (std::shared_ptr<TaskPool> pool = currentPool()) {
        for (auto& worker : pool->workers)
            lengths.push_back(worker->queueLength.load());
    }
    return lengths;
}

size_t AsyncTaskSystem::mainQueueLengthForTesting()
{
    std::shared_ptr<TaskPool> pool = currentPool();
    if (!pool)
        return 0;
    std::lock_guard<std::mutex> lock(pool->mutex);
    return pool->mainQueue.size();
}

void AsyncTaskSystem::setThreadLimitForTesting(int count)
{
    g_threadLimit.store(count);
}

} // namespace ostrel
