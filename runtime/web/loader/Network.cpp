#include "runtime/web/loader/Network.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FPSBoardIos.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/IRequestCallback.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/HttpTask.h"
#include "runtime/web/loader/HttpTransport.h"

namespace ostrel {

namespace {

bool isFileMethod(std::int32_t method)
{
    return method == RequestInfo::GetCached || method == RequestInfo::Download;
}

// The network's adapter for one request: passes the task's reports on to
// the caller's callback, on the main thread for asynchronous requests. Each
// job holds the task's life token, so a job that outlives its task (a stop
// came first) does nothing.
class NetworkTaskCallback final : public IUrlTaskCallback {
public:
    NetworkTaskCallback(bool async, Network* network, std::unique_ptr<IRequestCallback> callback)
        : m_async(async)
        , m_network(network)
        , m_callback(std::move(callback))
    {
    }

    void bind(HttpTask* task) { m_task = task; }
    IRequestCallback* callback() const { return m_callback.get(); }
    void dropCallback() { m_callback.reset(); }

    void onResponse(const std::string& headersJson, std::int32_t status) override
    {
        if (!m_async || !m_callback)
            return;
        AsyncTaskSystem::runOnMainThread(
            [life = m_task->lifeToken(), callback = m_callback.get(), headersJson, status] {
                if (life.lock())
                    callback->onHeader(headersJson, status);
            });
    }

    void onSaveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& headers,
                       std::int32_t status) override
    {
        // The answer's charset is that of the headers now stored with its body (a 304 keeps
        // the stored content type); each round of a redirect chain sets it afresh.
        HttpResponseHeader saved;
        bool stored = m_network->resourceLocator()->saveHeaders(path, url, headers, status, &saved);
        if (stored) {
            m_task->info().charset = saved.charset();
            return;
        }
        // Headers the disk would not take still tell how to read the body beside them: a new
        // body's own, or for a 304 those stored with the body it confirms.
        std::optional<HttpResponseHeader> kept;
        if (status == 304)
            kept = m_network->resourceLocator()->cache().storedHeaders(path, url);
        m_task->info().charset = status == 304 ? (kept ? kept->charset() : std::string()) : headers.charset();
    }

    void onProgress(std::int64_t received, std::int64_t total) override
    {
        if (!m_async || !m_callback)
            return;
        AsyncTaskSystem::runOnMainThread([life = m_task->lifeToken(), callback = m_callback.get(), received, total] {
            if (life.lock())
                callback->onProgress(received, total);
        });
    }

    void onDiskRefused(int error) override { m_network->noteDiskRefused(error); }

    void onComplete(std::int32_t code, HttpTask* task) override
    {
        if (!m_async) {
            std::lock_guard lock(m_network->mutex());
            task->setWaiting(false);
            m_network->condition().notify_all();
            return;
        }
        auto finish = [life = task->lifeToken(), network = m_network, code, task] {
            if (life.lock())
                network->onTaskFinished(code, task);
        };
        // A caller that reads the path in its onSuccess (an image) and did not ask for the body
        // reads the held body there: a copy here would only double what the answer holds.
        if (code == HttpTask::Done && task->answeredInMemory() && m_callback
            && (m_callback->wantsBody() || !m_callback->readsBodyAtOnce())) {
            // Decoded here, on the way: the answer goes to the main thread in one hop.
            bool raw = task->info().binary != 0;
            const std::vector<std::uint8_t>& bytes = task->body();
            auto body = std::make_shared<ByteBuffer>();
            body->assign(bytes.data(), bytes.size());
            const std::string& charset = task->info().charset;
            if (!raw)
                *body = FileUtils::decodeText(std::move(*body), charset.empty() ? nullptr : charset.c_str(),
                                              task->info().url);
            AsyncTaskSystem::runOnMainThread([finish, body, life = task->lifeToken(), callback = m_callback.get()] {
                if (life.lock())
                    callback->takeBody(std::move(*body));
                finish();
            });
            return;
        }
        // An error answer's body stays with the caller's own read of the path.
        if (code == HttpTask::Done && task->status() < 400 && m_callback && m_callback->wantsBody()
            && isFileMethod(task->info().method)) {
            // The body is read on a worker and travels with the answer, so the caller
            // does not wait a further main-thread turn for a read of its own.
            auto body = std::make_shared<ByteBuffer>();
            bool raw = task->info().binary != 0;
            AsyncTaskSystem::postTask(
                [finish, body, life = task->lifeToken(), callback = m_callback.get()] {
                    if (life.lock())
                        callback->takeBody(std::move(*body));
                    finish();
                },
                [body, raw, path = task->answerPath(), charset = task->info().charset] {
                    if (FileUtils::fileExists(path))
                        *body = FileUtils::readFile(path, raw, raw || charset.empty() ? nullptr : charset.c_str());
                });
            return;
        }
        AsyncTaskSystem::runOnMainThread(std::move(finish));
    }

private:
    bool m_async;
    Network* m_network;
    std::unique_ptr<IRequestCallback> m_callback;
    HttpTask* m_task = nullptr;
};

NetworkTaskCallback* adapterOf(HttpTask* task)
{
    return static_cast<NetworkTaskCallback*>(task->callback());
}

} // namespace

