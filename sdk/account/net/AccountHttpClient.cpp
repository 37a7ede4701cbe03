/*
 * Posts a percent-encoded form and turns the connection's callbacks into one HttpClientResult.
 * formEncode builds the body, a shared Transfer gathers status and bytes, and the finish callback
 * parses them, while the failure callback fills in a transport error instead. A bad status or an
 * unreadable body is logged yet still delivered as a result, so callers look at transportFailed
 * first, then at status and reply.
 */
#include "sdk/account/net/AccountHttpClient.h"

#include "platform/foundation/PercentCoding.h"
#include "platform/loop/RunLoop.h"
#include "platform/net/UrlConnection.h"
#include "sdk/account/net/RequestFailureLog.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountSettings.h"

#include <cctype>
#include <memory>
#include <vector>

namespace ostrel {

namespace {

void appendEncoded(std::string& out, const std::string& text)
{
    out += platform::percentEncodeUnreserved(text);
}

// Shared by the response, data and finish callbacks, which outlive postForm's stack frame; it is
// freed with the last of them.
struct Transfer {
    long status = 0;
    std::vector<std::uint8_t> body;
};

} // namespace

AccountDictionary HttpClientResult::errorDictionary() const
{
    return AccountDictionary::make({{"code", std::to_string(error.code)}, {"msg", error.description}});
}

std::string HttpClientResult::describe() const
{
    // Checked first because a failed transfer also has no reply and keeps status 0, which would
    // otherwise be described as an HTTP status.
    if (transportFailed)
        return "Error Domain=NSURLErrorDomain Code=" + std::to_string(error.code) + " \"" + error.description + "\"";
    if (!reply)
        return status < 200 || status >= 300 ? "(HTTP status " + std::to_string(status) + ", no readable reply)"
                                             : "(no readable reply)";
    return describeDictionary(reply->dictionary());
}

std::string AccountHttpClient::formEncode(const AccountDictionary& fields)
{
    std::string body;
    for (const auto& [key, value] : fields.entries()) {
        // The separator goes before each pair but the first. Encoded text holds no bare "&" or
        // "=", so a = "1 2" and b = "x&y" give "a=1%202&b=x%26y".
        if (!body.empty())
            body += '&';
        appendEncoded(body, key);
        body += '=';
        appendEncoded(body, value);
    }
    return body;
}

void AccountHttpClient::postForm(const std::string& url, const AccountDictionary& fields, double timeoutSeconds,
                                 Completion completion)
{
    if (url.empty()) {
        // Queued rather than called here, so the completion runs after postForm has returned.
        platform::dispatchMain([completion = std::move(completion)] {
            HttpClientResult result;
            result.transportFailed = true;
            result.error = {static_cast<int>(platform::UrlError::UnsupportedUrl),
                            platform::UrlConnection::descriptionOf(platform::UrlError::UnsupportedUrl)};
            if (completion)
                completion(result);
        });
        return;
    }
    platform::UrlRequest request;
    request.url = url;
    request.method = "POST";
    std::string body = formEncode(fields);
    request.body.assign(body.begin(), body.end());
    request.timeoutSeconds = timeoutSeconds;
    request.maxBodyLength = kAccountMaxReplyBody;

    auto transfer = std::make_shared<Transfer>();
    platform::UrlConnection::Callbacks callbacks;
    callbacks.didReceiveResponse = [transfer](const platform::UrlResponse& response) {
        transfer->status = response.statusCode;
        // A further response starts the body afresh, so bytes of an earlier one do not end up in
        // front of it.
        transfer->body.clear();
    };
    callbacks.didReceiveData = [transfer](const std::vector<std::uint8_t>& data) {
        transfer->body.insert(transfer->body.end(), data.begin(), data.end());
    };
    callbacks.didFinishLoading = [transfer, completion, url] {
        HttpClientResult result;
        result.status = transfer->status;
        result.reply = JsonReply::parse(
            std::string_view(reinterpret_cast<const char*>(transfer->body.data()), transfer->body.size()));
        // The status is judged before the body, so an HTML page with status 502 logs the status
        // and not the unreadable text.
        if (transfer->status < 200 || transfer->status >= 300)
            logRequestFailure(url, statusCause(transfer->status));
        else if (!result.reply)
            logRequestFailure(url, unreadableCause());
        if (completion)
            completion(result);
    };
    callbacks.didFailWithError = [completion, url](platform::UrlError code, const std::string& description) {
        logRequestFailure(url, noReplyCause(description, static_cast<int>(code)));
        HttpClientResult result;
        result.transportFailed = true;
        result.error = {static_cast<int>(code), description};
        if (completion)
            completion(result);
    };
    platform::UrlConnection::start(std::move(request), std::move(callbacks));
}

} // namespace ostrel
