#pragma once

// Plays the channel-aggregation SDK towards its plugins: the application registers each
// plugin class under its name with its sharedInstance; the driver reads the bundle's plugin
// list "relvoPlugins.cfg" (a property-list array of dictionaries naming a class under
// "managerName", or under "manager" inside "eventManager"), obtains each listed plugin that
// is registered, and calls a hook only on the plugins that offer it. Main thread only.

#include "platform/vendor/ChannelPluginHooks.h"

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel::platform {

class ChannelPluginRegistry {
public:
    using SharedInstance = std::function<ChannelPluginHooks&()>;
    // A later registration under the same name replaces the earlier one.
    static void registerClass(const std::string& name, SharedInstance sharedInstance);
    static void unregisterClass(const std::string& name);
    // Null when no class of that name was registered.
    static ChannelPluginHooks* pluginNamed(const std::string& name);
};

class ChannelPluginDriver {
public:
    // Reads the plugin list of the main bundle; a missing or unreadable list names none.
    ChannelPluginDriver();

    // The class names the list gives, in order (registered or not).
    const std::vector<std::string>& pluginNames() const { return m_names; }
    // The names of a plugin list's bytes; entries without a name are skipped.
    static std::vector<std::string> pluginNamesFromList(const std::vector<std::uint8_t>& bytes);

    // The hook calls, with the arrays the SDK builds. A missing reply is an empty dictionary.
    void checkLoginResult(const rapidjson::Value& config, const rapidjson::Value* reply);
    void getOrderResult(const rapidjson::Value& config, const rapidjson::Value* reply);
    void confirmCreateRole(const rapidjson::Value& config, const rapidjson::Value& stopData,
                           const std::string& roleCreateTime);

private:
    void each(const std::function<void(ChannelPluginHooks&)>& call) const;
    std::vector<std::string> m_names;
};

} // namespace ostrel::platform