Network::Network(NativeContext* context, const RuntimeOptions& options)
    : m_context(context)
    , m_preloadPath(options.preloadPath)
{
    m_defaultTimeout = static_cast<std::uint32_t>(options.defaultTimeout);
    nativeLog(LogLevel::Debug, "Network defaultTimeout: %u", m_defaultTimeout);
    std::int32_t memoryBodyLimit = options.memoryBodyLimit;
    if (memoryBodyLimit > 0)
        m_memoryBodyLimit = memoryBodyLimit;
    std::int32_t runMode = context ? context->runMode() : options.runMode;
    std::uint64_t cacheLimit = options.httpCacheSizeMB > 0 ? static_cast<std::uint64_t>(options.httpCacheSizeMB) << 20
                                                           : 0;
    m_locator = std::make_unique<ResourceLocator>(runMode, HttpCache::Clock {}, options.assetsRoot, cacheLimit);
}

Network::~Network()
{
    m_queue.cancelAll();
    if (m_sweeper.joinable())
        m_sweeper.join();
}

bool Network::start()
{
    if (m_preloadPath)
        m_locator->setPreloadDir(m_preloadPath->c_str());
    // A run killed while it downloaded left its temporary files behind, which no entry names
    // and no removal of the cache would ever reach.
    if (!m_sweeper.joinable())
        m_sweeper = std::thread([budget = m_locator->cacheBudget()] { budget->removeAbandonedTemporaryFiles(); });
    m_queue.start();
    return true;
}

void Network::noteDiskRefused(int error)
{
    if (m_diskRefusalTold.exchange(true))
        return;
    std::string directory = FileUtils::getWorkDirectory();
    nativeLog(LogLevel::Warning,
              "The disk under %s cannot keep the HTTP cache's files (%s): answers are used without being kept",
              directory.empty() ? "the work directory" : directory.c_str(), std::strerror(error ? error : EIO));
}

void Network::pause()
{
    m_queue.pause();
}

void Network::resume()
{
    m_queue.resume();
}

void Network::stop()
{
    m_queue.cancelAll();
    m_locator->clear();
    if (m_sweeper.joinable())
        m_sweeper.join();
}

std::int32_t Network::requestAsync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback)
{
    return request(std::move(info), std::move(callback), true);
}

std::int32_t Network::requestSync(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback)
{
    return request(std::move(info), std::move(callback), false);
}

void Network::abort(std::int32_t id)
{
    HttpTask* task = HttpTask::lookup(id);
    if (task && task->transport())
        task->transport()->abort();
}

