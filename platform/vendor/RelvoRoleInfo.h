#pragma once

// The channel-aggregation SDK's role record as it hands it to a channel
// adapter. All values are texts. Four setters take any object the game passed
// and keep its "%@" form: fightPower and roleCreatTime store "0" for nil or the
// null object, partyName and profession the empty text.

#include "platform/vendor/ChannelObject.h"

#include <optional>
#include <string>

namespace ostrel::platform {

class RelvoRoleInfo {
public:
    std::optional<std::string> serverId;
    std::optional<std::string> serverName;
    std::optional<std::string> gameRoleName;
    std::optional<std::string> gameRoleID;
    std::optional<std::string> gameUserBalance;
    std::optional<std::string> vipLevel;
    std::optional<std::string> gameUserLevel;

    const std::optional<std::string>& partyName() const { return m_partyName; }
    const std::optional<std::string>& roleCreatTime() const { return m_roleCreatTime; }
    const std::optional<std::string>& fightPower() const { return m_fightPower; }
    const std::optional<std::string>& profession() const { return m_profession; }
    void setPartyName(const ChannelObject& object);
    void setRoleCreatTime(const ChannelObject& object);
    void setFightPower(const ChannelObject& object);
    void setProfession(const ChannelObject& object);

private:
    std::optional<std::string> m_partyName;
    std::optional<std::string> m_roleCreatTime;
    std::optional<std::string> m_fightPower;
    std::optional<std::string> m_profession;
};

} // namespace ostrel::platform
