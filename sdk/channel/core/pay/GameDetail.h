#pragma once

// The game's details under "data"; nothing asks for them.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct GameDetail : ReplyModel<GameDetail> {
    Value iconURL;
    Value desc;
    Value downLoadURL;
    Value gameName;
    static std::span<const ReplyField<GameDetail>> fields();
};

} // namespace ostrel::channel
