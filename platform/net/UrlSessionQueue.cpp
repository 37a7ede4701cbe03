/*
 * Runs one thread that alternates between queued jobs and libcurl's multi handle. Other threads
 * reach it through async, which pushes a job under the mutex and wakes the poll. Each round runs
 * the jobs, moves the transfers on, completes the finished ones and then expires the idle ones.
 * The map's strong references keep a task alive while curl holds raw pointers to it.
 */
#include "platform/net/UrlSessionQueue.h"

#include <curl/curl.h>
#include <pthread.h>

#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/UrlSessionDataTask.h"

namespace ostrel::platform {

namespace {

std::mutex g_caMutex;
std::string g_caFile;
std::string g_trustedCertificates;

// libcurl's global set-up is not thread-safe; do it once for the process.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds curl's results into the session's errors. The write error that curl reports when a
// callback stops it falls to Unknown, and the task's complete then puts m_refusal in its place.
UrlError errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return UrlError::None;
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::TimedOut;
    case CURLE_URL_MALFORMAT:
        return UrlError::BadUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UrlError::UnsupportedUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
        return UrlError::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return UrlError::CannotConnectToHost;
    case CURLE_PEER_FAILED_VERIFICATION:
        return UrlError::ServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return UrlError::SecureConnectionFailed;
    case CURLE_BAD_CONTENT_ENCODING:
        return UrlError::CannotDecodeContent;
    // Comes from reading the upload file, the one local source a request reads from.
    case CURLE_READ_ERROR:
        return UrlError::FileDoesNotExist;
    case CURLE_FILESIZE_EXCEEDED:
        return UrlError::DataLengthExceedsMaximum;
    case CURLE_WEIRD_SERVER_REPLY:
        return UrlError::BadServerResponse;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return UrlError::NetworkConnectionLost;
    default:
        return UrlError::Unknown;
    }
}

// Linux keeps 15 bytes of a thread name.
std::string threadNameFor(const std::string& label)
{
    // Keeps the tail: "ostrel.network.images", 21 characters, becomes ".network.images".
    // pthread_setname_np refuses a longer name instead of cutting it.
    return label.size() <= 15 ? label : label.substr(label.size() - 15);
}

} // namespace

// The mutex guards jobs and stopping; transfers has no lock, so while the thread runs it may be
// touched from that thread only.
struct UrlSessionQueue::Impl {
    std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    CURLM* multi = nullptr;
    std::unordered_map<CURL*, std::shared_ptr<UrlSessionDataTask>> transfers;
    std::thread thread;
    std::thread::id threadId;

    void run(const std::string& name);
    void completeFinished();
    void expireIdle();
};

UrlSessionQueue::UrlSessionQueue(std::string label)
    : m_impl(std::make_unique<Impl>())
{
    initCurlOnce();
    // Must exist before the thread starts, since run uses it at once.
    m_impl->multi = curl_multi_init();
    m_impl->thread = std::thread([impl = m_impl.get(), name = threadNameFor(label)] { impl->run(name); });
    m_impl->threadId = m_impl->thread.get_id();
}

UrlSessionQueue::~UrlSessionQueue()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    curl_multi_wakeup(m_impl->multi);
    if (isCurrentThread())
        m_impl->thread.detach(); // cannot happen through the network's own use; never join oneself
    else
        m_impl->thread.join();
    // Whatever still runs ends here, without delegate calls: the sessions that
    // could hear of it are gone.
    for (auto& [easy, task] : m_impl->transfers)
        curl_multi_remove_handle(m_impl->multi, easy);
    // Comes before the multi clean-up: dropping a task may free its easy handle, and libcurl wants
    // those gone before the multi handle.
    m_impl->transfers.clear();
    m_impl->jobs.clear();
    curl_multi_cleanup(m_impl->multi);
}

