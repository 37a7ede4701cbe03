#pragma once

// The adapter's state that the aggregation SDK reads back: the handed-in
// configuration, the last order, and the logged-in user's values, which
// change before any observer of the login or logout notification runs.

#include "platform/vendor/ChannelAdapterInterface.h"
#include "sdk/channel/adapter/RelvoChannelNotifyInfo.h"

#include <optional>
#include <string>

namespace ostrel::channel {

class RelvoChannelCooperater {
public:
    static RelvoChannelCooperater& defaultCooperater();

    platform::ChannelDictionary channelCfgDic;
    std::optional<std::string> orderId;
    std::optional<platform::RelvoProductInfo> productInfo;
    std::optional<platform::RelvoRoleInfo> roleInfo;
    bool isLogin = false;
    std::string userId;
    std::string userNick;
    std::string sessionId;
    platform::ChannelDictionary userDict;
    platform::ChannelDictionary payDict;

    // States 1 and 2 only: the values are copied, then the record's notification is posted.
    void loginStateChange(const RelvoChanneLoginNotifyInfo& record);
    // Copies the values without posting.
    void updateLoginInfo(const RelvoChanneLoginNotifyInfo& record);

    // Orientation helpers over the configuration's four "0"/"1" keys and the system's mask bits.
    static unsigned intValueToInterfaceOrientationMask(const platform::ChannelDictionary& config);
    static int interfaceOrientationMaskToInterfaceOrientation(unsigned mask);
    static int countOfUIinterfaceOrientationMask(unsigned mask);

private:
    RelvoChannelCooperater() = default;
};

} // namespace ostrel::channel
