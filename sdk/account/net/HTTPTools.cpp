/*
 * Signs parameter sets and judges the replies to them. getdata and getH5data share
 * buildPostParams, which sorts and encodes through sortByKey and appends the hash from
 * get32MD5Sign; getdata then posts the result through MQRequest, whereas getH5data only joins it
 * to the address. In post, the first block parses the body and picks success or failure, and the
 * second reports a transport error as a failure. Either callback may be empty and is then skipped.
 */
#include "sdk/account/net/HTTPTools.h"

#include "sdk/account/net/RequestFailureLog.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountSettings.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/SecurityTools.h"

namespace ostrel {

void HTTPTools::getdata(const std::string& url, const Params& params, const AccountSettings& settings, Success success,
                        Failure failure)
{
    post(url, buildPostParams(params, settings.signingKey), settings.requestTimeoutSeconds, std::move(success),
         std::move(failure));
}

std::string HTTPTools::buildPostParams(const Params& params, const std::string& signingKey)
{
    // The trailing "&" is kept so that "sign=" can follow directly. With appType = "2", token = ""
    // and uid = "ab" the text is "appType=2&uid=YWI=&"; the hash covers "appType=2&uid=YWI=" and
    // the key.
    std::string text = sortByKey(params);
    return text + "sign=" + get32MD5Sign(text, signingKey);
}

std::string HTTPTools::sortByKey(const Params& params)
{
    // std::map orders its keys by their bytes: character codes, case-sensitive.
    std::string text;
    for (const auto& [key, value] : params) {
        // Signature and body both come from this string, so a skipped pair is missing from both
        // and they stay in step.
        if (value.empty())
            continue;
        text += key;
        text += '=';
        text += key == "appType" ? value : CharacterTools::encodeBase64(value);
        text += '&';
    }
    return text;
}

std::string HTTPTools::get32MD5Sign(const std::string& signingText, const std::string& signingKey)
{
    // Drops the final "&" that sortByKey leaves; with no usable parameters the key alone is
    // hashed.
    std::string input = signingText.empty() ? std::string() : signingText.substr(0, signingText.size() - 1);
    return SecurityTools::encodeMD5(input + signingKey);
}

void HTTPTools::post(const std::string& url, const std::string& body, double timeoutSeconds, Success success,
                     Failure failure)
{
    MQRequest::request(
        url, body, timeoutSeconds,
        [success, failure, url](long status, const std::vector<std::uint8_t>& bytes) {
            // Any single JSON value counts as a reply. A bare array or number has no members, so
            // it ends as a failure of kind Reply, not NotJson.
            auto reply = JsonReply::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            // The status does not decide the outcome (the body is judged whatever it is), but it
            // says why an error page gave nothing to read.
            if (status != 0 && (status < 200 || status >= 300))
                logRequestFailure(url, statusCause(status));
            else if (!reply)
                logRequestFailure(url, unreadableCause());
            std::optional<std::string> code = reply ? reply->text("code") : std::nullopt;
            std::optional<std::string> msg = reply ? reply->text("msg") : std::nullopt;
            logPlain("code = " + describeText(code) + ":" + describeText(msg));
            // Read as the raw JSON value because text() gives "1" for the text, the number and
            // true alike, which would hide the difference tested below.
            const rapidjson::Value* codeValue = reply ? reply->member("code") : nullptr;
            // Only the text "1": the number 1 is a failure here, unlike the facade's replies.
            bool succeeded = codeValue && codeValue->IsString() && std::string_view(codeValue->GetString()) == "1";
            if (succeeded) {
                if (success)
                    success(*reply);
                return;
            }
            if (!failure)
                return;
            HTTPFailure result;
            result.kind = reply ? HTTPFailure::Kind::Reply : HTTPFailure::Kind::NotJson;
            result.reply = reply;
            failure(result);
        },
        [failure, url](const TransportError& error) {
            logRequestFailure(url, noReplyCause(error.description, error.code));
            if (!failure)
                return;
            HTTPFailure result;
            result.kind = HTTPFailure::Kind::Transport;
            result.error = error;
            failure(result);
        });
}

void HTTPTools::getH5data(const std::string& url, const Params& params, const AccountSettings& settings,
                          const std::function<void(const std::string&)>& success,
                          const std::function<void(const HTTPFailure&)>& failure)
{
    postH5(url, buildPostParams(params, settings.signingKey), success, failure);
}

void HTTPTools::postH5(const std::string& url, const std::string& body,
                       const std::function<void(const std::string&)>& success,
                       const std::function<void(const HTTPFailure&)>&)
{
    if (success)
        success(url + "?" + body);
}

} // namespace ostrel
