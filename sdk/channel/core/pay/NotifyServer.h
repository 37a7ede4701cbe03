#pragma once

// A WeChat H5 order: the pay page address. The pay API fills it by hand; the table is for a whole reply.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct NotifyServer : ReplyModel<NotifyServer> {
    Value messge;
    Value url;
    static std::span<const ReplyField<NotifyServer>> fields();
};

} // namespace ostrel::channel
