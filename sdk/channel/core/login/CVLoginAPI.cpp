#include "sdk/channel/core/login/CVLoginAPI.h"

#include "platform/device/Device.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/net/KVDTmqNetTool.h"
#include "sdk/channel/core/net/NetWorkManager.h"

#include <algorithm>

namespace ostrel::channel {

namespace {

const char* kServerError = "服务器错误";
const char* kAccountsKey = "CV_accounts";

Value advertisingIdentifier()
{
    return Value(platform::Device::advertisingIdentifier());
}

ShareVale& share()
{
    return ShareVale::sharedInstance();
}

// The device and game keys every login-style request carries, in this order.
void setDeviceKeys(Value& parameters)
{
    parameters.set("c", share().phoneType());
    parameters.set("d", share().gameID());
    parameters.set("e", advertisingIdentifier());
    parameters.set("f", share().chanelid());
    parameters.set("x", share().appID());
}

// The logins: "z": 1 stores what the reply brings through `record` and succeeds,
// else the message in "x" with its code.
void postLogin(const char* path, const Value& parameters, void (*record)(const Value& reply),
               std::function<void(const LoginResult&)> success, CVLoginAPI::Failed2 failed,
               const char* offline = kServerError)
{
    NetWorkManager::sharedInstance().PostCouponURL(
        path, parameters,
        [record, success, failed](const Value& reply) {
            if (reply["z"].intValue() == 1) {
                record(reply);
                if (success)
                    success(LoginResult::responseWithDic(reply));
            } else if (failed) {
                failed(reply["x"], reply["z"]);
            }
        },
        NetWorkManager::failWith(failed, offline));
}

void recordToken(const Value& reply)
{
    share().setLoginToken(optionalText(reply["tk"]));
}

void recordWapBoxUrl(const Value& reply)
{
    share().iosWapBoxUrl = optionalText(reply["url"]);
}

} // namespace

void CVLoginAPI::LonginWithUsername(const std::optional<std::string>& userName,
                                    const std::optional<std::string>& passWorld,
                                    std::function<void(const LoginResult&)> success, Failed2 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceKeys(parameters);
    postLogin("login/dologin", parameters, recordWapBoxUrl, std::move(success), std::move(failed));
}

void CVLoginAPI::registerNewWithUsername(const std::optional<std::string>& userName,
                                         const std::optional<std::string>& passWorld,
                                         std::function<void(const RegisterResult&)> success, Failed1 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", userName);
    parameters.set("b", passWorld);
    setDeviceKeys(parameters);
    parameters.set("h", share().version());
    NetWorkManager::sharedInstance().PostCouponURL(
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
                                           std::function<void(const LoginResult&)> success, Failed2 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", number);
    setDeviceKeys(parameters);
    parameters.set("h", share().version());
    parameters.set("i", code);
    postLogin(
        "Login/telregister", parameters,
        [](const Value& reply) {
            recordToken(reply);
            recordWapBoxUrl(reply);
        },
        std::move(success), std::move(failed));
}

void CVLoginAPI::doNoPwdLoginWithSuccess(std::function<void(const LoginResult&)> success, Failed2 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", share().userName());
    parameters.set("b", "");
    setDeviceKeys(parameters);
    parameters.set("tk", share().loginToken());
    postLogin("Login/auto_login", parameters, recordToken, std::move(success), std::move(failed), "无法连接服务器");
}

void CVLoginAPI::postRealNameToServerWithRealName(const std::optional<std::string>& realName,
                                                  const std::optional<std::string>& userNumber,
                                                  std::function<void(const rzResult&)> success, Failed1 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("id", userNumber);
    parameters.set("r", realName);
    parameters.set("i", share().userName());
    parameters.set("g", share().gameID());
    NetWorkManager::sharedInstance().PostCouponURL(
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

void CVLoginAPI::GetNoticeWithSuccess(std::function<void(const GetNotice&)> success, Failed2 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", share().userName());
    parameters.set("b", share().chanelid());
    parameters.set("c", share().gameID());
    NetWorkManager::sharedInstance().PostCouponURL(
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

void CVLoginAPI::LonginOutSendToService()
{
    Value parameters = Value::dictionary();
    parameters.set("z", share().userName());
    parameters.set("b", share().phoneType());
    parameters.set("c", share().gameID());
    parameters.set("e", share().chanelid());
    parameters.set("f", share().appID());
    parameters.set("h", share().version());
    parameters.set("d", advertisingIdentifier());
    NetWorkManager::sharedInstance().PostCouponURL(
        "login/logout", parameters, [](const Value&) { share().setUserName(std::string()); },
        [](const ChannelHttpError&) {});
}

void CVLoginAPI::SetRoleInfoWithInfoDic(const Value& info, std::function<void()> success, Failed1 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("z", share().userName());
    parameters.set("b", share().gameID());
    parameters.set("c", info["roleId"]);
    parameters.set("d", info["roleName"]);
    parameters.set("e", info["roleLevel"]);
    parameters.set("f", info["zoneId"]);
    parameters.set("x", info["zoneName"]);
    parameters.set("h", info["ext"]);
    parameters.set("i", share().appID());
    parameters.set("xh", share().subUserName());
    NetWorkManager::sharedInstance().PostCouponURL(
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

void CVLoginAPI::doUploadUserOlineTimeBlock(std::function<void(const Value& message)> block)
{
    Value parameters = Value::dictionary();
    parameters.set("n", share().userName());
    parameters.set("g", share().gameID());
    NetWorkManager::sharedInstance().PostCouponURL(
        "login/setTime", parameters,
        [block](const Value& reply) {
            if (reply["z"].intValue() == -2 && block)
                block(reply["b"]);
        },
        [](const ChannelHttpError&) {});
}

void CVLoginAPI::getSdkCodeWithNumber(const std::optional<std::string>& number, const std::optional<std::string>& name,
                                      const std::optional<std::string>& type,
                                      std::function<void(const CVBaseResponse&)> success, Failed1 failed)
{
    Value parameters = Value::dictionary();
    parameters.set("sj", number);
    parameters.set("username", name);
    parameters.set("type", type);
    KVDTmqNetTool::sharedTool().PostWithURLString(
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
