/*
 * Maps the order's seven values by dotted keys that reach into the reply's "data" object.
 */
#include "sdk/channel/core/pay/WeiXinInfo.h"

namespace ostrel::channel {

std::span<const ReplyField<WeiXinInfo>> WeiXinInfo::fields()
{
    // Here timestamp is a std::string member while the other six are Value, so the table mixes two
    // member types.
    static const ReplyField<WeiXinInfo> kFields[] = {
        {"data.appid", &WeiXinInfo::appid},         {"data.noncestr", &WeiXinInfo::noncestr},
        {"data.package", &WeiXinInfo::package},     {"data.partnerid", &WeiXinInfo::partnerid},
        {"data.prepayid", &WeiXinInfo::prepayid},   {"data.sign", &WeiXinInfo::sign},
        {"data.timestamp", &WeiXinInfo::timestamp},
    };
    return kFields;
}

} // namespace ostrel::channel
