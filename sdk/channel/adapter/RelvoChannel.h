#pragma once

// The channel adapter the aggregation SDK loads for this channel (by the class
// name "RelvoChannel"): it answers every call of ChannelAdapterInterface by
// calling CorvaneSDK and reports results as the four adapter notifications.
// Main thread only.

#include "platform/vendor/ChannelAdapterInterface.h"
#include "sdk/channel/adapter/RelvoChannelSettings.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

class RelvoChannelHelper;

class RelvoChannel : public platform::ChannelAdapterInterface {
public:
    static RelvoChannel& defaultChannel();
    ~RelvoChannel() override;

    // The login flag and real-name status of this adapter, and its fixed values.
    RelvoChannelHelper& helper() { return *m_helper; }
    RelvoChannelSettings& settings() { return m_settings; }

    void initWithDictionary(const platform::ChannelDictionary& config, platform::Application& application,
                            const platform::ChannelDictionary* launchOptions) override;

    std::string channelName() override { return "Brundel_iOS"; }
    std::string channelVersion() override { return "3.2"; }
    std::string frameworkVersion() override { return "v1"; }
    std::optional<std::string> channelCode() override;
    std::string appId() override { return {}; }
    std::string appKey() override { return {}; }
    std::string appName() override { return {}; }
    int loginCheckLevel() override { return 1; }

    int login() override;
    int logout() override;
    int isLogined(const std::function<void(bool)>& block) override;
    std::string userId() override;
    std::string userNick() override;
    std::string sessionId() override;
    platform::RealNameInfo realNameInfo() override;
    void updateUserId(const platform::ChannelObject& userId) override;
    void updateUserNick(const platform::ChannelObject& userNick) override;
    void updateUserDict(const platform::ChannelDictionary& userDict) override;
    void updatePayDict(const platform::ChannelDictionary& payDict) override;

    int buyOrderId(const std::string& orderId, const platform::RelvoProductInfo& product,
                   const platform::RelvoRoleInfo& role) override;
    void updateRoleInfoWith(const platform::RelvoRoleInfo& role, bool isCreate) override;
    void updateRoleInfoWith(const platform::RelvoRoleInfo& role) override;

    int openURL(const std::string& url, platform::Application& application) override;
    int openURL(const std::string& url, const std::optional<std::string>& sourceApplication,
                platform::Application& application, const std::string& annotation) override;
    int openURL(const std::string& url, platform::Application& application,
                const platform::ChannelDictionary& options) override;
    unsigned
    applicationSupportedInterfaceOrientationsForWindow(platform::Application& application,
                                                       const std::shared_ptr<platform::Window>& window) override;

    // "relvoChannel.cfg" of the main bundle, read anew each time: a property
    // list, else a keyed archive enciphered with single DES; empty when missing
    // or unreadable.
    static std::map<std::string, std::string> findConfigDict();
    // Single DES, ECB, PKCS#7 padding checked; the key is the text's first 8
    // bytes, zero-filled. None when the data is no whole number of blocks or
    // its padding is wrong.
    static std::optional<std::vector<std::uint8_t>> DES128DecryptData(const std::vector<std::uint8_t>& data,
                                                                      const std::string& key);
    // "a=b&c=d" → a: b, c: d; each piece's last "=" part under its first; a piece without "=" maps to itself.
    static std::map<std::string, std::string> praramsDicFromAtEqualStr(const std::string& text);

private:
    RelvoChannel();
    // Forgets the login and tells the cooperater the user is out (state 2).
    void reportLoggedOut();

    std::unique_ptr<RelvoChannelHelper> m_helper;
    RelvoChannelSettings m_settings;
};

} // namespace ostrel::channel
