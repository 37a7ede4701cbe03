#pragma once

// What a real-name submission answers.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct rzResult : ReplyModel<rzResult> {
    bool isMustRZ = false;
    Value rzStatus;
    Value lmitTime;
    static std::span<const ReplyField<rzResult>> fields();
};

} // namespace ostrel::channel
