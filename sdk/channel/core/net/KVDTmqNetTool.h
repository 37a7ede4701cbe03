#pragma once

// The form transport: the parameters as URL-encoded form fields (every byte
// outside A-Z a-z 0-9 - . _ ~ percent-encoded), in the body for POST and in
// the query for GET, and a plain JSON reply. Failures are logged with the
// error only, never the parameters. Start on the main thread; blocks run on
// the main thread.

#include "sdk/channel/core/net/ChannelHttpClient.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <string>

namespace ostrel::channel {

struct ChannelSettings;

class KVDTmqNetTool {
public:
    using Success = std::function<void(const Value& reply)>;
    using Failure = std::function<void(const ChannelHttpError& error)>;

    // The entry's, over its HTTP client and settings.
    static KVDTmqNetTool& sharedTool();
    KVDTmqNetTool(ChannelHttpClient& http, const ChannelSettings& settings);

    // POST to the API base URL + path.
    void PostWithURLString(const std::string& path, const Value& parameters, Success success, Failure failure);
    // method 0 POST, 1 GET; any other sends nothing, calls neither block and logs.
    void requestWithURLString(const std::string& url, const Value& parameters, int method, Success success,
                              Failure failure);

    // "a=1&b=x%20y" in the dictionary's order.
    static std::string formEncoded(const Value& parameters);

private:
    ChannelHttpClient& m_http;
    const ChannelSettings& m_settings;
};

} // namespace ostrel::channel
