/*
 * Keeps the adapter's session values in one process-wide object and converts orientation settings.
 * Logins and logouts come in as records whose state decides isLogin, while the order and
 * configuration fields are written directly by the adapter. The orientation helpers are static and
 * touch none of this state.
 */
#include "sdk/channel/adapter/RelvoChannelCooperater.h"

namespace ostrel::channel {

RelvoChannelCooperater& RelvoChannelCooperater::defaultCooperater()
{
    static RelvoChannelCooperater cooperater;
    return cooperater;
}

void RelvoChannelCooperater::loginStateChange(const RelvoChanneLoginNotifyInfo& record)
{
    if (record.state != 1 && record.state != 2)
        return;
    // A logout takes the same path; its empty texts clear the previous user's values.
    isLogin = record.state == 1;
    userNick = record.userNick.value_or("");
    userId = record.uid.value_or("");
    sessionId = record.sessionId.value_or("");
    platform::NotificationCenter::defaultCenter().post(record.getNotifyName(), nullptr, record.getNotifyDic());
}

void RelvoChannelCooperater::updateLoginInfo(const RelvoChanneLoginNotifyInfo& record)
{
    userId = record.uid.value_or("");
    userNick = record.userNick.value_or("");
    sessionId = record.sessionId.value_or("");
    isLogin = record.state == 1;
}

// Adds up the bits of the keys set to "1": "orientationPotrait" and "orientationHomeLeft" give 2 +
// 16 = 18.
unsigned RelvoChannelCooperater::intValueToInterfaceOrientationMask(const platform::ChannelDictionary& config)
{
    auto valueOf = [&](const char* key) {
        auto it = config.find(key);
        return it == config.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
    };
    struct Bit {
        const char* key;
        unsigned mask;
    };
    static const Bit bits[] = {{"orientationPotrait", 2},
                               {"orientationPotraitDown", 4},
                               {"orientationHomeLeft", 16},
                               {"orientationHomeRight", 8}};
    bool allZero = true;
    unsigned mask = 0;
    for (const Bit& bit : bits) {
        auto value = valueOf(bit.key);
        allZero = allZero && value == "0";
        if (value == "1")
            mask += bit.mask;
    }
    // All four keys at "0" mean no restriction: 30 is 2 + 4 + 8 + 16. A missing key doesn't count
    // as "0".
    return allZero ? 30 : mask;
}

// The bits 8 and 16 win over the others, so 30 gives 3, while 6 gives 1.
int RelvoChannelCooperater::interfaceOrientationMaskToInterfaceOrientation(unsigned mask)
{
    if (mask & (8 | 16))
        return 3;
    if (mask & 2)
        return 1;
    if (mask & 4)
        return 2;
    return 3;
}

int RelvoChannelCooperater::countOfUIinterfaceOrientationMask(unsigned mask)
{
    int count = 0;
    for (unsigned bit : {2u, 4u, 8u, 16u})
        count += (mask & bit) ? 1 : 0;
    return count;
}

} // namespace ostrel::channel
