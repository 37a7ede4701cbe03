#pragma once

// What the host hands the account SDK at start-up: the game's app id and app
// key at the maker's platform. The key is a secret and is never logged.

#include <optional>
#include <string>

namespace ostrel {

class VIZeriVURInitConfigure {
public:
    const std::optional<std::string>& appId() const { return m_appId; }
    void setAppId(std::optional<std::string> appId) { m_appId = std::move(appId); }
    const std::optional<std::string>& appKey() const { return m_appKey; }
    void setAppKey(std::optional<std::string> appKey) { m_appKey = std::move(appKey); }

private:
    std::optional<std::string> m_appId;
    std::optional<std::string> m_appKey;
};

} // namespace ostrel
