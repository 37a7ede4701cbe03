#pragma once

// The hooks the channel-aggregation SDK calls on the plugins named in the bundle file
// "relvoPlugins.cfg", each only when the plugin offers it. Every hook gets one array, written
// as JSON text so that a plugin reads it with its own values: element 0 is the SDK's channel
// configuration, the others depend on the hook (a reply dictionary; for the role hook also
// the role's creation time as text). Main thread.

#include <string_view>

namespace ostrel::platform {

class ChannelPluginHooks {
public:
    virtual ~ChannelPluginHooks() = default;

    // After a channel login was verified with the SDK's service: [config, verification reply].
    virtual bool respondsToCheckLoginResult() const { return false; }
    virtual void checkLoginResult(std::string_view /*arrayJson*/) { }
    // After an order was asked for, before the adapter's buy operation: [config, order reply].
    virtual bool respondsToGetOrderResult() const { return false; }
    virtual void relvoGetOrderResult(std::string_view /*arrayJson*/) { }
    // A role is reported while new roles are stopped: [config, {"data": {"created_at": stop
    // time}}, the role's creation time as text].
    virtual bool respondsToConfirmCreateRole() const { return false; }
    virtual void comfirmAbleCreatRoleWithResult(std::string_view /*arrayJson*/) { }
};

} // namespace ostrel::platform
