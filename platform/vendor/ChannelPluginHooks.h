#pragma once

// The hooks the channel-aggregation SDK calls on the plugins named in the bundle file
// "relvoPlugins.cfg", each only when the plugin offers it. Every hook gets one array:
// element 0 is the SDK's channel configuration, the others depend on the hook (a reply
// dictionary; for the role hook also the role's creation time as text). Main thread.

#include <rapidjson/document.h>

namespace ostrel::platform {

class ChannelPluginHooks {
public:
    virtual ~ChannelPluginHooks() = default;

    // After a channel login was verified with the SDK's service: [config, verification reply].
    virtual bool respondsToCheckLoginResult() const { return false; }
    virtual void checkLoginResult(const rapidjson::Value& /*array*/) { }
    // After an order was asked for, before the adapter's buy operation: [config, order reply].
    virtual bool respondsToGetOrderResult() const { return false; }
    virtual void relvoGetOrderResult(const rapidjson::Value& /*array*/) { }
    // A role is reported while new roles are stopped: [config, {"data": {"created_at": stop
    // time}}, the role's creation time as text].
    virtual bool respondsToConfirmCreateRole() const { return false; }
    virtual void comfirmAbleCreatRoleWithResult(const rapidjson::Value& /*array*/) { }
};

} // namespace ostrel::platform
