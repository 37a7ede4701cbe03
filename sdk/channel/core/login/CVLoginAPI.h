#pragma once

// The account requests of the operator's SDK: password, phone-code and token
// login, registration, SMS codes, real-name submission, the login notice and
// the logout, role and online-time reports. Each builds its keys in a fixed
// order (a missing value is left out), sends them through one transport and
// turns the reply into a model or a failure call. Replies are written to
// ShareVale before success runs; the token goes to the keychain only.
// Nothing here logs parameters or replies: the login reply echoes the password.
// Main thread.

#include "sdk/channel/core/login/GetNotice.h"
#include "sdk/channel/core/login/LoginResult.h"
#include "sdk/channel/core/login/RegisterResult.h"
#include "sdk/channel/core/login/rzResult.h"
#include "sdk/channel/core/net/CVBaseResponse.h"
#include "sdk/channel/core/state/Value.h"

#include <functional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;

class CVLoginAPI {
public:
    // Sends through the services' coded and form transports and keeps replies in their store.
    explicit CVLoginAPI(const ChannelServices& services)
        : m_services(services)
    {
    }

    // (message, code): the reply's values as they came, or a fixed text and "501".
    using Failed2 = std::function<void(const Value& message, const Value& code)>;
    using Failed1 = std::function<void(const Value& message)>;

    void LonginWithUsername(const std::optional<std::string>& userName, const std::optional<std::string>& passWorld,
                            std::function<void(const LoginResult&)> success, Failed2 failed) const;
    void registerNewWithUsername(const std::optional<std::string>& userName,
                                 const std::optional<std::string>& passWorld,
                                 std::function<void(const RegisterResult&)> success, Failed1 failed) const;
    void doPhoneYzmLoginWithNumber(const std::optional<std::string>& number, const std::optional<std::string>& code,
                                   std::function<void(const LoginResult&)> success, Failed2 failed) const;
    void doNoPwdLoginWithSuccess(std::function<void(const LoginResult&)> success, Failed2 failed) const;
    void postRealNameToServerWithRealName(const std::optional<std::string>& realName,
                                          const std::optional<std::string>& userNumber,
                                          std::function<void(const rzResult&)> success, Failed1 failed) const;
    void GetNoticeWithSuccess(std::function<void(const GetNotice&)> success, Failed2 failed) const;
    void LonginOutSendToService() const;
    void SetRoleInfoWithInfoDic(const Value& info, std::function<void()> success, Failed1 failed) const;
    // The block runs only when the server stops play (status -2), with its message.
    void doUploadUserOlineTimeBlock(std::function<void(const Value& message)> block) const;
    void getSdkCodeWithNumber(const std::optional<std::string>& number, const std::optional<std::string>& name,
                              const std::optional<std::string>& type,
                              std::function<void(const CVBaseResponse&)> success, Failed1 failed) const;

    // The remembered accounts: user names in the defaults array "CV_accounts",
    // most recent last, each name once; each password as a keychain item only.
    static void userLoginInfoWriteToLocal(const LoginResult& login);
    static std::vector<std::string> localAccountNames();
    static std::optional<std::string> localAccountPassword(const std::string& userName);

private:
    const ChannelServices& m_services;
};

} // namespace ostrel::channel
