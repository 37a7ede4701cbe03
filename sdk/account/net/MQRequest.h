#pragma once

// One signed-form request of the account SDK on a URL connection: shows the
// shared progress indicator (not for "/member/gameDate" addresses), probes the
// network without a name lookup, and POSTs the body with the SDK's time-out and
// no cache. The body bytes or the transport error come back on the main thread.
// The connection system holds the running request, so callers need not.
// A time-out shows the toast "请求超时，请检查网络"; a probe that finds no
// network shows "无网络连接" and the request still goes out. Main thread.

#include "platform/net/UrlError.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {
class Reachability;
}

namespace ostrel {

struct TransportError {
    int code = 0;
    std::string description;
};

class MQRequest : public std::enable_shared_from_this<MQRequest> {
public:
    // The reply's HTTP status (0 when none was read) and its body.
    using CompleteBlock = std::function<void(long status, const std::vector<std::uint8_t>& body)>;
    using ErrorBlock = std::function<void(const TransportError& error)>;

    static std::shared_ptr<MQRequest> request(const std::string& url, const std::string& body, double timeoutSeconds,
                                              CompleteBlock completeBlock, ErrorBlock errorBlock);
    ~MQRequest();
    MQRequest(const MQRequest&) = delete;
    MQRequest& operator=(const MQRequest&) = delete;

    // Addresses holding this show no indicator.
    static constexpr const char* kQuietPath = "/member/gameDate";

private:
    MQRequest(CompleteBlock completeBlock, ErrorBlock errorBlock);
    void start(const std::string& url, const std::string& body, double timeoutSeconds);

    std::unique_ptr<platform::Reachability> m_curReach;
    long m_status = 0;
    std::vector<std::uint8_t> m_data;
    CompleteBlock m_completeBlock;
    ErrorBlock m_errorBlock;
};

} // namespace ostrel
