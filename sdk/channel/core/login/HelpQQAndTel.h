#pragma once

// The service contacts under "data"; nothing asks for them.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct HelpQQAndTel : ReplyModel<HelpQQAndTel> {
    Value QQ;
    Value TEL;
    Value ttbRate;
    Value libaoShow;
    static std::span<const ReplyField<HelpQQAndTel>> fields();
};

} // namespace ostrel::channel
