#pragma once

// What the login pages and account panels need from the rest of the SDK: values of the
// shared state and the requests they send. The SDK's entry fills it from its shared state
// and its operator API; tests fill it with fakes. A page holds it shared.

#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <map>
#include <string>

namespace ostrel::channel {

// The real-name values a verification answers with, and that the login reply carries.
struct RealNameValues {
    std::string rzStatus;
    bool isMustRZ = false;
    std::string lmitTime;
};

struct ChannelServices;

struct PageServices {
    using Failure = std::function<void(const std::string& message)>;
    using Params = std::map<std::string, std::string>;

    // The entry's services the pages open their screens and send their other requests through
    // (the scene factory, the shared store, the transports); the entry points it at its own,
    // a test at the ones it runs.
    ChannelServices* channel = nullptr;

    // The shared state's values, read when a page needs them.
    std::function<std::string()> userName;
    std::function<std::string()> appID;
    std::function<std::string()> gameID;
    std::function<std::string()> chanelid;
    std::function<std::string()> iosWapBoxUrl;
    std::function<std::string()> phoneType;
    // The sub-account chosen at login.
    std::function<std::string()> xiaohaoId;
    // Remembers the nickname of the last picked sub-account.
    std::function<void(const std::string&)> setXiaohaoNickName;
    // The device's advertising identifier, as text.
    std::function<std::string()> advertisingIdentifier;
    // The user centre's: the chosen sub-account's nickname, the auto-login and helper-ball
    // switches of the shared state, showing the ball again, and the SDK's version text.
    std::function<std::string()> xiaohaoNickName;
    std::function<bool()> isNotAutoLogin;
    std::function<void(bool)> setIsNotAutoLogin;
    std::function<bool()> isHideSuspend;
    std::function<void(bool)> setIsHideSuspend;
    std::function<void()> showHelperBall;
    std::string sdkVersion;
    // The key that signs the task page's address (a secret: never logged or shown) and the
    // outside customer-service chat page.
    std::string taskPageKey;
    std::string serviceChatUrl;
    // The operator's API base URL (ends in "/") and the box app's download page.
    std::string apiBaseUrl;
    std::string boxDownloadUrl;

    // "Sdkhome/yzm": an SMS code for the number or the account name, of a purpose type.
    // Success gets the reply's message.
    std::function<void(const std::string& number, const std::string& name, const std::string& type,
                       std::function<void(const std::string& mesage)> success, Failure failed)>
        getSdkCode;
    // A POST on the coded transport: the decoded reply (always a dictionary, empty when the
    // reply was none), or a transport failure.
    std::function<void(const std::string& path, const Params& params, std::function<void(const Value& reply)> success,
                       std::function<void()> failure)>
        postCoupon;
    // A POST on the form transport: the JSON reply (a dictionary, as above), or a transport
    // failure.
    std::function<void(const std::string& path, const Params& params, std::function<void(const Value& reply)> success,
                       std::function<void()> failure)>
        postForm;
    // The real-name verification (name and identity number go only over the verified transport,
    // and are never logged); success gets the verified values.
    std::function<void(const std::string& realName, const std::string& number,
                       std::function<void(const RealNameValues&)> success, Failure failed)>
        postRealName;
    // Stores the real-name status in the shared state.
    std::function<void(const std::string& rzStatus)> setIsRz;
};

// A reply value read as an integer, as the SDK reads status fields: a number, or a text
// that starts with one; anything else is 0.
long long replyInt(const Value& reply, const char* key);
// A reply value as text: a text as it is, a number by "%@"; anything else is empty.
std::string replyText(const Value& reply, const char* key);

// A shared-state value, or empty when the entry did not provide that reader.
inline std::string valueOf(const std::function<std::string()>& read)
{
    return read ? read() : std::string();
}

} // namespace ostrel::channel
