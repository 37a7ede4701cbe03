/*
 * Drives one HTTP transfer from request to final report through a libcurl easy handle. resume and
 * cancel only queue jobs; start then sets up the handle on the network thread and gives it to the
 * queue, and curl calls back into the static functions with the task as their opaque pointer.
 * Header lines gather in m_pendingHead until a final head is whole, body bytes go straight to the
 * delegate, and both stamp m_lastActivity for the idle check. Success, failure, timeout and cancel
 * all end in complete, which lets only the first one count.
 */
#include "platform/net/UrlSessionDataTask.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string_view>

#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDelegate.h"
#include "platform/net/UrlSessionQueue.h"

namespace ostrel::platform {

namespace {

constexpr double kDefaultTimeoutSeconds = 86400;

std::string_view trim(std::string_view text)
{
    while (!text.empty()
           && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b)
{
    // Equal sizes are checked first, so strncasecmp stays within both views.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

// Owns what libcurl needs for the life of a transfer. curl uses the header list and the mime tree
// by pointer, without copying them, so both stay here until the task completes.
struct UrlSessionDataTask::Curl {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;

    ~Curl()
    {
        if (mime)
            curl_mime_free(mime);
        if (easy)
            curl_easy_cleanup(easy);
        if (headers)
            curl_slist_free_all(headers);
    }
};

UrlSessionDataTask::UrlSessionDataTask(std::shared_ptr<UrlSession> session, UrlRequest request)
    : m_session(std::move(session))
    , m_request(std::move(request))
{
    double seconds = m_request.timeoutSeconds > 0 ? m_request.timeoutSeconds : kDefaultTimeoutSeconds;
    m_timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

UrlSessionDataTask::~UrlSessionDataTask() = default;

void UrlSessionDataTask::resume()
{
    // The atomic exchange lets one caller through even when several threads race.
    if (m_resumed.exchange(true))
        return;
    m_session->queue().async([self = shared_from_this()] { self->start(); });
}

void UrlSessionDataTask::cancel()
{
    // A finished transfer has nothing to cancel: no job, and no wake-up of the network
    // thread, which every answered request's clean-up would otherwise cost.
    if (m_completed.load())
        return;
    // A cancel that runs before start still reports didComplete, and start then finds m_completed
    // set and does nothing. If the transfer ends between the check above and this job, complete
    // ignores the second ending.
    m_session->queue().async([self = shared_from_this()] { self->complete(UrlError::Cancelled); });
}

// Null until start has made the handle, and again once complete has freed it.
void* UrlSessionDataTask::easyHandle() const
{
    return m_curl ? m_curl->easy : nullptr;
}

// Two separate limits apply: a fixed deadline, where the default time point means none, and the
// idle time since the last header, body or upload activity. With a 60 second timeout, exactly 60
// idle seconds still pass and anything longer expires.
bool UrlSessionDataTask::timedOut(std::chrono::steady_clock::time_point now) const
{
    if (!m_started || m_completed)
        return false;
    bool pastDeadline = m_request.deadline != std::chrono::steady_clock::time_point {} && now >= m_request.deadline;
    return pastDeadline || now - m_lastActivity > m_timeout;
}

void UrlSessionDataTask::start()
{
    if (m_started || m_completed)
        return;
    m_started = true;
    // Stamped before the handle runs, so time spent connecting counts as idle time.
    m_lastActivity = std::chrono::steady_clock::now();

    const std::string& method = m_request.method;
    if (!method.empty() && !UrlRequest::isToken(method)) {
        complete(UrlError::BadUrl);
        return;
    }

    m_curl = std::make_unique<Curl>();
    CURL* easy = curl_easy_init();
    if (!easy) {
        complete(UrlError::Unknown);
        return;
    }
    m_curl->easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, m_request.url.c_str());
    // Only the web's own schemes: a URL from a page must never reach files or
    // other protocols through the transfer engine.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals, which would act on the whole multi-threaded process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Larger reads mean fewer body deliveries (and progress reports) per megabyte.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::string caFile = UrlSessionQueue::caFile();
    std::string trusted = UrlSessionQueue::trustedCertificates();
    if (!caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        // Clearing the directory leaves caFile as the one source of roots; a default directory
        // built into curl would otherwise still be consulted.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else if (!trusted.empty()) {
        // The deployment's file beside the system's directory of trusted certificates.
        curl_easy_setopt(easy, CURLOPT_CAINFO, trusted.c_str());
        // CAINFO above takes the place of curl's default bundle, so the system's roots have to
        // come from this directory.
        curl_easy_setopt(easy, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &UrlSessionDataTask::onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &UrlSessionDataTask::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &UrlSessionDataTask::onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    // Always a bound: with none, curl reads a Content-Length too large for any number as no
    // length at all and takes whatever comes.
    curl_off_t maxBody = m_request.maxBodyLength > 0 ? m_request.maxBodyLength : std::numeric_limits<curl_off_t>::max();
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, maxBody);

    bool isGet = method.empty() || method == "GET";
    bool isHead = method == "HEAD";
    if (!m_request.uploadFile.empty()) {
        m_curl->mime = curl_mime_init(easy);
        curl_mimepart* part = curl_mime_addpart(m_curl->mime);
        curl_mime_name(part, m_request.uploadFieldName.c_str());
        // An unreadable file fails here, while the queue does not yet know the task.
        if (curl_mime_filedata(part, m_request.uploadFile.c_str()) != CURLE_OK) {
            complete(UrlError::FileDoesNotExist);
            return;
        }
        for (const auto& [name, value] : m_request.formFields) {
            part = curl_mime_addpart(m_curl->mime);
            curl_mime_name(part, name.c_str());
            curl_mime_data(part, value.data(), value.size());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, m_curl->mime);
        // CURLOPT_MIMEPOST already makes this a POST; another method changes just the word in the
        // request line.
        if (!method.empty() && method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (isHead) {
        // Sending HEAD as a custom request would leave curl waiting for a body that never comes;
        // this option makes it expect none.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (isGet) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // POST, PUT and PATCH send even an empty body, as Content-Length: 0. A DELETE with an
        // empty body skips these options and goes out without one.
        bool carriesBody = !m_request.body.empty() || method == "POST" || method == "PUT" || method == "PATCH";
        if (carriesBody) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.body.size()));
            // curl keeps the pointer and makes no copy; m_request belongs to the task and outlives
            // the transfer. An empty vector's data may be null, which would make curl ask a read
            // callback for the body, hence the empty string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                             m_request.body.empty() ? "" : reinterpret_cast<const char*>(m_request.body.data()));
        }
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // A caller's own Expect field, in any letter case, keeps the default below from being added.
    bool expectSet = false;
    for (const auto& [name, value] : m_request.headerFields()) {
        expectSet = expectSet || sameName(name, "Expect");
        // "Name;" is curl's way of sending a field with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        m_curl->headers = curl_slist_append(m_curl->headers, line.c_str());
    }
    // Bodies go out at once; waiting for "100 Continue" only adds a round trip.
    if (!expectSet)
        m_curl->headers = curl_slist_append(m_curl->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_curl->headers);

    // The queue's map now holds a strong reference, which keeps the raw task pointer given to the
    // callbacks valid until complete removes the transfer.
    m_session->queue().addTransfer(shared_from_this());
}

// The order of steps matters: the easy handle leaves the multi handle first, the delegate hears of
// the end next, and the handle is freed last, so the multi handle never refers to a freed one.
void UrlSessionDataTask::complete(UrlError error)
{
    if (m_completed)
        return;
    m_completed = true;
    // When a callback stops curl, the result arrives as a general error, so the reason left in
    // m_refusal replaces it. A success or a cancel keeps its own value.
    if (error != UrlError::None && error != UrlError::Cancelled && m_refusal != UrlError::None)
        error = m_refusal;
    // Removing the transfer erases the map's reference; this one keeps the task alive to the end
    // of the function.
    std::shared_ptr<UrlSessionDataTask> keep = shared_from_this();
    if (m_curl && m_curl->easy)
        m_session->queue().removeTransfer(*this);
    // A success whose head was not delivered by onHeaderLine still gets its response before
    // didComplete, provided curl knows a status.
    if (error == UrlError::None && !m_responseDelivered && m_curl && m_curl->easy) {
        long code = 0;
        curl_easy_getinfo(m_curl->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code > 0) {
            m_pendingHead.statusCode = code;
            deliverResponse();
        }
    }
    m_session->deliver([&](UrlSessionDelegate& delegate) { delegate.didComplete(*this, error); });
    m_curl.reset();
}

// Publishes the gathered head. Setting the flag also makes onHeaderLine pass over later lines as
// trailers, and the head stays in m_response for response() to return.
void UrlSessionDataTask::deliverResponse()
{
    m_responseDelivered = true;
    m_response = std::move(m_pendingHead);
    m_pendingHead = {};
    m_session->deliver([&](UrlSessionDelegate& delegate) { delegate.didReceiveResponse(*this, m_response); });
}

// curl hands over one header line per call, including the status line and the blank line that ends
// a head. Returning anything but length makes curl stop the transfer. The limit is inclusive:
// 262144 bytes in total pass, one more ends the task.
std::size_t UrlSessionDataTask::onHeaderLine(char* bytes, std::size_t size, std::size_t count, void* opaque)
{
    auto* self = static_cast<UrlSessionDataTask*>(opaque);
    std::size_t length = size * count;
    self->m_lastActivity = std::chrono::steady_clock::now();
    self->m_headerBytes += length;
    if (self->m_headerBytes > UrlResponse::kMaxHeaderBytes) {
        self->m_refusal = UrlError::BadServerResponse;
        return 0;
    }
    if (self->m_responseDelivered)
        return length; // trailers
    std::string_view line(bytes, length);
    if (line.starts_with("HTTP/")) {
        // A new head: whatever an interim (1xx) response said is dropped.
        self->m_pendingHead = {};
        return length;
    }
    std::string_view content = trim(line);
    if (content.empty()) {
        long code = 0;
        curl_easy_getinfo(self->m_curl->easy, CURLINFO_RESPONSE_CODE, &code);
        // With code 100 the blank line ends just an interim head, so nothing is delivered yet.
        if (code >= 200) {
            curl_off_t expected = -1;
            curl_easy_getinfo(self->m_curl->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
            self->m_pendingHead.statusCode = code;
            self->m_pendingHead.expectedContentLength = expected;
            self->deliverResponse();
        }
        return length;
    }
    auto& fields = self->m_pendingHead.headerFields;
    // A line starting with a space or tab continues the field before it: "X-A: one" followed by "
    // two" gives the value "one two".
    if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
        fields.back().second += ' ';
        fields.back().second += content;
        return length;
    }
    // The first colon splits the line, so later ones stay in the value: "X-A: b:80" gives "X-A"
    // and "b:80". A line without a colon is passed over.
    std::size_t colon = content.find(':');
    if (colon == std::string_view::npos)
        return length;
    fields.emplace_back(trim(content.substr(0, colon)), trim(content.substr(colon + 1)));
    return length;
}

std::size_t UrlSessionDataTask::onBody(char* bytes, std::size_t size, std::size_t count, void* opaque)
{
    auto* self = static_cast<UrlSessionDataTask*>(opaque);
    std::size_t length = size * count;
    self->m_lastActivity = std::chrono::steady_clock::now();
    // The delegate must see the response before any body bytes.
    if (!self->m_responseDelivered)
        self->deliverResponse();
    // Stays true when the session was invalidated and deliver calls nobody: the bytes are dropped
    // until the queued cancel ends the transfer.
    bool taken = true;
    self->m_session->deliver([&](UrlSessionDelegate& delegate) {
        taken = delegate.didReceiveData(*self, reinterpret_cast<const std::uint8_t*>(bytes), length);
    });
    if (!taken) {
        self->m_refusal = UrlError::CannotWriteToFile;
        return 0;
    }
    return length;
}

// Stamps activity for uploads alone, since onHeaderLine and onBody stamp it for what comes back.
// Returning anything but 0 could make curl abort the transfer.
int UrlSessionDataTask::onProgress(void* opaque, std::int64_t, std::int64_t, std::int64_t, std::int64_t uploaded)
{
    auto* self = static_cast<UrlSessionDataTask*>(opaque);
    // A long upload is progress too, though nothing comes back yet.
    if (uploaded != self->m_uploaded) {
        self->m_uploaded = uploaded;
        self->m_lastActivity = std::chrono::steady_clock::now();
    }
    return 0;
}

} // namespace ostrel::platform
