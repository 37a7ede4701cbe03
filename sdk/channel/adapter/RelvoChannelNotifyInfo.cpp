/*
 * Builds the names and text dictionaries that observers receive from the records, with the state
 * choosing the "error" and "msg" texts or the name where they vary.
 */
#include "sdk/channel/adapter/RelvoChannelNotifyInfo.h"

namespace ostrel::channel {

namespace {

void putIfSet(platform::UserInfo& dictionary, const char* key, const std::optional<std::string>& value)
{
    if (value)
        dictionary[key] = *value;
}

} // namespace

platform::UserInfo RelvochannelInitNotifyInfo::getNotifyDic() const
{
    return {{"error", state == 1 ? "0" : "-1"}, {"msg", state == 1 ? "channel init success" : "channel init fail"}};
}

std::string RelvoChanneLoginNotifyInfo::getNotifyName() const
{
    // States other than 1 all take the logout name; loginStateChange lets only 1 and 2 through.
    return state == 1 ? "kRelvoQCLoginNotification" : "kRelvoQCLogoutNotification";
}

platform::UserInfo RelvoChanneLoginNotifyInfo::getNotifyDic() const
{
    if (state != 1)
        return {{"error", "0"}, {"msg", "logout"}};
    platform::UserInfo dictionary {{"error", "0"}, {"msg", "login success"}};
    // Empty texts count as missing here, unlike in the recharge record, where info()'s empty ids
    // stay in the dictionary.
    if (uid && !uid->empty())
        dictionary["userId"] = *uid;
    if (sessionId && !sessionId->empty())
        dictionary["sessionId"] = *sessionId;
    return dictionary;
}

platform::UserInfo RelvoChannelRechargeNotiInfo::getNotifyDic() const
{
    platform::UserInfo dictionary;
    putIfSet(dictionary, "msg", message);
    putIfSet(dictionary, "orderId", relvoSDKOrderID);
    putIfSet(dictionary, "cpOrderId", cpOrderID);
    putIfSet(dictionary, "sdkOrderId", channelSDKOrderID);
    // "-31" covers state 3 and any state not listed.
    dictionary["error"] = state == 1 ? "0" : state == 2 ? "-32" : state == 4 ? "-33" : "-31";
    return dictionary;
}

} // namespace ostrel::channel
