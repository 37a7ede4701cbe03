#pragma once

// The channel SDK's one shared store: the application's configuration for the
// channel operator ("CV.plist" and the bundle's channel folder), device
// values, the login state that survives restarts (standard user defaults
// under "CV_" keys) and in-memory values of the current session.
//
// The login secrets (passWord, loginToken, sid) live only in the keychain
// stand-in, never in the defaults file; copies an older build left under
// "CV_pwd", "CV_loginToken" and "CV_sid" move there when the store is made.
// Nothing here logs a value. Main thread, except sharedInstance and
// distroyInstance, which are serialised.

#include "sdk/channel/core/state/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ostrel::platform {
class UserDefaults;
}

namespace ostrel::channel {

class ShareVale {
public:
    using Text = std::optional<std::string>;

    // The entry's store, which the screens and requests get through its services (they hold it
    // while the services run, so a store is dropped only while none run).
    static ShareVale& sharedInstance();
    // The next sharedInstance makes a new store; persistent values survive.
    static void distroyInstance();

    ~ShareVale();
    ShareVale(const ShareVale&) = delete;
    ShareVale& operator=(const ShareVale&) = delete;

    // "CV.plist" of the main bundle as a dictionary of texts; none when missing.
    static std::optional<std::map<std::string, std::string>> getCVPlist();

    // Configuration and device values: computed on first read, then cached;
    // a value that comes out none is computed again on the next read.
    Text appID();
    Text gameID();
    Text appKey();
    Text chanelid();
    Text phoneType();
    Text version();
    Text idfaStr();
    // Setters replace only the cached value.
    void setAppID(Text value) { m_appID = std::move(value); }
    void setGameID(Text value) { m_gameID = std::move(value); }
    void setAppKey(Text value) { m_appKey = std::move(value); }
    void setChanelid(Text value) { m_chanelid = std::move(value); }
    void setPhoneType(Text value) { m_phoneType = std::move(value); }
    void setVersion(Text value) { m_version = std::move(value); }
    void setIdfaStr(Text value) { m_idfaStr = std::move(value); }

    // Persistent values, read on every access and written through at once.
    // Setting none removes the key.
    std::uint64_t loginStyle() const;
    void setLoginStyle(std::uint64_t style);
    Text userName() const;
    void setUserName(Text value);
    Text passWord() const;
    void setPassWord(Text value);
    Text sid() const;
    void setSid(Text value);
    Text isRz() const;
    void setIsRz(Text value);
    Text subUserName() const;
    void setSubUserName(Text value);
    Text loginToken() const;
    void setLoginToken(Text value);
    bool isNotAutoLogin() const;
    void setIsNotAutoLogin(bool value);
    Text noticeId() const;
    void setNoticeId(Text value);
    Text ptbValue() const;
    void setPtbValue(Text value);
    std::int64_t suHomeCount() const;
    void setSuHomeCount(std::int64_t value);
    std::int64_t suGiftCount() const;
    void setSuGiftCount(std::int64_t value);
    std::int64_t suCouponCount() const;
    void setSuCouponCount(std::int64_t value);

    // In-memory values of this process.
    bool isHideSuspend = false;
    Text iosWapBoxUrl;
    Value xiaohao_id;
    Text xiaohao_nickName;
    Text userID;
    Text productName;
    Text productDesc;
    // A quick-login hand-over from the box app: (user name, password), kept
    // only in memory as an offer until a login page takes it up.
    std::optional<std::pair<std::string, std::string>> quickLoginOffer;

private:
    ShareVale();
    Text readText(const char* key) const;
    void writeText(const char* key, const Text& value);
    void moveSecretsToKeychain();

    std::unique_ptr<platform::UserDefaults> m_defaults;
    Text m_appID;
    Text m_gameID;
    Text m_appKey;
    Text m_chanelid;
    Text m_phoneType;
    Text m_version;
    Text m_idfaStr;
};

} // namespace ostrel::channel
