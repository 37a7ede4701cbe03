/*
 * Sends a dictionary as percent-encoded form fields, in the body of a POST or the query of a GET,
 * and hands the caller the parsed JSON reply. PostWithURLString turns a path into a full URL and
 * goes on to requestWithURLString with method 0; the client's callback there settles the outcome.
 * A transfer error, an unaccepted type or unreadable JSON goes to failure, and an empty body goes
 * to success as a default-built Value. Either block may be empty.
 */
#include "sdk/channel/core/net/KVDTmqNetTool.h"

#include "platform/foundation/PercentCoding.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/state/ChannelLog.h"

#include <algorithm>

namespace ostrel::channel {

namespace {

// Compared whole with the reply's mimeType. "text/plain" is refused here, although NetWorkManager
// takes it.
const char* const kAcceptableTypes[] = {"application/json", "text/json", "text/javascript", "text/html"};

// A field's value as the form writer writes an object: a text as it is, anything else by "%@".
std::string fieldText(const Value& value)
{
    if (auto text = value.string())
        return *text;
    return value.description();
}

} // namespace

KVDTmqNetTool::KVDTmqNetTool(ChannelHttpClient& http, const ChannelSettings& settings)
    : m_http(http)
    , m_settings(settings)
{
}

std::string KVDTmqNetTool::formEncoded(const Value& parameters)
{
    std::string form;
    // A value that is not a dictionary gives an empty form: the POST then has an empty body and
    // the GET keeps its bare URL.
    if (const auto* fields = parameters.asDictionary()) {
        for (const auto& [key, value] : *fields) {
            // A pair adds at least its "=", so the form is empty only before the first one, even
            // when a key and its value are both empty.
            if (!form.empty())
                form += '&';
            form += platform::percentEncodeUnreserved(key) + "=" + platform::percentEncodeUnreserved(fieldText(value));
        }
    }
    return form;
}

void KVDTmqNetTool::PostWithURLString(const std::string& path, const Value& parameters, Success success,
                                      Failure failure)
{
    requestWithURLString(CVApiConstants::urlFor(m_settings, path), parameters, 0, std::move(success),
                         [failure = std::move(failure)](const ChannelHttpError& error) {
                             channelLog("error = " + error.description());
                             if (failure)
                                 failure(error);
                         });
}

void KVDTmqNetTool::requestWithURLString(const std::string& url, const Value& parameters, int method, Success success,
                                         Failure failure)
{
    // Checked before anything is built, so below this point a method that is not 0 can only be 1.
    if (method != 0 && method != 1) {
        channelLog("KVDTmqNetTool: request method " + std::to_string(method)
                   + " is neither POST (0) nor GET (1); nothing sent");
        return;
    }
    platform::UrlRequest request;
    std::string form = formEncoded(parameters);
    if (method == 0) {
        request.url = url;
        request.method = "POST";
        request.setValue("Content-Type", "application/x-www-form-urlencoded");
        request.body.assign(form.begin(), form.end());
    } else {
        // Fields join a query that is already there: "u?x=1" with "a=1" becomes "u?x=1&a=1", while
        // "u" becomes "u?a=1".
        request.url = form.empty() ? url : url + (url.find('?') == std::string::npos ? "?" : "&") + form;
        request.method = "GET";
    }
    request.setValue("Accept", "application/json");
    bool post = method == 0;
    // The callback owns copies of the URL and the blocks and does not capture this, so a pending
    // request does not lean on the tool itself.
    m_http.send(std::move(request),
                [post, url, success = std::move(success), failure = std::move(failure)](const ChannelHttpReply* reply,
                                                                                        const ChannelHttpError* error) {
                    std::optional<ChannelHttpError> failed;
                    Value parsed;
                    // The reply is dereferenced unchecked in the next branch, which rests on the
                    // client passing one whenever the error is null.
                    if (error) {
                        failed = *error;
                    } else if (!reply->body.empty()) {
                        bool typeAccepted = std::any_of(std::begin(kAcceptableTypes), std::end(kAcceptableTypes),
                                                        [&](const char* type) { return reply->mimeType == type; });
                        auto value = typeAccepted ? Value::fromJson(std::string(reply->body.begin(), reply->body.end()))
                                                  : std::nullopt;
                        if (value)
                            parsed = std::move(*value);
                        else {
                            failed = ChannelHttpError {platform::UrlError::CannotDecodeContent, reply->statusCode};
                            failed->log(url);
                        }
                    }
                    if (failed) {
                        channelLog((post ? "error = " : "") + failed->description());
                        if (failure)
                            failure(*failed);
                        return;
                    }
                    if (success)
                        success(parsed);
                });
}

} // namespace ostrel::channel
