#pragma once

// One message of the message centre.

#include "sdk/channel/core/state/ReplyField.h"

#include <span>
#include <string>

namespace ostrel::channel {

struct CVUserMsgModel {
    std::string msgId;
    // Read when its text reads true; "1" after the server confirmed a read mark.
    std::string status;
    std::string title;
    std::string content;
    std::string addtime;
    std::string url;

    bool isRead() const;
    // `msgId` from "id", every other member from the key of its name; numbers and booleans as
    // their text, anything else empty.
    static std::span<const ReplyField<CVUserMsgModel>> fields();
};

} // namespace ostrel::channel
