#pragma once

// The HTTP client under the channel SDK's transports: one URL session on its
// own network thread (peers verified: certificate chain and host name), each
// completion handed to the main loop. A reply outside 2xx is a failure, and a
// body past ChannelSettings::maxReplyBody ends the transfer as one. Requests
// may start on any thread; completions run on the main thread.

#include "platform/net/UrlError.h"
#include "platform/net/UrlRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

struct ChannelSettings;

// Why a request failed: the transfer's error, or the HTTP status it answered.
struct ChannelHttpError {
    platform::UrlError code = platform::UrlError::Unknown;
    long statusCode = 0;

    // Names the failure only; never the URL or the body, which may carry secrets.
    std::string description() const;
    // The URL's path, without its host, query or fragment: what a log line may name.
    static std::string pathOf(const std::string& url);
    // Logs the failure with the request's path, as the screen would have shown it.
    void log(const std::string& url) const;
};

struct ChannelHttpReply {
    long statusCode = 0;
    // The media type without parameters, lower-cased; empty when none was sent.
    std::string mimeType;
    std::vector<std::uint8_t> body;
};

class ChannelHttpClient {
public:
    using Completion = std::function<void(const ChannelHttpReply* reply, const ChannelHttpError* error)>;

    // The entry's; every request reads the reply size limit of these settings.
    static ChannelHttpClient& shared();
    ~ChannelHttpClient();
    ChannelHttpClient(const ChannelHttpClient&) = delete;
    ChannelHttpClient& operator=(const ChannelHttpClient&) = delete;

    // Exactly one of reply and error is set when completion runs on the main loop.
    void send(platform::UrlRequest request, Completion completion);

private:
    explicit ChannelHttpClient(const ChannelSettings& settings);
    const ChannelSettings& m_settings;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::channel
