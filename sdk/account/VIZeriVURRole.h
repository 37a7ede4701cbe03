#pragma once

// One role report: the role goes to the channel-aggregation SDK (always as a
// new role) and, as an unsigned form, to the maker's "/api/mix/memRoleInfo".
// The host hears nothing of either: a refusal or a reply that is not a JSON
// object with code 1 is logged and its "msg", when there is one, shown as a
// toast; a transfer that got no reply is only logged. Main thread.

#include "platform/vendor/RelvoSDKGameRoleInfo.h"
#include "sdk/account/VIZeriVURGameRoleInfo.h"
#include "sdk/account/values/AccountDictionary.h"
#include "sdk/account/values/AccountSettings.h"

#include <optional>
#include <string>

namespace ostrel {

// The host's role as the channel-aggregation SDK takes it, every field carried over.
platform::RelvoSDKGameRoleInfo relvoRoleInfo(const VIZeriVURGameRoleInfo& role);

class VIZeriVURRole {
public:
    // `apiBaseUrl` none: the form cannot be sent and the report fails as a transfer would.
    VIZeriVURRole(std::optional<std::string> apiBaseUrl, AccountSettings settings);

    const std::optional<std::string>& vtUserId1() const { return m_vtUserId1; }
    void setVtUserId1(std::optional<std::string> value) { m_vtUserId1 = std::move(value); }

    void updateWithRoleInfo(const VIZeriVURGameRoleInfo& role);
    void synchronizeRoleParamDict(const AccountDictionary& form);

private:
    std::optional<std::string> m_vtUserId1;
    std::optional<std::string> m_apiBaseUrl;
    AccountSettings m_settings;
};

} // namespace ostrel
