#pragma once

// The adapter's three notification records: each knows its notification's
// name and builds its dictionary, leaving out keys whose value is missing.
// "error" is written in decimal.

#include "platform/app/NotificationCenter.h"

#include <optional>
#include <string>

namespace ostrel::channel {

// State 1: initialised.
struct RelvochannelInitNotifyInfo {
    int state = 1;
    std::optional<std::string> message;

    static RelvochannelInitNotifyInfo info() { return {1, "init message"}; }
    static RelvochannelInitNotifyInfo successInfo() { return info(); }
    std::string getNotifyName() const { return "kRelvoQCInitDidFinishedNotification"; }
    platform::UserInfo getNotifyDic() const;
};

// State 1: logged in; 2: logged out.
struct RelvoChanneLoginNotifyInfo {
    int state = 1;
    std::optional<std::string> message;
    std::optional<std::string> uid;
    std::optional<std::string> userNick;
    std::optional<std::string> sessionId;

    static RelvoChanneLoginNotifyInfo info() { return {1, std::nullopt, "", "", ""}; }
    static RelvoChanneLoginNotifyInfo zhuxiaoInfo() { return {2, std::nullopt, "", "", ""}; }
    std::string getNotifyName() const;
    platform::UserInfo getNotifyDic() const;
};

// State 1: paid; 2: cancelled; 3: failed; 4: not known (the payment went out and its answer never
// came, so the game checks its own server before it offers the order again).
struct RelvoChannelRechargeNotiInfo {
    int state = 1;
    std::optional<std::string> message;
    std::optional<std::string> relvoSDKOrderID;
    std::optional<std::string> cpOrderID;
    std::optional<std::string> channelSDKOrderID;

    static RelvoChannelRechargeNotiInfo info() { return {1, "recharge message", "", "", ""}; }
    std::string getNotifyName() const { return "kRelvoQCRechargeResultNotification"; }
    platform::UserInfo getNotifyDic() const;
};

} // namespace ostrel::channel
