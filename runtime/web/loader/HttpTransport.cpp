#include "runtime/web/loader/HttpTransport.h"

#include "platform/foundation/AsciiCase.h"

#include <rapidjson/document.h>

#include <cctype>
#include <cstdio>
#include <strings.h>
#include <utility>

#include "platform/foundation/BoundedJson.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "runtime/core/Log.h"
#include "runtime/web/loader/HttpTask.h"

namespace ostrel {

namespace {

bool isQueryAllowed(unsigned char c)
{
    static constexpr std::string_view kAllowed = "!$&'()*+,-./:;=?@_~";
    // Brackets stay: they enclose an IPv6 host.
    return std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != std::string_view::npos || c == '[' || c == ']';
}

bool isHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// The methods every server knows go out in capitals whatever case the caller gave; any
// other method is sent exactly as given, for methods are case-sensitive.
std::string normalisedMethod(const std::string& method)
{
    static constexpr const char* kStandard[] = {"DELETE", "GET", "HEAD", "OPTIONS", "POST", "PUT"};
    for (const char* standard : kStandard) {
        if (strcasecmp(method.c_str(), standard) == 0)
            return standard;
    }
    return method;
}

using platform::equalsIgnoringAsciiCase;

// The request headers a page may not set: the transport owns them (a page's Content-Length or
// Transfer-Encoding would cut the body it sends, a Host would send it elsewhere), or they speak
// for the user rather than the page.
bool isForbiddenRequestHeader(std::string_view name, std::string_view value)
{
    static constexpr std::string_view kForbidden[] = {
        "Accept-Charset",
        "Accept-Encoding",
        "Access-Control-Request-Headers",
        "Access-Control-Request-Method",
        "Connection",
        "Content-Length",
        "Cookie",
        "Cookie2",
        "Date",
        "DNT",
        "Expect",
        "Host",
        "Keep-Alive",
        "Origin",
        "Referer",
        "Set-Cookie",
        "TE",
        "Trailer",
        "Transfer-Encoding",
        "Upgrade",
        "Via",
    };
    for (std::string_view forbidden : kForbidden) {
        if (equalsIgnoringAsciiCase(name, forbidden))
            return true;
    }
    if (name.size() >= 6 && equalsIgnoringAsciiCase(name.substr(0, 6), "Proxy-"))
        return true;
    if (name.size() >= 4 && equalsIgnoringAsciiCase(name.substr(0, 4), "Sec-"))
        return true;
    // A method override naming a method no page may send is the method itself.
    static constexpr std::string_view kOverrides[] = {"X-HTTP-Method", "X-HTTP-Method-Override", "X-Method-Override"};
    for (std::string_view overrideName : kOverrides) {
        if (!equalsIgnoringAsciiCase(name, overrideName))
            continue;
        while (!value.empty()) {
            std::size_t comma = value.find(',');
            std::string_view method = trim(value.substr(0, comma));
            if (equalsIgnoringAsciiCase(method, "CONNECT") || equalsIgnoringAsciiCase(method, "TRACE")
                || equalsIgnoringAsciiCase(method, "TRACK"))
                return true;
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        }
    }
    return false;
}

// The form data of an upload: a JSON object text (often with its C string's
// NUL at the end) whose members become form fields.
void addFormFields(platform::UrlRequest& request, const ByteBuffer& body)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), static_cast<std::size_t>(body.size()));
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    if (text.empty())
        return;
    rapidjson::Document document;
    if (!platform::parseBoundedJson(document, text) || !document.IsObject())
        return;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
        if (!member->value.IsString())
            continue;
        request.formFields.emplace_back(std::string(member->name.GetString(), member->name.GetStringLength()),
                                        std::string(member->value.GetString(), member->value.GetStringLength()));
    }
}

} // namespace

HttpTransport::HttpTransport() = default;

HttpTransport::~HttpTransport()
{
    clean();
}

std::string HttpTransport::encodeUrl(std::string_view url)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (isQueryAllowed(c) || (c == '%' && i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]))) {
            encoded += static_cast<char>(c);
            continue;
        }
        encoded += '%';
        encoded += kDigits[c >> 4];
        encoded += kDigits[c & 0x0F];
    }
    return encoded;
}

void HttpTransport::download(HttpTask* task, platform::UrlSessionQueue& queue)
{
    m_task = task;
    m_code = 0;
    RequestInfo& info = task->info();
    m_request = {};
    m_request.url = encodeUrl(info.url);
    m_request.timeoutSeconds = info.timeout * 0.001;
    if (info.deadline > 0)
        m_request.deadline = task->madeAt() + std::chrono::milliseconds(info.deadline);
    // A body kept in memory is bounded before it arrives when its length is declared.
    if (!task->keepsBodyInFile())
        m_request.maxBodyLength = task->memoryBodyLimit();
    auto bodyOf = [&info] { return std::vector<std::uint8_t>(info.body.data(), info.body.data() + info.body.size()); };
    switch (info.method) {
    case RequestInfo::Head:
        m_request.method = "HEAD";
        break;
    case RequestInfo::Post:
        m_request.method = "POST";
        m_request.body = bodyOf();
        break;
    case RequestInfo::Put:
        m_request.method = "PUT";
        m_request.body = bodyOf();
        break;
    case RequestInfo::Upload:
        // The file goes as a multipart form under its field name, with the
        // members of the form-data text as further fields.
        m_request.method = "POST";
        m_request.uploadFile = info.targetPath;
        m_request.uploadFieldName = info.formName.empty() ? std::string("file") : info.formName;
        addFormFields(m_request, info.body);
        break;
    case RequestInfo::Other:
        m_request.method = normalisedMethod(info.methodName);
        if (m_request.method == "GET")
            m_request.method.clear();
        else
            m_request.body = bodyOf();
        break;
    default:
        break; // GET
    }
    for (const std::string& line : info.headers) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string_view name = trim(std::string_view(line).substr(0, colon));
        std::string_view value = trim(std::string_view(line).substr(colon + 1));
        if (isForbiddenRequestHeader(name, value)) {
            nativeLog(LogLevel::Warning, "request header dropped: %.*s", static_cast<int>(name.size()), name.data());
            continue;
        }
        if (!m_request.setValue(name, value))
            nativeLog(LogLevel::Warning, "request header refused: %.*s", static_cast<int>(name.size()), name.data());
    }
    m_session = platform::UrlSession::create(queue, this);
    std::lock_guard lock(m_mutex);
    m_dataTask = m_session->dataTask(m_request);
    m_dataTask->resume();
}

