#pragma once

// The coded transport: POSTs the parameters through the body codec with
// "Content-Type" "text/html" and a 10-second time-out, and decodes the reply
// bytes the same way. A reply that does not decode reaches success as nil;
// a transfer failure or an answer outside 2xx reaches failure. Start on the
// main thread; blocks run on the main thread.

#include "sdk/channel/core/net/ChannelHttpClient.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <string>

namespace ostrel::channel {

struct ChannelSettings;

class NetWorkManager {
public:
    using Success = std::function<void(const Value& reply)>;
    using Failure = std::function<void(const ChannelHttpError& error)>;

    // The entry's, over its HTTP client and settings.
    static NetWorkManager& sharedInstance();
    NetWorkManager(ChannelHttpClient& http, const ChannelSettings& settings);

    // To the API base URL + path.
    void PostCouponURL(const std::string& path, const Value& parameters, Success success, Failure failure);
    // To a full URL.
    void POST(const std::string& url, const Value& parameters, Success success, Failure failure);

    // The coded POST to url both coded transports send, coded with the settings' alphabet.
    static platform::UrlRequest codedRequest(const ChannelSettings& settings, const std::string& url,
                                             const Value& parameters);

    // A transfer failure handed to a request's failure callback as a fixed
    // text; the two-argument callbacks also get the code "501".
    static Failure failWith(std::function<void(const Value& message)> failed, const char* text);
    static Failure failWith(std::function<void(const Value& message, const Value& code)> failed, const char* text);

private:
    ChannelHttpClient& m_http;
    const ChannelSettings& m_settings;
};

} // namespace ostrel::channel
