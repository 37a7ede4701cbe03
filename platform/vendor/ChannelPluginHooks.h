#pragma once

// The hooks the channel-aggregation SDK calls on the plugins named in the
// bundle file "relvoPlugins.cfg", each only when the plugin offers it.

#include "platform/app/NotificationCenter.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class ChannelPluginHooks {
public:
    virtual ~ChannelPluginHooks() = default;

    // After a channel login was verified: the verification reply's error entries.
    virtual bool respondsToCheckLoginResult() const { return false; }
    virtual void checkLoginResult(const std::vector<UserInfo>&) {}
    // After an order was asked for, before the adapter's buy operation.
    virtual bool respondsToGetOrderResult() const { return false; }
    virtual void relvoGetOrderResult(const std::vector<UserInfo>&) {}
    // A role is reported while new roles are stopped; answers the role's creation time.
    virtual bool respondsToConfirmCreateRole() const { return false; }
    virtual std::optional<std::string> comfirmAbleCreatRoleWithResult(const UserInfo&) { return std::nullopt; }
};

} // namespace ostrel::platform
