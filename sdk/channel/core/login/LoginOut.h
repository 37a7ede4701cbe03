#pragma once

// What the logout report answers; nothing reads it.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct LoginOut : ReplyModel<LoginOut> {
    static std::span<const ReplyField<LoginOut>> fields();
};

} // namespace ostrel::channel
