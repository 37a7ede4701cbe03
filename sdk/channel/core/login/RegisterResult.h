#pragma once

// What a registration answers; sign and sinceTime exist and stay nil.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct RegisterResult : ReplyModel<RegisterResult> {
    Value userName;
    Value userPwd;
    Value sign;
    Value sinceTime;
    static std::span<const ReplyField<RegisterResult>> fields();
};

} // namespace ostrel::channel
