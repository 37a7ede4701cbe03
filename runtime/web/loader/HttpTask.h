#pragma once

// One request in flight. Owns the RequestInfo and the report adapter; while
// the transfer runs, the transport feeds it (open, onStatus, writeBody,
// finish) on the network's delegate queue. A cacheable GET streams its body
// to a temporary file of its own beside path ("<path>#temp" and a suffix) and
// only a finished good answer replaces the file at path; every other body is
// collected in memory. So is a cacheable answer that forbids storing it
// ("no-store"), when its one reader takes the body with the answer and the
// bound on such bodies in memory has room for it (otherwise it goes to a
// temporary file of its own that never becomes an entry), any cacheable
// answer the disk refuses to keep (full, read-only), and one larger than the
// whole cache: it never touches the cache files.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/RequestInfo.h"
#include "runtime/web/loader/HttpCacheBudget.h"
#include "runtime/web/loader/HttpResponseHeader.h"
#include "runtime/web/loader/IUrlTaskCallback.h"
#include "runtime/web/loader/UnstoredBodies.h"

namespace ostrel {

class HttpTransport;

class HttpTask {
public:
    // Bytes of a body answered in memory, unless the network sets another bound.
    static constexpr std::int64_t kDefaultMemoryBodyLimit = std::int64_t {256} << 20;

    // Completion codes.
    enum Code : std::int32_t { Done = 0, Redirect = 1, TimedOut = 2, Error = 3, Aborted = 4, Dropped = 5 };

    // Takes the next id of the process-wide task table.
    HttpTask(std::unique_ptr<RequestInfo> info, std::unique_ptr<IUrlTaskCallback> callback);
    // Frees the id.
    ~HttpTask();
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    // The task with that id while it lives; null otherwise. Thread that makes
    // and deletes tasks.
    static HttpTask* lookup(std::int32_t id);

    // The cache file the body is kept in, and the validators of the entry
    // stored there as request header lines. Only for requests that asked for
    // the cache.
    void addConditionalHeaders(const std::string& path, const std::vector<std::string>& conditionalLines);

    // Delegate queue.
    void open();
    void onStatus(std::int32_t status);
    // False when the bytes could not be kept (a failed write, a memory body past its bound): the
    // transfer must stop, and the task will finish as an error.
    bool writeBody(const std::uint8_t* bytes, std::size_t length, std::int64_t totalLength);
    void addResponseHeaderLine(const std::string& line) { m_responseHeaders.addLine(line); }
    // Transport codes: 0 done, 2 timed out, 3 error, 4 aborted.
    void finish(std::int32_t code);
    // Answered from a local file at path, without a transfer.
    void answerLocally() { m_answerPath = m_path; }
    // The caller takes the body with the answer, so an answer that must not be stored may
    // stay in memory. Before the transfer starts.
    void allowMemoryAnswer(bool allowed) { m_memoryAnswerAllowed = allowed; }
    // The finished answer's body is body(), not a file: nothing of it was stored.
    bool answeredInMemory() const { return m_inMemory; }
    // The finished answer must not be stored and found no room in memory: its body is this
    // temporary file (answerPath), never an entry, removed when its last reader lets it go.
    const std::shared_ptr<const HeldFile>& heldFile() const { return m_heldFile; }
    // The bound on bodies of answers no cache keeps held in memory. Before the transfer starts.
    void useUnstoredBodies(std::shared_ptr<UnstoredBodies> bodies) { m_unstored = std::move(bodies); }
    // The body of a download to a file of the game's arrived but was dropped: keeping it would
    // pass the storage quota of the game's files.
    bool quotaExceeded() const { return m_quotaExceeded; }
    // The limit in bytes the body passed and was dropped for; 0 when it passed none.
    std::int64_t bodyLimitPassed() const { return m_bodyLimitPassed; }
    // The errno value with which the disk refused the body of a download to a file (nothing
    // else could take it); 0 when it did not.
    int diskError() const { return m_diskError; }
    // The connection closed before the body of an answer ended.
    bool cutShort() const { return m_cutShort; }
    void noteCutShort() { m_cutShort = m_status != 0; }
    // The disk cache's budget: its limit is the most a body kept in the cache may take (a larger
    // one is handed over from memory), and an entry this task stores is pinned until the task
    // goes. Before the transfer starts.
    void useCacheBudget(std::shared_ptr<HttpCacheBudget> budget)
    {
        m_cachedBodyLimit = budget ? static_cast<std::int64_t>(budget->limit()) : 0;
        m_cacheBudget = std::move(budget);
    }
    // Keeps the cache file the task answers with (a local answer) until the task goes.
    void holdPin(HttpCacheBudget::Pin pin) { m_pin = std::move(pin); }
    // The body of an answer given in memory, for its readers to share; what it took of the
    // bound on unstored bodies comes back when the last of them lets it go.
    UnstoredBodies::Bytes takeHeldBody();
    // The transport refused a body whose declared length passed memoryBodyLimit().
    void noteMemoryBodyLimitPassed() { m_bodyLimitPassed = m_memoryBodyLimit; }