void HttpTransport::pause()
{
    cancel();
}

void HttpTransport::resume()
{
    if (!m_session)
        return;
    // The new data task is made on the session's thread, after the cancelled
    // one has delivered its last bytes, so the Range starts where they end.
    m_session->async([this] {
        std::lock_guard lock(m_mutex);
        if (!m_task || m_dataTask)
            return;
        // Each resume starts from the request as first built: a Range left by
        // an earlier resume would, after a 200 restarted the body, make a
        // server send only the tail into an empty file.
        platform::UrlRequest request = m_request;
        std::int64_t loaded = m_loadedLength.load();
        if (loaded > 0) {
            char range[48];
            std::snprintf(range, sizeof range, "bytes=%lld-", static_cast<long long>(loaded));
            request.setValue("Range", range);
        }
        m_dataTask = m_session->dataTask(std::move(request));
        m_dataTask->resume();
    });
}

void HttpTransport::cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_task && m_dataTask) {
        m_dataTask->cancel();
        m_dataTask.reset();
    }
}

void HttpTransport::abort()
{
    m_isAbort = true;
    std::lock_guard lock(m_mutex);
    if (!m_task || !m_session)
        return;
    if (m_dataTask) {
        m_dataTask->cancel();
        m_dataTask.reset();
        return;
    }
    // Paused: no data task will report a cancellation, so end the task here,
    // on the session's thread like every other report.
    m_session->async([this] {
        std::lock_guard lock(m_mutex);
        finishTask(HttpTask::Aborted);
    });
}

std::int64_t HttpTransport::getTotalLength() const
{
    std::lock_guard lock(m_mutex);
    return m_dataTask ? m_contentLength.load() : 0;
}

void HttpTransport::clean()
{
    if (!m_session)
        return;
    m_session->invalidateAndCancel();
    m_session.reset();
    std::lock_guard lock(m_mutex);
    m_dataTask.reset();
}

void HttpTransport::didReceiveResponse(platform::UrlSessionDataTask&, const platform::UrlResponse& response)
{
    m_code = response.statusCode;
    m_contentLength = response.expectedContentLength;
    if (m_code != 206)
        m_loadedLength = 0;
    if (!m_task)
        return;
    m_task->onStatus(static_cast<std::int32_t>(m_code));
    // A resumed answer continues the first one, whose headers the task keeps.
    if (m_loadedLength == 0) {
        for (const auto& [name, value] : response.headerFields)
            m_task->addResponseHeaderLine(name + ": " + value + "\r\n");
    }
}

bool HttpTransport::didReceiveData(platform::UrlSessionDataTask&, const std::uint8_t* bytes, std::size_t length)
{
    if (m_task && !m_task->writeBody(bytes, length, m_contentLength.load()))
        return false;
    m_loadedLength += static_cast<std::int64_t>(length);
    return true;
}

void HttpTransport::didComplete(platform::UrlSessionDataTask& task, platform::UrlError error)
{
    std::lock_guard lock(m_mutex);
    // A data task already cancelled by a pause or an abort may fail on the network thread before
    // its cancel arrives there (the server ended the body meanwhile): it ends as cancelled.
    if (m_dataTask.get() != &task && error != platform::UrlError::None)
        error = platform::UrlError::Cancelled;
    std::int32_t code = HttpTask::Error;
    switch (error) {
    case platform::UrlError::None:
        code = HttpTask::Done;
        break;
    case platform::UrlError::Cancelled:
        // Paused or cancelled: the task stays open for a resume, an abort or a stop.
        if (!m_isAbort)
            return;
        code = HttpTask::Aborted;
        break;
    case platform::UrlError::TimedOut:
        code = HttpTask::TimedOut;
        break;
    case platform::UrlError::NetworkConnectionLost:
        // After an answer began, a lost connection is a body the server did not finish.
        if (m_task)
            m_task->noteCutShort();
        break;
    case platform::UrlError::DataLengthExceedsMaximum:
        // Only a body kept in memory has a bound at the transport.
        if (m_task)
            m_task->noteMemoryBodyLimitPassed();
        break;
    default:
        break;
    }
    if (m_dataTask.get() == &task)
        m_dataTask.reset();
    finishTask(code);
}

void HttpTransport::finishTask(std::int32_t code)
{
    if (!m_task)
        return;
    HttpTask* task = m_task;
    m_task = nullptr;
    task->finish(code);
}

} // namespace ostrel
