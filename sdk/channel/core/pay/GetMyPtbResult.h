#pragma once

// The platform-coin balance; nothing asks for it.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct GetMyPtbResult : ReplyModel<GetMyPtbResult> {
    Value ptb;
    static std::span<const ReplyField<GetMyPtbResult>> fields();
};

} // namespace ostrel::channel
