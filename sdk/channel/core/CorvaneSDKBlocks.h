#pragma once

// The result blocks of the channel SDK's entry and the values they carry. The screens that
// call them (login window, recharge centre, helper ball) include this header and never the
// entry itself, which stands above them. All blocks run on the main thread.

#include <functional>
#include <limits>
#include <string>

namespace ostrel::channel {

// Posted by the entry when the box app handed over a quick login; the login window listens.
inline constexpr const char* kSendQuickLoginNotification = "SendQuickLogin";

// (log-in time, user name, sign, real-name status)
using CorvaneLoginSuccess = std::function<void(const std::string& loginTime, const std::string& userName,
                                               const std::string& sign, const std::string& rzStatus)>;
// Why a login gave no user. The SDK's own outcomes are kinds of their own, apart from a refused
// attempt, so no code that a server answers can pass for one of them.
struct CorvaneLoginFailure {
    enum class Kind {
        // An SDK update is pending (-10, "SDK需要更新"): no window opened, the update prompt stands.
        UpdateNeeded,
        // The user logged out in the user centre (-9, "注销"), maybe long after the window closed.
        LoggedOut,
        // A registration in the window failed (-8); the window stays open for another attempt.
        RegistrationFailed,
        // A login attempt in the window failed: the server's code, or 501 when no reply came;
        // the window stays open for another attempt.
        Refused,
    };
    Kind kind = Kind::Refused;
    int code = 0;
    std::string message;
};
using CorvaneLoginFailed = std::function<void(const CorvaneLoginFailure& failure)>;
// The pay failure of a payment whose request went out but whose answer was not the operator's
// (a time-out, a cut connection, an error page, an unreadable reply), or of a recharge centre
// closed while the payment app or WeChat's page had the order: the payment may have been made,
// so it is neither paid nor refused, and the order is not sent again. Its code text is no number, so
// no server's refusal code reads as it; the entry hands it on as the least int.
inline constexpr int kPayOutcomeUnknown = std::numeric_limits<int>::min();
inline constexpr const char* kPayOutcomeUnknownCode = "outcome-unknown";
inline constexpr const char* kPayOutcomeUnknownMessage = "支付结果未知";
// The pay failure of a pay call made while another page of the SDK is up over the game (the
// user centre, or the recharge centre of an earlier order): no recharge centre opened and nothing
// was paid; the person may pay again once that page is closed. A code text of its own, as above.
inline constexpr int kPayCentreBusy = std::numeric_limits<int>::min() + 1;
inline constexpr const char* kPayCentreBusyCode = "centre-busy";
inline constexpr const char* kPayCentreBusyMessage = "请关闭当前页面后再支付";
// The pay failure of a recharge centre that closed without a payment: the person left it with
// its back button, or a logout ended it. Nothing was paid; the game may offer the order again.
inline constexpr int kPayCancelled = std::numeric_limits<int>::min() + 2;
inline constexpr const char* kPayCancelledCode = "cancelled";
inline constexpr const char* kPayCancelledMessage = "取消充值";
using CorvanePaySuccess = std::function<void(const std::string& message, const std::string& money)>;
using CorvanePayFailed = std::function<void(const std::string& message, int code, const std::string& money)>;
// 0 failure, 1 success, 2 incomplete role values.
using CorvaneRoleBlock = std::function<void(int result)>;

// What the login window hands back: the same typed outcome.
using LoginWindowFailed = CorvaneLoginFailed;
// What the recharge centre hands back: codes as texts.
using PayCentreFailed =
    std::function<void(const std::string& message, const std::string& code, const std::string& money)>;

struct PayCentreOrder {
    std::string roleId;
    std::string serverId;
    std::string money;
    std::string cpExtend;
    std::string productName;
    std::string productDesc;
};

} // namespace ostrel::channel
