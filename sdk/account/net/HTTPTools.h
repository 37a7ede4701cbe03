#pragma once

// The account SDK's signed form requests. A parameter set of texts becomes a
// signing text (keys in byte order, each value Base64 except "appType", empty
// values left out, every pair followed by "&"), a signature (MD5 of the
// signing text less its final "&" followed by the signing key) and a body (the
// signing text, "sign=" and the signature). Nothing is percent-escaped. The
// key never travels and is never logged. A reply succeeds only when its "code"
// is the text "1"; every other ending reaches the failure callback as a tagged
// result. Main thread.

#include "sdk/account/net/JsonReply.h"
#include "sdk/account/net/MQRequest.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace ostrel {

struct AccountSettings;

struct HTTPFailure {
    enum class Kind {
        // A JSON reply whose "code" is not the text "1"; `reply` holds it.
        Reply,
        // A body that is not JSON.
        NotJson,
        // The request did not get a reply; `error` says why.
        Transport,
    };
    Kind kind = Kind::NotJson;
    std::optional<JsonReply> reply;
    TransportError error;
};

class HTTPTools {
public:
    using Params = std::map<std::string, std::string>;
    using Success = std::function<void(const JsonReply& reply)>;
    using Failure = std::function<void(const HTTPFailure& failure)>;

    // Signs the parameters with the settings' key and posts them with its time-out.
    static void getdata(const std::string& url, const Params& params, const AccountSettings& settings, Success success,
                        Failure failure);
    static std::string buildPostParams(const Params& params, const std::string& signingKey);
    static std::string sortByKey(const Params& params);
    static std::string get32MD5Sign(const std::string& signingText, const std::string& signingKey);
    static void post(const std::string& url, const std::string& body, double timeoutSeconds, Success success,
                     Failure failure);
    // Hands the signed page address (URL, "?", body) to `success` at once; never fails.
    static void getH5data(const std::string& url, const Params& params, const AccountSettings& settings,
                          const std::function<void(const std::string&)>& success,
                          const std::function<void(const HTTPFailure&)>& failure);
    static void postH5(const std::string& url, const std::string& body,
                       const std::function<void(const std::string&)>& success,
                       const std::function<void(const HTTPFailure&)>& failure);
};

} // namespace ostrel
