#include "runtime/web/loader/HttpTask.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/StorageQuota.h"
#include "runtime/core/Url.h"
#include "runtime/web/IdTable.h"
#include "runtime/web/loader/HttpCache.h"
#include "runtime/web/loader/HttpTransport.h"

namespace ostrel {

namespace {

// The process-wide task table. Tasks are made and deleted on the main thread,
// but a synchronous request may come from another thread, so it is locked.
std::mutex g_idMutex;
IdTable g_taskIds;

bool isRedirectStatus(std::int32_t status)
{
    return status >= 301 && status <= 303;
}

// How many of the bytes reached the file: all of them, or fewer when the disk refused (errno
// then says why).
std::size_t writeAll(int fd, const std::uint8_t* bytes, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t written = ::write(fd, bytes + done, length - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    return done;
}

// The first `size` bytes of the file at path; false when they cannot all be read.
bool readPrefix(const std::string& path, std::int64_t size, std::vector<std::uint8_t>& out)
{
    out.resize(static_cast<std::size_t>(size));
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t got = 0;
    while (got < out.size()) {
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == out.size();
}

} // namespace

HttpTask::HttpTask(std::unique_ptr<RequestInfo> info, std::unique_ptr<IUrlTaskCallback> callback)
    : m_info(std::move(info))
    , m_callback(std::move(callback))
{
    if (!m_info)
        m_info = std::make_unique<RequestInfo>();
    m_path = m_info->targetPath;
    std::lock_guard lock(g_idMutex);
    m_id = g_taskIds.add(this);
}

HttpTask::~HttpTask()
{
    dropBody();
    // A transfer dropped half-way (a stop) leaves no partial body behind.
    if (m_file >= 0) {
        closeFile();
        std::remove(m_tempPath.c_str());
    }
    m_transport.reset();
    std::lock_guard lock(g_idMutex);
    g_taskIds.remove(m_id);
}

HttpTask* HttpTask::lookup(std::int32_t id)
{
    std::lock_guard lock(g_idMutex);
    return static_cast<HttpTask*>(g_taskIds.lookup(id));
}

void HttpTask::addConditionalHeaders(const std::string& path, const std::vector<std::string>& conditionalLines)
{
    if (!m_info->targetPath.empty())
        return;
    m_path = path;
    // Validators of an earlier round belong to another entry.
    std::erase_if(m_info->headers, [](const std::string& line) {
        return line.starts_with("If-Modified-Since:") || line.starts_with("If-None-Match:");
    });
    for (const std::string& line : conditionalLines)
        m_info->headers.push_back(line);
}

void HttpTask::open()
{
    m_status = 0;
    m_received = 0;
    dropBody();
    m_bodyLost = false;
    m_diskError = 0;
    m_cutShort = false;
    m_inMemory = false;
    m_placed = false;
    closeFile();
    m_tempPath.clear();
    m_unstoredAnswer = false;
    m_spilled = false;
    m_heldFile.reset();
}

void HttpTask::dropBody()
{
    m_body.clear();
    m_body.shrink_to_fit();
    if (m_reserved && m_unstored)
        m_unstored->release(m_reserved);
    m_reserved = 0;
}

UnstoredBodies::Bytes HttpTask::takeHeldBody()
{
    std::uint64_t reserved = std::exchange(m_reserved, 0);
    if (m_unstored)
        return m_unstored->hold(std::move(m_body), reserved);
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(m_body));
}

bool HttpTask::spill(const std::uint8_t* bytes, std::size_t length)
{
    // A name of the cache's kind, which no entry ever takes and the next start clears after a
    // kill, and the walk that measures the cache passes by.
    m_tempPath = HttpCache::tempPath(m_path);
    bool parentMade = FileUtils::createParentDirectory(m_tempPath);
    int parentError = errno;
    m_file = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int error = m_file < 0 && errno == ENOENT && !parentMade ? parentError : errno;
    bool written = m_file >= 0 && writeAll(m_file, m_body.data(), m_body.size()) == m_body.size();
    if (written && length)
        written = writeAll(m_file, bytes, length) == length;
    if (m_file >= 0 && !written)
        error = errno;
    if (!written) {
        closeFile();
        HttpCache::discardBody(m_tempPath);
        m_tempPath.clear();
        m_diskError = error ? error : EIO;
        if (m_callback)
            m_callback->onDiskRefused(m_diskError);
        // Memory has no room and the disk none either: this one answer fails, the rest go on.
        return refuseBody("No room for an answer that must not be stored");
    }
    m_received = static_cast<std::int64_t>(m_body.size() + length);
    dropBody();
    m_inMemory = false;
    m_spilled = true;
    if (m_total > 0 && m_callback)
        m_callback->onProgress(m_received, m_total);
    return true;
}

void HttpTask::placeBody()
{
    if (m_placed)
        return;
    m_placed = true;
    if (!keepsBodyInFile())
        return;
    // An answer the cache may never serve again goes to its one reader in memory, and the
    // cache files stay as they are.
    if (m_memoryAnswerAllowed && usesCache() && m_status >= 200 && m_status <= 299
        && (m_responseHeaders.cacheControl().flags & CacheNoStore)) {
        m_unstoredAnswer = true;
        m_inMemory = true;
        // A length told beforehand takes its room at once: the body is in memory whole, or
        // goes to its file from the first byte.
        if (m_total > 0 && m_unstored) {
            if (!m_unstored->reserve(static_cast<std::uint64_t>(m_total))) {
                m_inMemory = false;
                spill(nullptr, 0);
                return;
            }
            m_reserved = static_cast<std::uint64_t>(m_total);
            m_body.reserve(static_cast<std::size_t>(m_total));
        }
        return;
    }
    // A body the cache could never keep goes to its reader in memory: stored, it would be the
    // first thing removed, and kept from removal, past the cache's size.
    if (usesCache() && m_cachedBodyLimit > 0 && m_total > m_cachedBodyLimit && m_status >= 200 && m_status <= 299) {
        keepInMemory(0, nullptr, 0);
        return;
    }
    // A name of this round's own: another task may be downloading the same URL.
    m_tempPath = HttpCache::tempPath(m_path);
    bool parentMade = FileUtils::createParentDirectory(m_tempPath);
    int parentError = errno;
    m_file = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_file >= 0)
        return;
    // A directory the disk would not make is why the file could not be made there.
    int error = errno == ENOENT && !parentMade ? parentError : errno;
    if (!usesCache())
        nativeLog(LogLevel::Error, "Could not create file: %s", m_tempPath.c_str());
    keepInMemory(error, nullptr, 0);
}

bool HttpTask::keepInMemory(int error, const std::uint8_t* bytes, std::size_t length)
{
    // A download meant for a file of the caller's can only be had as that file, and an answer
    // that must not be stored is in its file for memory had no room for it.
    if (!usesCache() || m_spilled) {
        m_diskError = error ? error : EIO;
        return refuseBody("Could not write file");
    }
    // What the file took so far comes back, and the body goes on in memory: the answer is
    // handed over without being kept.
    std::vector<std::uint8_t> kept;
    bool readBack = m_received == 0 || readPrefix(m_tempPath, m_received, kept);
    closeFile();
    HttpCache::discardBody(m_tempPath);
    m_tempPath.clear();
    if (!readBack) {
        m_diskError = error ? error : EIO;
        return refuseBody("Could not read back file");
    }
    if (static_cast<std::int64_t>(kept.size() + length) > m_memoryBodyLimit) {
        m_bodyLimitPassed = m_memoryBodyLimit;
        return refuseBody("Response body too large");
    }
    m_body = std::move(kept);
    if (length)
        m_body.insert(m_body.end(), bytes, bytes + length);
    m_inMemory = true;
    if (m_callback && error)
        m_callback->onDiskRefused(error);
    return true;
}

void HttpTask::onStatus(std::int32_t status)
{
    if (status == 206) {
        // A resumed transfer goes on where it stopped.
        if (m_status == 0)
            m_status = 206;
        return;
    }
    m_status = status;
    m_responseHeaders.clear();
    if (m_spilled) {
        // Where this answer's body goes is decided afresh.
        closeFile();
        HttpCache::discardBody(m_tempPath);
        m_tempPath.clear();
        m_spilled = false;
        m_received = 0;
    }
    if (m_file < 0) {
        dropBody();
        m_unstoredAnswer = false;
        // Where the body goes is decided again from this answer's headers.
        m_inMemory = false;
        m_placed = false;
    } else if (m_received > 0) {
        reopenFile();
    }
}

bool HttpTask::writeBody(const std::uint8_t* bytes, std::size_t length, std::int64_t totalLength)
{
    if (m_bodyLost)
        return false;
    if (!m_headersReported && m_callback && !isRedirectStatus(m_status)) {
        reportHeaders(m_status);
        m_total = totalLength;
    }
    placeBody();
    if (m_bodyLost)
        return false;
    if (keepsBodyInFile() && !m_inMemory) {
        // A body larger than it said (or that said nothing) is moved over once it passes what
        // the cache could keep.
        if (!m_spilled && m_cachedBodyLimit > 0 && usesCache()
            && m_received + static_cast<std::int64_t>(length) > m_cachedBodyLimit)
            return keepInMemory(0, bytes, length);
        if (m_file < 0)
            return refuseBody("Could not write file");
        // A short write is a full disk or a file-size limit: the file would pass for the
        // whole body once renamed into the cache.
        if (writeAll(m_file, bytes, length) != length)
            return keepInMemory(errno, bytes, length);
        m_received += static_cast<std::int64_t>(length);
        if (m_total > 0 && m_callback)
            m_callback->onProgress(m_received, m_total);
        return true;
    }
    if (m_unstoredAnswer && m_unstored) {
        // Room in the bound for every byte held; past it, the body goes to its file.
        const std::uint64_t needed = m_body.size() + length;
        if (needed > m_reserved) {
            if (!m_unstored->reserve(needed - m_reserved))
                return spill(bytes, length);
            m_reserved = needed;
        }
    }
    if (static_cast<std::int64_t>(m_body.size() + length) > m_memoryBodyLimit) {
        m_bodyLimitPassed = m_memoryBodyLimit;
        return refuseBody("Response body too large");
    }
    m_body.insert(m_body.end(), bytes, bytes + length);
    return true;
}

bool HttpTask::refuseBody(const char* why)
{
    nativeLog(LogLevel::Error, "%s: %s", why, m_file >= 0 ? m_tempPath.c_str() : urlForLog(m_info->url).c_str());
    m_bodyLost = true;
    dropBody();
    return false;
}

void HttpTask::finish(std::int32_t code)
{
    if (!m_headersReported && m_callback && m_status != 0 && !isRedirectStatus(m_status))
        reportHeaders(m_status == 304 ? 200 : m_status);
    // An answer without a body still needs its (empty) file.
    if (code == 0)
        placeBody();
    bool hadFile = m_file >= 0;
    if (!closeFile() && code == 0)
        keepInMemory(errno, nullptr, 0);
    bool fileCode = isFileCode() && !m_path.empty();
    // A body that should be in a file but is not (never opened, cut short) is no answer. A
    // redirect's or a 304's own body is not kept, so it needs none.
    bool bodyNeeded = !isRedirectStatus(m_status) && m_status != 304;
    if (code == 0 && (m_bodyLost || (fileCode && !hadFile && !m_inMemory && bodyNeeded)))
        code = Error;

    std::int32_t completion = Done;
    if (code == 0) {
        m_responseUrl = m_info->url;
        m_answerPath = m_path;
        if (isRedirectStatus(m_status)) {
            m_info->url = m_responseHeaders.location();
            if (m_status == 301)
                m_responseHeaders.set("Ostrel-Response-Code", std::string_view("301"));
            completion = Redirect;
            if (fileCode)
                HttpCache::discardBody(m_tempPath);
        } else if (m_inMemory) {
            // Nothing of it is stored: the charset comes from the answer itself.
            m_info->charset = m_responseHeaders.charset();
        } else if (m_spilled) {
            // Never an entry: the file goes with its last reader.
            m_heldFile = std::make_shared<const HeldFile>(m_tempPath);
            m_answerPath = m_tempPath;
            m_tempPath.clear();
            m_info->charset = m_responseHeaders.charset();
        } else if (fileCode && usesCache()) {
            // Only a good answer replaces the stored body; a 304 confirms it.
            int refused = 0;
            // From before the body takes its place in the cache until the task goes, after its
            // reader has had the answer: a removal another answer's storing starts passes it by.
            if (m_cacheBudget)
                m_pin = m_cacheBudget->pin(m_path);
            m_answerPath = HttpCache::commitBody(m_path, m_tempPath, m_status, &refused);
            // The disk would not take the body in the cache's place: it is handed over from memory.
            if (refused && keepInMemory(refused, nullptr, 0)) {
                m_answerPath = m_path;
                m_info->charset = m_responseHeaders.charset();
            } else if (refused) {
                completion = Error;
            }
        } else if (fileCode) {
            // A download to a file of the caller's: only a good answer replaces what the file
            // held, in one rename; an error page never takes its place, nor a body that would
            // take the game's files past their quota.
            bool good = m_status >= 200 && m_status <= 299 && hadFile;
            if (good && !StorageQuota::reserveRename(m_tempPath, m_path)) {
                nativeLog(LogLevel::Error, "Download refused, storage quota exceeded: %s", m_path.c_str());
                m_quotaExceeded = true;
                completion = Error;
                good = false;
            }
            if (!good || !FileUtils::renameFile(m_tempPath, m_path)) {
                int error = errno;
                HttpCache::discardBody(m_tempPath);
                if (good) {
                    nativeLog(LogLevel::Error, "Could not replace file: %s", m_path.c_str());
                    m_diskError = error ? error : EIO;
                    completion = Error;
                }
            }
        }
        char now[32];
        std::snprintf(now, sizeof now, "%lli", static_cast<long long>(std::time(nullptr)));
        m_responseHeaders.set("Ostrel-Response-Time", std::string_view(now));
        m_responseHeaders.set("Ostrel-Save-Time", std::string_view(now));
        // Headers of a body that is not there (kept in memory, or lost) would describe nothing.
        if (m_info->targetPath.empty() && m_callback && fileCode && !m_inMemory && !m_spilled && completion != Error)
            m_callback->onSaveHeaders(m_path, m_responseUrl, m_responseHeaders, m_status);
    } else {
        completion = code;
        if (fileCode)
            HttpCache::discardBody(m_tempPath);
    }
    m_code = completion;
    if (m_callback)
        m_callback->onComplete(completion, this);
}

void HttpTask::reportHeaders(std::int32_t status)
{
    m_headersReported = true;
    m_callback->onResponse(m_responseHeaders.toJson(), status);
}

bool HttpTask::closeFile()
{
    if (m_file < 0)
        return true;
    bool closed = ::close(m_file) == 0;
    m_file = -1;
    return closed;
}

void HttpTask::reopenFile()
{
    closeFile();
    m_received = 0;
    m_file = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_file < 0) {
        if (!usesCache())
            nativeLog(LogLevel::Error, "Could not create file: %s", m_tempPath.c_str());
        keepInMemory(errno, nullptr, 0);
    }
}

} // namespace ostrel
