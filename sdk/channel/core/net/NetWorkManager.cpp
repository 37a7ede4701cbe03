/*
 * Posts parameters through the body codec and decodes the reply with the same settings.
 * PostCouponURL resolves a path and calls POST, which takes its request from codedRequest and
 * settles the outcome in the client's callback. A reply of an accepted type goes to success even
 * when it decodes to nil, so callers have to judge the content; a refused type or a client error
 * goes to failure. The failWith overloads turn a caller's text callback into such a failure block.
 */
#include "sdk/channel/core/net/NetWorkManager.h"

#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/net/DecodeGzipBase64.h"

#include <algorithm>

namespace ostrel::channel {

namespace {

// What the raw reply reader accepts.
const char* const kAcceptableTypes[] = {"application/json", "text/html", "text/json", "text/javascript", "text/plain"};

bool acceptable(const ChannelHttpReply& reply)
{
    // An empty body passes whatever its type, so it goes on to decoding and success instead of
    // being refused.
    if (reply.body.empty())
        return true;
    return std::any_of(std::begin(kAcceptableTypes), std::end(kAcceptableTypes),
                       [&](const char* type) { return reply.mimeType == type; });
}

} // namespace

NetWorkManager::NetWorkManager(ChannelHttpClient& http, const ChannelSettings& settings)
    : m_http(http)
    , m_settings(settings)
{
}

void NetWorkManager::PostCouponURL(const std::string& path, const Value& parameters, Success success, Failure failure)
{
    POST(CVApiConstants::urlFor(m_settings, path), parameters, std::move(success), std::move(failure));
}

platform::UrlRequest NetWorkManager::codedRequest(const ChannelSettings& settings, const std::string& url,
                                                  const Value& parameters)
{
    platform::UrlRequest request;
    request.url = url;
    request.method = "POST";
    request.timeoutSeconds = 10;
    request.setValue("Content-Type", "text/html");
    // Parameters that cannot be written still send the request, with an empty body.
    if (auto body = DecodeGzipBase64::codingJSON(settings, parameters))
        request.body = std::move(*body);
    return request;
}

void NetWorkManager::POST(const std::string& url, const Value& parameters, Success success, Failure failure)
{
    // The capture binds to the settings object itself, not to this manager's member. The settings
    // must outlive a pending request; the manager need not.
    m_http.send(codedRequest(m_settings, url, parameters),
                [&settings = m_settings, url, success = std::move(success),
                 failure = std::move(failure)](const ChannelHttpReply* reply, const ChannelHttpError* error) {
                    // The type is judged before decoding: a filled "image/png" reply never reaches
                    // the codec and is reported with its own HTTP status.
                    if (reply && !acceptable(*reply)) {
                        ChannelHttpError refused {platform::UrlError::CannotDecodeContent, reply->statusCode};
                        refused.log(url);
                        if (failure)
                            failure(refused);
                        return;
                    }
                    if (reply) {
                        Value decoded = DecodeGzipBase64::decodingJSON(settings, reply->body);
                        // It reaches the caller as nil, whose every status reads 0: a refusal
                        // without a message, which only this line explains.
                        if (decoded.isNil() && !reply->body.empty())
                            ChannelHttpError {platform::UrlError::CannotDecodeContent, reply->statusCode}.log(url);
                        if (success)
                            success(decoded);
                    } else if (failure) {
                        failure(*error);
                    }
                });
}

NetWorkManager::Failure NetWorkManager::failWith(std::function<void(const Value& message)> failed, const char* text)
{
    // The text is kept as a bare pointer until the request ends, so pass a literal or something
    // equally long-lived. The error's own details are dropped.
    return [failed = std::move(failed), text](const ChannelHttpError&) {
        if (failed)
            failed(text);
    };
}

NetWorkManager::Failure NetWorkManager::failWith(std::function<void(const Value& message, const Value& code)> failed,
                                                 const char* text)
{
    // "501" is made here for a failed transfer; it is not the HTTP status of the answer.
    return [failed = std::move(failed), text](const ChannelHttpError&) {
        if (failed)
            failed(text, "501");
    };
}

} // namespace ostrel::channel
