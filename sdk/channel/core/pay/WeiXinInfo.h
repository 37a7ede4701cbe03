#pragma once

// A WeChat app order under "data"; nothing builds it.

#include "sdk/channel/core/net/CVBaseResponse.h"

#include <string>

namespace ostrel::channel {

struct WeiXinInfo : ReplyModel<WeiXinInfo> {
    Value appid;
    Value noncestr;
    Value package;
    Value partnerid;
    Value prepayid;
    Value sign;
    // "data"."timestamp" by "%@".
    std::string timestamp;
    static std::span<const ReplyField<WeiXinInfo>> fields();
};

} // namespace ostrel::channel
