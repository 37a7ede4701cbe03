/*
 * Answers HTTP requests in tests with scripted replies and records them for the test to inspect.
 * Each request passes through handle, which copies it into a record, and replyFor, which stores
 * that record and picks the reply; handle then sends it after a delay, held back until a release,
 * streamed to a byte count, or plainly. Test threads and server threads share the scripts, the
 * records, the signing key, the release counter and the stop flag under one mutex. One condition
 * variable wakes waiting replies on a release or at destruction. Requests to RealNamePath must
 * carry a valid signature before a scripted reply is used.
 */
#include "tests/support/FakeOperatorServer.h"

#include "platform/foundation/PercentCoding.h"
#include "sdk/account/values/AccountSettings.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ostrel::test {

namespace {

// Percent escapes only: "+" stays "+" (see the header).
std::string percentDecode(const std::string& text)
{
    return platform::percentDecodeLenient(text);
}

// Separates the signed text from its signature in a RealNamePath body; replyFor signs just what
// stands before it.
constexpr const char* kSignMarker = "&sign=";

} // namespace

// With a repeated key the first value in body order wins. An absent key gives none, while a key
// sent without a value gives an empty string.
std::optional<std::string> FakeOperatorServer::Request::formValue(const std::string& key) const
{
    for (const auto& [k, v] : form) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

// An empty key selects the default account signing key, so signature checks run with a non-empty
// key unless setSigningKey replaces it.
FakeOperatorServer::FakeOperatorServer(std::string signingKey)
    : m_signingKey(signingKey.empty() ? std::string(kDefaultAccountSigningKey) : std::move(signingKey))
{
    for (const char* path :
         {UserInfoPath, SecondRealNamePath, OrderInfoPath, LoginOutPath, RoleInfoPath, RealNamePath, ActivityPagePath})
        m_replies[path] = defaultReply(path);

    // One request per connection: a kept-alive connection would hold the server's stop for its
    // keep-alive time, since the client's connection cache outlives each test.
    m_server.server().set_keep_alive_max_count(1);
    // Both methods share one handler, so a test that cares whether a call was a GET or a POST must
    // check the recorded method.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    m_server.server().Post(R"(/.*)", handler);
    m_server.server().Get(R"(/.*)", handler);
}

FakeOperatorServer::~FakeOperatorServer()
{
    {
        // The flag changes under the mutex so that a waiting reply cannot test it, miss the
        // notification and then go to sleep.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    // Wakes delayed replies; the server member then stops and joins its thread.
    m_wake.notify_all();
}

std::string FakeOperatorServer::baseUrl() const
{
    return m_server.url("");
}

void FakeOperatorServer::setSigningKey(std::string key)
{
    std::lock_guard lock(m_mutex);
    m_signingKey = std::move(key);
}

// Replaces the path's standing reply, which serves any number of requests. Queued replies for the
// path still go first.
void FakeOperatorServer::setReply(const std::string& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

// Queued replies are used once each, in the order they were added, before the standing reply
// applies again.
void FakeOperatorServer::queueReply(const std::string& path, Reply reply)
{
    std::lock_guard lock(m_mutex);
    m_queued[path].push_back(std::move(reply));
}

void FakeOperatorServer::releaseHeldReplies()
{
    {
        std::lock_guard lock(m_mutex);
        // A counter rather than a flag: it frees the held replies whose requests are already
        // recorded, while a request recorded later takes the new count as its start and waits for
        // another release.
        ++m_releases;
    }
    m_wake.notify_all();
}

std::vector<FakeOperatorServer::Request> FakeOperatorServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<FakeOperatorServer::Request> FakeOperatorServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<Request> found;
    for (const Request& request : m_requests) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

// Counts refused requests too, since replyFor records a request even when its signature is wrong.
std::size_t FakeOperatorServer::requestCount(const std::string& path) const
{
    return requests(path).size();
}

std::optional<FakeOperatorServer::Request> FakeOperatorServer::lastRequest(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return std::nullopt;
}

// Forgets the records only; standing replies, queued replies and the release count stay as they
// are.
void FakeOperatorServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

FakeOperatorServer::Reply FakeOperatorServer::defaultReply(const std::string& path)
{
    if (path == UserInfoPath)
        return Reply::json(R"({"code":1,"msg":"登录成功","data":"10001","token":"vt-token-1","thirdData":"",)"
                           R"("realNameInfo":{"isAdult":"1","thirdUserId":"u1","age":"20"}})");
    if (path == SecondRealNamePath)
        return Reply::json(R"({"code":0,"msg":"已实名认证"})");
    if (path == OrderInfoPath)
        return Reply::json(R"({"code":1,"msg":"创建成功","data":"VT-ORDER-1"})");
    if (path == LoginOutPath)
        return Reply::json(R"({"code":1,"msg":"退出成功"})");
    if (path == RoleInfoPath)
        return Reply::json(R"({"code":1,"msg":"上报成功"})");
    if (path == RealNamePath)
        return Reply::json(R"({"code":"1","msg":"认证成功"})");
    if (path == ActivityPagePath)
        return Reply::text(
            "<!DOCTYPE html><html><head><title>activity</title></head><body><p>activity</p></body></html>", 200,
            "text/html");
    return Reply::json(R"({"code":404,"msg":"no such path"})", 404);
}

FakeOperatorServer::Reply FakeOperatorServer::badSignatureReply()
{
    return Reply::json(R"({"code":"0","msg":"签名错误"})");
}

// MD5 over the text directly followed by the key, written as 32 lower-case hex digits. The
// comparison in replyFor is exact, so upper-case digits would not match.
std::string FakeOperatorServer::signatureOf(const std::string& signingTextWithoutAmpersand, const std::string& key)
{
    std::string input = signingTextWithoutAmpersand + key;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first, then the low four: byte 0x3f becomes "3f", and 0x05 keeps its
        // leading zero as "05".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Splits before decoding, so an escaped "&" or "=" stays inside its key or value. Order and
// duplicates are kept. For example, "a=1&&b&c=x=y" gives (a, 1), (b, empty) and (c, x=y): empty
// pieces are dropped and only the first "=" separates.
std::vector<std::pair<std::string, std::string>> FakeOperatorServer::decodeForm(const std::string& body)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string::npos)
            end = body.size();
        std::string pair = body.substr(at, end - at);
        if (!pair.empty()) {
            std::size_t equals = pair.find('=');
            if (equals == std::string::npos)
                pairs.emplace_back(percentDecode(pair), std::string());
            else
                pairs.emplace_back(percentDecode(pair.substr(0, equals)), percentDecode(pair.substr(equals + 1)));
        }
        // After the last pair this lands one past the body's size, which ends the loop.
        at = end + 1;
    }
    return pairs;
}

// Recording the request, reading the release count and choosing the reply happen under one lock,
// so concurrent requests cannot take the same queued reply. The order of choice is signature
// refusal, queued reply, standing reply, default reply.
FakeOperatorServer::Reply FakeOperatorServer::replyFor(const std::string& path, Request& record,
                                                       std::uint64_t& releases)
{
    std::lock_guard lock(m_mutex);
    // Read with the request's recording: a release the test makes once it sees the request counts.
    releases = m_releases;
    if (path == RealNamePath) {
        // The signature covers the raw body, before percent decoding. Searching from the end means
        // an earlier marker counts as signed text, and whatever follows the last one is compared
        // as the signature.
        std::size_t marker = record.body.rfind(kSignMarker);
        bool valid = false;
        if (marker != std::string::npos) {
            std::string given = record.body.substr(marker + std::char_traits<char>::length(kSignMarker));
            valid = given == signatureOf(record.body.substr(0, marker), m_signingKey);
        }
        record.signatureValid = valid;
        if (!valid) {
            // A refused request leaves the queue untouched, so the next correctly signed one still
            // gets the queued reply.
            m_requests.push_back(record);
            return badSignatureReply();
        }
    }
    m_requests.push_back(record);
    auto queued = m_queued.find(path);
    if (queued != m_queued.end() && !queued->second.empty()) {
        Reply reply = std::move(queued->second.front());
        queued->second.pop_front();
        return reply;
    }
    auto standing = m_replies.find(path);
    if (standing != m_replies.end())
        return standing->second;
    return defaultReply(path);
}

void FakeOperatorServer::wait(std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        return;
    std::unique_lock lock(m_mutex);
    // Only destruction ends the delay early; a release also wakes this wait, but the condition is
    // still false and it sleeps on. The mutex is free meanwhile, so other requests proceed.
    m_wake.wait_for(lock, delay, [this] { return m_stopped; });
}

void FakeOperatorServer::handle(const httplib::Request& request, httplib::Response& response)
{
    Request record;
    record.method = request.method;
    record.path = request.path;
    // From the target as sent: cpp-httplib also puts the pairs of a form body among its params.
    if (std::size_t question = request.target.find('?'); question != std::string::npos)
        record.query = request.target.substr(question + 1);
    record.headers = HttpTestServer::lowerCasedHeaders(request.headers);
    record.body = request.body;
    record.form = decodeForm(request.body);
    std::uint64_t releasesBefore = 0;
    Reply reply = replyFor(request.path, record, releasesBefore);
    // The delay comes after recording, so a test can already see the request while its client is
    // still waiting.
    wait(reply.delay);
    response.status = reply.status;
    if (reply.held) {
        // The library calls this provider repeatedly until it reports done or returns false. If
        // the count was 3 when the request was recorded, the body goes out once the count reaches
        // 4.
        response.set_chunked_content_provider(
            reply.contentType, [this, releasesBefore, body = reply.body](std::size_t, httplib::DataSink& sink) {
                std::unique_lock lock(m_mutex);
                const auto released = [&] { return m_releases > releasesBefore; };
                m_wake.wait_for(lock, std::chrono::seconds(1), [&] { return released() || m_stopped; });
                if (m_stopped)
                    return false;
                // Each second without a release sends one space, so a client that hung up shows as
                // a failed write and ends the reply. The client therefore receives leading spaces
                // before the body, which JSON parsers accept.
                if (!released())
                    return sink.write(" ", 1);
                // The body is written without the mutex, so a slow reader does not block other
                // requests or the test's own calls.
                lock.unlock();
                if (!body.empty() && !sink.write(body.data(), body.size()))
                    return false;
                sink.done();
                return true;
            });
        return;
    }
    if (reply.streamedBytes == 0) {
        response.set_content(reply.body, reply.contentType.c_str());
        return;
    }
    // Chunks of the body text, over and over, until the count is sent or the client hangs up.
    std::string chunk = reply.body.empty() ? std::string(64 * 1024, ' ') : reply.body;
    response.set_chunked_content_provider(reply.contentType,
                                          [chunk, left = reply.streamedBytes](std::size_t,
                                                                              httplib::DataSink& sink) mutable {
                                              // The last chunk is cut to what is left. With an
                                              // empty body text and 150000 bytes to stream, the
                                              // writes are 65536, 65536 and 18928 bytes; the next
                                              // call finds nothing left and finishes.
                                              std::size_t size = std::min(left, chunk.size());
                                              if (size == 0) {
                                                  sink.done();
                                                  return true;
                                              }
                                              if (!sink.write(chunk.data(), size))
                                                  return false;
                                              left -= size;
                                              return true;
                                          });
}

} // namespace ostrel::test