std::int32_t Network::request(std::unique_ptr<RequestInfo> info, std::unique_ptr<IRequestCallback> callback, bool async)
{
    if (!info)
        return -1;
    if (info->timeout == 0)
        info->timeout = m_defaultTimeout;
    auto adapter = std::make_unique<NetworkTaskCallback>(async, this, std::move(callback));
    NetworkTaskCallback* rawAdapter = adapter.get();
    auto* task = new HttpTask(std::move(info), std::move(adapter));
    task->setMemoryBodyLimit(m_memoryBodyLimit);
    task->useCacheBudget(m_locator->cacheBudget());
    task->useUnstoredBodies(m_locator->unstoredBodies());
    // Only an asynchronous answer hands its body over before onSuccess, and only to a caller
    // that takes it along or reads it before onSuccess returns.
    const IRequestCallback* caller = rawAdapter->callback();
    task->allowMemoryAnswer(async && caller && (caller->wantsBody() || caller->readsBodyAtOnce()));
    rawAdapter->bind(task);
    RequestInfo& request = task->info();
    request.url = m_locator->absoluteUrl(request.url);

    Route route = task->usesCache() ? routeCached(task) : Route::Network;
    if (route != Route::Network) {
        std::int32_t code = route == Route::Local ? HttpTask::Done : HttpTask::Error;
        std::optional<HttpResponseHeader> stored;
        if (route == Route::Local) {
            task->answerLocally();
            // One read of the stored answer gives its charset here and its headers below.
            stored = m_locator->storedHeadersOf(request.url);
            request.charset = stored ? stored->charset() : std::string();
        }
        task->setCode(code);
        if (!async) {
            onTaskFinished(code, task);
            return -1;
        }
        std::string headersJson;
        if (route == Route::Local)
            headersJson = stored ? stored->toJson() : std::string("{}");
        // The job owns the task until it runs; a job dropped by a stop deletes
        // it, and with it the callback, without a call.
        auto holder = std::make_shared<std::unique_ptr<HttpTask>>(task);
        AsyncTaskSystem::runOnMainThread(
            [life = std::weak_ptr<int>(m_life), network = this, holder, headersJson, code] {
                if (!life.lock() || !network->m_queue.running())
                    return;
                HttpTask* owned = holder->release();
                if (code == HttpTask::Done)
                    adapterOf(owned)->callback()->onHeader(headersJson, 200);
                network->onTaskFinished(code, owned);
            });
        return -1;
    }

    if (!async) {
        std::lock_guard lock(m_mutex);
        task->setWaiting(true);
    }
    if (!m_queue.startTask(task)) {
        // Never started, so never answered: dropped without a call, like the
        // requests a stop drops.
        delete task;
        return -1;
    }
    if (async)
        return task->id();

    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [task] { return !task->waiting(); });
        }
        std::int32_t code = task->code();
        if (code == HttpTask::Redirect) {
            std::lock_guard lock(m_mutex);
            task->setWaiting(true);
        }
        if (!onTaskFinished(code, task))
            return -1;
    }
}

Network::Route Network::routeCached(HttpTask* task)
{
    RequestInfo& request = task->info();
    for (;;) {
        ResolvedResource resource;
        std::string redirect;
        if (!m_locator->resolve(request.url, &resource, &redirect))
            return Route::Network; // an unusable URL fails in the transfer, with its own report
        task->addConditionalHeaders(resource.path, m_locator->cache().conditionalHeaders(resource.path, resource.url));
        if (resource.state == ResourceState::Download)
            return Route::Network;
        // The stored body answers: it stays until the caller has had the answer.
        if (resource.state == ResourceState::Cached)
            task->holdPin(m_locator->cacheBudget()->pin(resource.path));
        if (resource.state != ResourceState::Redirect)
            return Route::Local;
        // A stored permanent redirect is followed without asking the server.
        task->countRedirect();
        std::string next = redirectTarget(task, request.url, redirect);
        if (next.empty())
            return Route::Failed;
        request.url = next;
    }
}

std::string Network::redirectTarget(HttpTask* task, const std::string& from, const std::string& location)
{
    if (location.empty() || task->redirects() > kMaxRedirects)
        return {};
    Url target = Url::resolve(from, location);
    if (!target.isValid())
        return {};
    const std::string& scheme = *target.scheme();
    if (scheme != "http" && scheme != "https")
        return {};
    Url source(from);
    // A secure page never continues in the clear.
    if (source.isValid() && *source.scheme() == "https" && scheme == "http") {
        nativeLog(LogLevel::Warning, "redirect from https to http refused: %s", from.c_str());
        return {};
    }
    return target.toString();
}

