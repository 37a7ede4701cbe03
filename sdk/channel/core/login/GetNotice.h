#pragma once

// The login notice: status, message and the announcement under "data".

#include "sdk/channel/core/net/CVBaseResponse.h"

#include <string>

namespace ostrel::channel {

struct GetNotice : ReplyModel<GetNotice> {
    Value content;
    // "data"."status" by "%@": "(null)" when missing.
    std::string status;
    Value noticeId;
    static std::span<const ReplyField<GetNotice>> fields();
};

} // namespace ostrel::channel
