#pragma once

// The older coded POST of the operator's SDK, kept beside the two transports:
// the body through the codec, "Content-Type" "text/html", a 10-second
// time-out, and the reply read with gunzip and JSON only. It keeps one pair of
// blocks, so a second request replaces the first one's. Goes through the same
// verified client as the transports.

#include "sdk/channel/core/net/ChannelHttpClient.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <string>

namespace ostrel::channel {

struct ChannelSettings;

class KVDNetTool {
public:
    using Success = std::function<void(const Value& reply)>;
    using Failure = std::function<void(const ChannelHttpError& error)>;

    static KVDNetTool& sharedInstance();
    static void distroyInstance();

    // Through the HTTP client, coded with the settings' alphabet.
    void POST(ChannelHttpClient& http, const ChannelSettings& settings, const std::string& url, const Value& parameters,
              Success success, Failure failure);

    Success successBlock;
    Failure failureBlock;

private:
    KVDNetTool() = default;
};

} // namespace ostrel::channel
