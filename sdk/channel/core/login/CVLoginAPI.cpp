#include "sdk/channel/core/login/CVLoginAPI.h"

#include "platform/device/Device.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"

#include <algorithm>

namespace ostrel::channel {

namespace {

const char* kServerError = "服务器错误";
const char* kAccountsKey = "CV_accounts";
// A login reply that says success without the account it logged in: the server's answer is
// unusable, as a gateway's would be.
const char* kIncompleteLogin = "登录信息不完整，请重试";
const char* kIncompleteLoginCode = "502";

Value advertisingIdentifier()
{
    return Value(platform::Device::advertisingIdentifier());
}

// The device and game keys every login-style request carries, in this order.
void setDeviceKeys(ShareVale& share, Value& parameters)
{
    parameters.set("c", share.phoneType());
    parameters.set("d", share.gameID());
    parameters.set("e", advertisingIdentifier());
    parameters.set("f", share.chanelid());
    parameters.set("x", share.appID());
}

// A success names the account it logged in ("b", a text or a whole number) and brings its password, sign and session
// as texts or numbers when it brings them; the login window stores them all and the later
// requests send the account. A reply short of that is no login.
bool namesAnAccount(const Value& reply)
{
    const Value& account = reply["b"];
    const bool named = account.isString() ? !account.string()->empty() : account.type() == Value::Type::Integer;
    if (!named)
        return false;
    for (const char* key : {"c", "d", "e", "sid", "tk", "url"}) {
        const Value& value = reply[key];
        if (!value.isNil() && !value.isString() && !value.isNumber())
            return false;
    }
    return true;
}

// The logins: "z": 1 with an account stores what the reply brings through `record` and
// succeeds; "z": 1 without one fails with a message of its own and stores nothing; else the
// message in "x" with its code.
void postLogin(const ChannelServices& services, const char* path, const Value& parameters,
               void (*record)(ShareVale& share, const Value& reply), std::function<void(const LoginResult&)> success,
               CVLoginAPI::Failed2 failed, const char* offline = kServerError)
{
    services.network.PostCouponURL(
        path, parameters,
        [&share = services.share, path, record, success, failed](const Value& reply) {
            if (reply["z"].intValue() == 1 && namesAnAccount(reply)) {
                record(share, reply);
                if (success)
                    success(LoginResult::responseWithDic(reply));
            } else if (reply["z"].intValue() == 1) {
                channelLog(std::string("RVLog:") + path + " answered a login without its account; refused");
                if (failed)
                    failed(kIncompleteLogin, kIncompleteLoginCode);
            } else if (failed) {
                failed(reply["x"], reply["z"]);
            }
        },
        NetWorkManager::failWith(failed, offline));
}

void recordToken(ShareVale& share, const Value& reply)
{
    share.setLoginToken(optionalText(reply["tk"]));
}

void recordWapBoxUrl(ShareVale& share, const Value& reply)
{
    share.iosWapBoxUrl = optionalText(reply["url"]);
}

} // namespace

void CVLoginAPI::LonginWithUsername(const std::optional<std::string>& userName,
                                    const std::optional<std::string>& passWorld,
                                    std::function<void(const LoginResult&)> success, Failed2 failed) const
{
    Value parameters = Value::dictionary();
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceKeys(m_services.share, parameters);
    postLogin(m_services, "login/dologin", parameters, recordWapBoxUrl, std::move(success), std::move(failed));
}

void CVLoginAPI::registerNewWithUsername(const std::optional<std::string>& userName,
                                         const std::optional<std::string>& passWorld,
                                         std::function<void(const RegisterResult&)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceKeys(share, parameters);
    parameters.set("h", share.version());
    m_services.network.PostCouponURL(
        "login/register", parameters,
        [success, failed](const Value& reply) {
            if (reply["z"].intValue() == 1) {
                if (success)
                    success(RegisterResult::responseWithDic(reply));
            } else if (failed) {
                failed(reply["d"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVLoginAPI::doPhoneYzmLoginWithNumber(const std::optional<std::string>& number,
                                           const std::optional<std::string>& code,
                                           std::function<void(const LoginResult&)> success, Failed2 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", number);
    setDeviceKeys(share, parameters);
    parameters.set("h", share.version());
    parameters.set("i", code);
    postLogin(
        m_services, "Login/telregister", parameters,
        [](ShareVale& share, const Value& reply) {
            recordToken(share, reply);
            recordWapBoxUrl(share, reply);
        },
        std::move(success), std::move(failed));
}

void CVLoginAPI::doNoPwdLoginWithSuccess(std::function<void(const LoginResult&)> success, Failed2 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.userName());
    parameters.set("b", "");
    setDeviceKeys(share, parameters);
    parameters.set("tk", share.loginToken());
    postLogin(m_services, "Login/auto_login", parameters, recordToken, std::move(success), std::move(failed),
              "无法连接服务器");
}

void CVLoginAPI::postRealNameToServerWithRealName(const std::optional<std::string>& realName,
                                                  const std::optional<std::string>& userNumber,
                                                  std::function<void(const rzResult&)> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("id", userNumber);
    parameters.set("r", realName);
    parameters.set("i", share.userName());
    parameters.set("g", share.gameID());
    m_services.network.PostCouponURL(
        "login/idcheck", parameters,
        [success, failed](const Value& reply) {
            if (reply["z"].intValue() == 1) {
                if (success)
                    success(rzResult::responseWithDic(reply));
            } else if (failed) {
                failed(reply["b"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVLoginAPI::GetNoticeWithSuccess(std::function<void(const GetNotice&)> success, Failed2 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.userName());
    parameters.set("b", share.chanelid());
    parameters.set("c", share.gameID());
    m_services.network.PostCouponURL(
        "Sdkmsg/getmsg", parameters,
        [success, failed](const Value& reply) {
            if (reply["code"].intValue() == 1) {
                if (success)
                    success(GetNotice::responseWithDic(reply));
            } else if (failed) {
                failed("获取失败", reply["code"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVLoginAPI::LonginOutSendToService() const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.userName());
    parameters.set("b", share.phoneType());
    parameters.set("c", share.gameID());
    parameters.set("e", share.chanelid());
    parameters.set("f", share.appID());
    parameters.set("h", share.version());
    parameters.set("d", advertisingIdentifier());
    m_services.network.PostCouponURL(
        "login/logout", parameters, [&share = m_services.share](const Value&) { share.setUserName(std::string()); },
        [](const ChannelHttpError&) {});
}

void CVLoginAPI::SetRoleInfoWithInfoDic(const Value& info, std::function<void()> success, Failed1 failed) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.userName());
    parameters.set("b", share.gameID());
    parameters.set("c", info["roleId"]);
    parameters.set("d", info["roleName"]);
    parameters.set("e", info["roleLevel"]);
    parameters.set("f", info["zoneId"]);
    parameters.set("x", info["zoneName"]);
    parameters.set("h", info["ext"]);
    parameters.set("i", share.appID());
    parameters.set("xh", share.subUserName());
    m_services.network.PostCouponURL(
        "User/setRole", parameters,
        [success, failed](const Value& reply) {
            if (reply["code"].intValue() == 1) {
                if (success)
                    success();
            } else if (failed) {
                failed("信息错误");
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVLoginAPI::doUploadUserOlineTimeBlock(std::function<void(const Value& message)> block) const
{
    ShareVale& share = m_services.share;
    Value parameters = Value::dictionary();
    parameters.set("n", share.userName());
    parameters.set("g", share.gameID());
    m_services.network.PostCouponURL(
        "login/setTime", parameters,
        [block](const Value& reply) {
            if (reply["z"].intValue() == -2 && block)
                block(reply["b"]);
        },
        [](const ChannelHttpError&) {});
}

void CVLoginAPI::getSdkCodeWithNumber(const std::optional<std::string>& number, const std::optional<std::string>& name,
                                      const std::optional<std::string>& type,
                                      std::function<void(const CVBaseResponse&)> success, Failed1 failed) const
{
    Value parameters = Value::dictionary();
    parameters.set("sj", number);
    parameters.set("username", name);
    parameters.set("type", type);
    m_services.formNetwork.PostWithURLString(
        "Sdkhome/yzm", parameters,
        [success, failed](const Value& reply) {
            if (reply["a"].intValue() == 1) {
                CVBaseResponse response;
                response.mesage = "验证码已发送";
                if (success)
                    success(response);
            } else if (failed) {
                failed(reply["b"]);
            }
        },
        NetWorkManager::failWith(failed, kServerError));
}

void CVLoginAPI::userLoginInfoWriteToLocal(const LoginResult& login)
{
    auto userName = optionalText(login.userName);
    if (!userName)
        return;
    platform::UserDefaults defaults("");
    std::vector<std::string> names = defaults.stringArrayForKey(kAccountsKey).value_or(std::vector<std::string>());
    auto found = std::find(names.begin(), names.end(), *userName);
    if (found != names.end())
        names.erase(found);
    names.push_back(*userName);
    if (auto password = optionalText(login.urserPwd))
        platform::Keychain::setItem(kAccountsKey, *userName, *password);
    else
        platform::Keychain::removeItem(kAccountsKey, *userName);
    defaults.setStringArray(kAccountsKey, names);
    defaults.synchronize();
}

std::vector<std::string> CVLoginAPI::localAccountNames()
{
    platform::UserDefaults defaults("");
    return defaults.stringArrayForKey(kAccountsKey).value_or(std::vector<std::string>());
}

std::optional<std::string> CVLoginAPI::localAccountPassword(const std::string& userName)
{
    return platform::Keychain::item(kAccountsKey, userName);
}

} // namespace ostrel::channel
