#pragma once

// The maker's account server as the account SDK's tests meet it: a loopback
// HTTP server (cpp-httplib) on 127.0.0.1 that answers the account API paths
// and serves pages under "/view/". Every request is recorded (path, headers,
// raw body and the form decoded from it). Each path answers a standing reply,
// which a test may replace, and before it the replies a test queued for that
// path, one per request: a JSON or raw text body, a status, a delay, or a hold
// until the test releases it (a slow server, as late as the test needs).
//
// "/api/member/realName" is the one signed path: its raw body must end in
// "&sign=" and the MD5 of the text before "&sign=" followed by the signing key;
// a request whose signature does not match is answered with the refusal
// badSignatureReply() instead of its scripted reply. The form is decoded
// without turning "+" into a space, since the signed values are Base64 and
// travel unescaped.

#include "tests/support/HttpTestServer.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {

class FakeOperatorServer {
public:
    static constexpr const char* UserInfoPath = "/api/mix/userInfoV2";
    static constexpr const char* SecondRealNamePath = "/api/mix/vtSecondRealName";
    static constexpr const char* OrderInfoPath = "/api/mix/orderInfoV2";
    static constexpr const char* LoginOutPath = "/api/member/loginOut";
    static constexpr const char* RoleInfoPath = "/api/mix/memRoleInfo";
    static constexpr const char* RealNamePath = "/api/member/realName";
    static constexpr const char* ActivityPagePath = "/view/activityPage/global.html";

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // How long the server waits before answering; cut short when the server stops.
        std::chrono::milliseconds delay {0};
        // When not 0: a body of this many bytes, sent in chunks without a declared length, each
        // chunk the body text (blanks when it is empty).
        std::size_t streamedBytes = 0;
        // When set: the server answers the status and headers at once, then one blank a second
        // (JSON may begin with blanks; the client sees a live connection, never an idle one)
        // until the test releases it, then the body.
        bool held = false;

        static Reply json(std::string body, int status = 200) { return {status, std::move(body), "application/json"}; }
        static Reply text(std::string body, int status = 200, std::string type = "text/plain")
        {
            return {status, std::move(body), std::move(type)};
        }
        static Reply streamed(std::size_t bytes, std::string chunk = {})
        {
            Reply reply = json(std::move(chunk));
            reply.streamedBytes = bytes;
            return reply;
        }
        Reply after(std::chrono::milliseconds wait) const
        {
            Reply delayed = *this;
            delayed.delay = wait;
            return delayed;
        }
        Reply heldUntilReleased() const
        {
            Reply held = *this;
            held.held = true;
            return held;
        }
    };

    struct Request {
        std::string method;
        std::string path;
        std::string query;
        // Names lower-cased.
        std::map<std::string, std::string> headers;
        std::string body;
        // Percent-decoded pairs of an application/x-www-form-urlencoded body, in body order.
        std::vector<std::pair<std::string, std::string>> form;
        // Whether the signature of a signed path matched; none on other paths.
        std::optional<bool> signatureValid;

        std::optional<std::string> formValue(const std::string& key) const;
        bool hasFormKey(const std::string& key) const { return formValue(key).has_value(); }
    };

    // The key defaults to the account SDK's own default signing key.
    explicit FakeOperatorServer(std::string signingKey = {});
    ~FakeOperatorServer();
    FakeOperatorServer(const FakeOperatorServer&) = delete;
    FakeOperatorServer& operator=(const FakeOperatorServer&) = delete;

    // "http://127.0.0.1:<port>", the base address the SDK is given.
    std::string baseUrl() const;
    std::string url(const std::string& path) const { return baseUrl() + path; }
    int port() const { return m_server.port(); }

    void setSigningKey(std::string key);
    // The standing reply of a path (an API path or a page under "/view/").
    void setReply(const std::string& path, Reply reply);
    // Answers the next request of the path once, before the standing reply; queued ones go in order.
    void queueReply(const std::string& path, Reply reply);
    // Lets the held replies of the requests that came so far finish; the held reply of a later
    // request waits for the next release.
    void releaseHeldReplies();
    // A page under "/view/" (text/html).
    void setPage(const std::string& path, std::string html)
    {
        setReply(path, Reply::text(std::move(html), 200, "text/html"));
    }

    std::vector<Request> requests() const;
    std::vector<Request> requests(const std::string& path) const;
    std::size_t requestCount(const std::string& path) const;
    // The last request of the path; none when there was none.
    std::optional<Request> lastRequest(const std::string& path) const;
    void clearRequests();

    // The standing replies the server starts with.
    static Reply defaultReply(const std::string& path);
    static Reply badSignatureReply();
    // MD5 of the signing text less its final "&" followed by the key, as 32 lower-case hex digits.
    static std::string signatureOf(const std::string& signingTextWithoutAmpersand, const std::string& key);
    static std::vector<std::pair<std::string, std::string>> decodeForm(const std::string& body);

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    // `releases` is the count of releases when the request was recorded.
    Reply replyFor(const std::string& path, Request& record, std::uint64_t& releases);
    void wait(std::chrono::milliseconds delay);

    mutable std::mutex m_mutex;
    // Wakes delayed and held replies: the server stops, or the test releases the held ones.
    std::condition_variable m_wake;
    bool m_stopped = false;
    // Releases so far: a held reply waits for one after its request came.
    std::uint64_t m_releases = 0;
    std::string m_signingKey;
    std::map<std::string, Reply> m_replies;
    std::map<std::string, std::deque<Reply>> m_queued;
    std::vector<Request> m_requests;
    // Last, so that it stops and joins its thread before the state its handlers use goes away.
    HttpTestServer m_server;
};

} // namespace ostrel::test