bool Network::onTaskFinished(std::int32_t code, HttpTask* task)
{
    RequestInfo& info = task->info();
    if (code == HttpTask::Redirect) {
        task->countRedirect();
        std::string next = redirectTarget(task, task->responseUrl(), info.url);
        if (next.empty()) {
            nativeLog(LogLevel::Warning, "redirect not followed: %s", urlForLog(task->responseUrl()).c_str());
            info.url = task->responseUrl();
            code = HttpTask::Error;
        } else {
            info.url = next;
            // See Other: the answer is fetched, never the request sent again.
            if (task->status() == 303 && info.method != RequestInfo::GetCached && info.method != RequestInfo::Download
                && info.method != RequestInfo::Head) {
                info.method = RequestInfo::GetInMemory;
                info.body = ByteBuffer();
            }
            if (task->usesCache()) {
                ResolvedResource resource;
                if (m_locator->resolve(info.url, &resource))
                    task->addConditionalHeaders(resource.path,
                                                m_locator->cache().conditionalHeaders(resource.path, resource.url));
            }
            if (m_queue.startTask(task))
                return true;
            code = HttpTask::Dropped;
        }
    }

    IRequestCallback* callback = adapterOf(task)->callback();
    std::int32_t status = task->status();
    char line[64];
    switch (code) {
    case HttpTask::Done: {
        if (status > 399) {
            std::snprintf(line, sizeof line, " Response Code: %ld", static_cast<long>(status));
            fpsBoardLog("Network Error: " + urlForLog(info.url) + line, 2);
        }
        if (!isFileMethod(info.method)) {
            if (callback)
                callback->onData(info, task->body().data(), task->body().size(), info.binary);
            break;
        }
        if (task->answeredInMemory() || task->heldFile()) {
            // Nothing was stored: whoever reads the URL while the answer is delivered (requests
            // that joined this one) reads the body it came with, and keeps it by reading it.
            if (task->heldFile())
                m_locator->holdAnswer(info.url, task->heldFile(), info.charset);
            else
                m_locator->holdAnswer(info.url, task->answerPath(), task->takeHeldBody(), info.charset);
            if (callback)
                callback->onSuccess(info, task->answerPath());
            m_locator->releaseAnswer();
            break;
        }
        // Only a body this transfer left in the cache answers later loads (a
        // local answer has no status): an error page lives in a file of its
        // own and goes once delivered.
        if (task->usesCache() && task->status() != 0 && task->answerPath() == task->path()
            && isRegularFile(task->path()))
            m_locator->markCached(info.url);
        if (callback)
            callback->onSuccess(info, task->answerPath());
        // An error page that did not replace the stored body lives only for this answer.
        if (task->answerPath() != task->path())
            FileUtils::removeFile(task->answerPath());
        break;
    }
    case HttpTask::TimedOut:
        fpsBoardLog("Network Timeout: " + urlForLog(info.url), 2);
        if (callback)
            callback->onTimeout(
                {.url = info.url, .path = task->path(), .status = status, .code = RequestError::Code::TimedOut});
        break;
    case HttpTask::Error:
        std::snprintf(line, sizeof line, " Response Code: %ld", static_cast<long>(status));
        fpsBoardLog("Network Error: " + urlForLog(info.url) + line, 2);
        if (callback) {
            RequestError::Code why = RequestError::Code::Transport;
            if (task->quotaExceeded())
                why = RequestError::Code::QuotaExceeded;
            else if (task->bodyLimitPassed() > 0)
                why = RequestError::Code::TooLarge;
            else if (task->diskError() != 0)
                why = RequestError::Code::NotStored;
            else if (task->cutShort())
                why = RequestError::Code::CutShort;
            callback->onError({.url = info.url,
                               .path = task->path(),
                               .status = status,
                               .code = why,
                               .limit = task->bodyLimitPassed(),
                               .osError = task->diskError()});
        }
        break;
    case HttpTask::Aborted:
        if (callback)
            callback->onAbort();
        break;
    default:
        break;
    }
    adapterOf(task)->dropCallback();
    m_queue.finishTask(task);
    return false;
}

} // namespace ostrel
