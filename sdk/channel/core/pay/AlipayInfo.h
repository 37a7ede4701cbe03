#pragma once

// An app-pay order: only the signed order text is read.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct AlipayInfo : ReplyModel<AlipayInfo> {
    Value signStr;
    static std::span<const ReplyField<AlipayInfo>> fields();
};

} // namespace ostrel::channel