    // Codes 0 and 1 keep the body in a file.
    bool isFileCode() const
    {
        return m_info->method == RequestInfo::GetCached || m_info->method == RequestInfo::Download;
    }
    // The body goes to a file (the cache's or the target path), never to memory.
    bool keepsBodyInFile() const { return isFileCode() && !m_path.empty(); }
    std::int64_t memoryBodyLimit() const { return m_memoryBodyLimit; }
    void setMemoryBodyLimit(std::int64_t bytes) { m_memoryBodyLimit = bytes; }
    // Only a plain cacheable GET is kept in the disk cache.
    bool usesCache() const { return isFileCode() && m_info->targetPath.empty(); }

    RequestInfo& info() { return *m_info; }
    IUrlTaskCallback* callback() const { return m_callback.get(); }
    std::int32_t id() const { return m_id; }
    // When the request was made: its deadline counts from here, across redirects.
    std::chrono::steady_clock::time_point madeAt() const { return m_madeAt; }
    std::int32_t status() const { return m_status; }
    std::int32_t code() const { return m_code; }
    void setCode(std::int32_t code) { m_code = code; }
    const std::string& path() const { return m_path; }
    // Where the body of the finished answer is: path, or for an answer that
    // must not replace the stored body, the temporary file (removed once the
    // answer is delivered).
    const std::string& answerPath() const { return m_answerPath; }
    const std::vector<std::uint8_t>& body() const { return m_body; }
    const HttpResponseHeader& responseHeaders() const { return m_responseHeaders; }
    // The URL the last answer belongs to (info().url moves on at a redirect).
    const std::string& responseUrl() const { return m_responseUrl; }
    HttpTransport* transport() const { return m_transport.get(); }
    std::unique_ptr<HttpTransport>& transportHolder() { return m_transport; }
    bool waiting() const { return m_waiting; }
    void setWaiting(bool waiting) { m_waiting = waiting; }
    // Rounds through the network so far; bounds the redirect chain.
    int redirects() const { return m_redirects; }
    void countRedirect() { ++m_redirects; }
    // Jobs queued for the main thread hold this weakly: a task deleted by a
    // stop is never reported on.
    std::weak_ptr<int> lifeToken() const { return m_life; }

private:
    void reportHeaders(std::int32_t status);
    // Once the headers of an answer are in: opens the temporary file, or keeps the body in memory.
    void placeBody();
    bool closeFile();
    void reopenFile();
    bool refuseBody(const char* why);
    // An answer no cache keeps that passed the room in memory: what it holds and `bytes` go to
    // a temporary file of its own, where the rest follows. False when the disk refused it too.
    bool spill(const std::uint8_t* bytes, std::size_t length);
    // Frees the body in memory and gives back what it took of the bound.
    void dropBody();
    // The disk refused the temporary file (`error` from errno): a cacheable answer goes on in
    // memory with what the file held, anything else is lost. False when the body is lost.
    bool keepInMemory(int error, const std::uint8_t* bytes, std::size_t length);

    std::unique_ptr<RequestInfo> m_info;
    std::string m_path;
    std::string m_answerPath;
    std::string m_responseUrl;
    std::int32_t m_status = 0;
    std::vector<std::uint8_t> m_body;
    std::int64_t m_received = 0;
    std::int64_t m_total = 0;
    bool m_waiting = false;
    std::int32_t m_code = 0;
    std::int32_t m_id = 0;
    std::chrono::steady_clock::time_point m_madeAt = std::chrono::steady_clock::now();
    bool m_headersReported = false;
    std::unique_ptr<HttpTransport> m_transport;
    HttpResponseHeader m_responseHeaders;
    std::unique_ptr<IUrlTaskCallback> m_callback;
    std::string m_tempPath;
    // The "#temp" file being written, unbuffered, so a refused write loses nothing unseen.
    int m_file = -1;
    std::int64_t m_memoryBodyLimit = kDefaultMemoryBodyLimit;
    std::int64_t m_cachedBodyLimit = 0;
    std::shared_ptr<HttpCacheBudget> m_cacheBudget;
    HttpCacheBudget::Pin m_pin;
    std::int64_t m_bodyLimitPassed = 0;
    // The body could not be kept whole: whatever the transfer says, the answer is an error.
    bool m_bodyLost = false;
    bool m_quotaExceeded = false;
    int m_diskError = 0;
    bool m_cutShort = false;
    bool m_memoryAnswerAllowed = false;
    bool m_inMemory = false;
    std::shared_ptr<UnstoredBodies> m_unstored;
    // Bytes of the bound this answer's body in memory holds.
    std::uint64_t m_reserved = 0;
    // The answer forbids storing it ("no-store") and goes to its reader unstored.
    bool m_unstoredAnswer = false;
    // ... through the temporary file, for memory had no room for it.
    bool m_spilled = false;
    std::shared_ptr<const HeldFile> m_heldFile;
    // placeBody ran for this answer.
    bool m_placed = false;
    int m_redirects = 0;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace ostrel
