#pragma once

// The runtime's one network system: every fetch goes through it. A plain GET
// is first offered to the resource locator (preload directory, packages,
// bundle, fresh disk cache); anything else becomes an HttpTask on the task
// queue. Each request gets exactly one final call on its callback: on the
// main thread through the task system's queue for asynchronous requests, in
// the calling thread for synchronous ones. A stop drops every running request
// without a call.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "runtime/core/RequestInfo.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/web/loader/HttpTask.h"
#include "runtime/web/loader/HttpTaskQueue.h"
#include "runtime/web/loader/ResourceLocator.h"

namespace ostrel {

class NativeContext;

class Network final : public INetwork {
public:
    // Redirect hops one request may take.
    static constexpr int kMaxRedirects = 20;

    // Reads "defaultTimeout" and "memoryBodyLimit"; the queue is not running until start.
    // options: of the context's start (defaultTimeout, memoryBodyLimit, runMode without a
    // context, preloadPath, assetsRoot).
    explicit Network(NativeContext* context, const RuntimeOptions& options = {});
    ~Network() override;

    bool start() override;
    void update(float) override { }
    void pause() override;
    void resume() override;
    void stop() override;

    std::int32_t requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback) override;
    std::int32_t requestSync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback) override;
    void abort(std::int32_t id) override;
    ResourceLocator* resourceLocator() override { return m_locator.get(); }

    // The completion: the caller's final call, or for code 1 the next round
    // of the same task. True when the task goes on (a redirect being followed).
    bool onTaskFinished(std::int32_t code, HttpTask* task);

    std::uint32_t defaultTimeout() const { return m_defaultTimeout; }
    // Bytes of one body answered in memory; past them the request fails and its transfer stops.
    std::int64_t memoryBodyLimit() const { return m_memoryBodyLimit; }
    HttpTaskQueue& queue() { return m_queue; }
    std::mutex& mutex() { return m_mutex; }
    // The disk refused a cache file (`error` from errno): the first time, one warning names
    // the disk. Any thread.
    void noteDiskRefused(int error);
    std::condition_variable& condition() { return m_condition; }

private:
    enum class Route { Network, Local, Failed };

    std::int32_t request(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback, bool async);
    // Resolves a cacheable request through the locator, following stored
    // redirects, and adds the conditional headers of its cache entry.
    Route routeCached(HttpTask* task);
    // The next URL of a redirect, or empty when it may not be followed.
    std::string redirectTarget(HttpTask* task, const std::string& from, const std::string& location);

    std::unique_ptr<ResourceLocator> m_locator;
    NativeContext* m_context;
    // Searched before downloading; set on the locator at start.
    std::optional<std::string> m_preloadPath;
    HttpTaskQueue m_queue;
    std::condition_variable m_condition;
    std::mutex m_mutex;
    std::uint32_t m_defaultTimeout = 0;
    std::int64_t m_memoryBodyLimit = HttpTask::kDefaultMemoryBodyLimit;
    std::atomic<bool> m_diskRefusalTold {false};
    // Clears what killed runs left in the cache's folder, beside the start, not in its way;
    // joined at stop.
    std::thread m_sweeper;
    // Jobs queued for the main thread hold this weakly.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace ostrel
