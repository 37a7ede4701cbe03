#pragma once

// The SDK's general HTTP client for the maker's unsigned API calls: a POST of
// text pairs as application/x-www-form-urlencoded (keys and values
// percent-encoded, every byte but letters, digits and "-._~"), no other
// headers, the reply decoded with RapidJSON, the completion on the main thread.
// A transfer that got no reply (refused, timed out, cut) is told apart from a
// reply, whatever the reply's status or body. Main thread.

#include "sdk/account/net/JsonReply.h"
#include "sdk/account/net/MQRequest.h"
#include "sdk/account/values/AccountDictionary.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct HttpClientResult {
    // Set when no reply came; `error` says why.
    bool transportFailed = false;
    TransportError error;
    long status = 0;
    // None when the body is not JSON.
    std::optional<JsonReply> reply;

    // The reply's members for a delegate; empty without a JSON object.
    AccountDictionary dictionary() const { return reply ? reply->dictionary() : AccountDictionary(); }
    // A member of the reply as text; none without a JSON reply.
    std::optional<std::string> text(std::string_view key) const { return reply ? reply->text(key) : std::nullopt; }
    // "code" and "msg" of a transfer that got no reply.
    AccountDictionary errorDictionary() const;
    std::string describe() const;
};

class AccountHttpClient {
public:
    using Completion = std::function<void(const HttpClientResult& result)>;

    // An empty URL (no acceptable base address) fails at once, on a later turn, as an
    // unsupported URL.
    static void postForm(const std::string& url, const AccountDictionary& fields, double timeoutSeconds,
                         Completion completion);
    static std::string formEncode(const AccountDictionary& fields);
};

} // namespace ostrel
