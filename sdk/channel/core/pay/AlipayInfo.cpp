/*
 * Binds the reply key "c" to signStr, the one field this model reads.
 */
#include "sdk/channel/core/pay/AlipayInfo.h"

namespace ostrel::channel {

std::span<const ReplyField<AlipayInfo>> AlipayInfo::fields()
{
    static const ReplyField<AlipayInfo> kFields[] = {
        {"c", &AlipayInfo::signStr},
    };
    return kFields;
}

} // namespace ostrel::channel
