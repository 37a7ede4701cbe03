#pragma once

// The channel-aggregation SDK's role record, filled for role reports and payments.

#include <optional>
#include <string>

namespace ostrel::platform {

struct RelvoSDKGameRoleInfo {
    std::optional<std::string> serverId;
    std::optional<std::string> serverName;
    std::optional<std::string> gameRoleName;
    std::optional<std::string> gameRoleID;
    std::optional<std::string> gameUserBalance;
    std::optional<std::string> vipLevel;
    std::optional<std::string> gameUserLevel;
    std::optional<std::string> partyName;
    std::optional<std::string> creatTime;
    std::optional<std::string> fightPower;
    std::optional<std::string> profession;
};

} // namespace ostrel::platform