void UrlSessionQueue::async(std::function<void()> job)
{
    if (!job)
        return;
    {
        std::lock_guard lock(m_impl->mutex);
        // Checked under the same lock as the push, so no job slips in once stopping is set.
        if (m_impl->stopping)
            return;
        m_impl->jobs.push_back(std::move(job));
    }
    // curl remembers a wake-up: one that comes before the thread reaches its poll makes that poll
    // return at once.
    curl_multi_wakeup(m_impl->multi);
}

bool UrlSessionQueue::isCurrentThread() const
{
    return std::this_thread::get_id() == m_impl->threadId;
}

void UrlSessionQueue::setCaFileForTesting(std::string path)
{
    std::lock_guard lock(g_caMutex);
    g_caFile = std::move(path);
}

std::string UrlSessionQueue::caFile()
{
    std::lock_guard lock(g_caMutex);
    // Returned as a copy, because another thread may replace the string once the lock is released.
    // Each start reads it anew, so a change reaches later transfers only.
    return g_caFile;
}

void UrlSessionQueue::setTrustedCertificates(std::string path)
{
    std::lock_guard lock(g_caMutex);
    g_trustedCertificates = std::move(path);
}

std::string UrlSessionQueue::trustedCertificates()
{
    std::lock_guard lock(g_caMutex);
    return g_trustedCertificates;
}

void UrlSessionQueue::addTransfer(std::shared_ptr<UrlSessionDataTask> task)
{
    // Read before the next line moves task away.
    CURL* easy = static_cast<CURL*>(task->easyHandle());
    m_impl->transfers.emplace(easy, std::move(task));
    curl_multi_add_handle(m_impl->multi, easy);
}

void UrlSessionQueue::removeTransfer(UrlSessionDataTask& task)
{
    CURL* easy = static_cast<CURL*>(task.easyHandle());
    auto found = m_impl->transfers.find(easy);
    // A task that failed during its set-up can have a handle that was never added.
    if (found == m_impl->transfers.end())
        return;
    curl_multi_remove_handle(m_impl->multi, easy);
    // The caller holds its own reference, so the task outlives this erase.
    m_impl->transfers.erase(found);
}

void UrlSessionQueue::Impl::run(const std::string& name)
{
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            // Taken out under the lock but run outside it, so a job may itself call async without
            // deadlock. What it adds waits for the next round.
            batch.swap(jobs);
        }
        for (auto& job : batch)
            job();
        // Releases the tasks the jobs held before the thread may sleep in the poll.
        batch.clear();

        int running = 0;
        curl_multi_perform(multi, &running);
        // Goes before the idle check, so a finished transfer reports its result and not a timeout.
        completeFinished();
        expireIdle();

        {
            std::lock_guard lock(mutex);
            if (!jobs.empty() || stopping)
                continue;
        }
        // Idle deadlines are checked at least this often.
        long waitMs = 50;
        // -1 means curl has no timer set. With 20 the poll waits up to 20 ms, with 200 up to 50,
        // and with 0 it is skipped.
        long curlMs = -1;
        curl_multi_timeout(multi, &curlMs);
        if (curlMs >= 0 && curlMs < waitMs)
            waitMs = curlMs;
        if (waitMs > 0)
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
}

void UrlSessionQueue::Impl::completeFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        auto found = transfers.find(message->easy_handle);
        if (found == transfers.end())
            continue;
        // complete erases the map entry behind found, so the loop needs its own reference. The
        // result is read before the call, as removing the handle invalidates message.
        std::shared_ptr<UrlSessionDataTask> task = found->second;
        task->complete(errorOf(message->data.result));
    }
}

void UrlSessionQueue::Impl::expireIdle()
{
    auto now = std::chrono::steady_clock::now();
    // Collected first, because complete erases from transfers and would invalidate the loop over
    // it.
    std::vector<std::shared_ptr<UrlSessionDataTask>> expired;
    for (auto& [easy, task] : transfers) {
        if (task->timedOut(now))
            expired.push_back(task);
    }
    for (auto& task : expired)
        task->complete(UrlError::TimedOut);
}

} // namespace ostrel::platform
