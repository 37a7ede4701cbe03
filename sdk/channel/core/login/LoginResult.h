#pragma once

// What a password, phone-code or token login answers. urserPwd echoes the password: never log it.

#include "sdk/channel/core/net/CVBaseResponse.h"

namespace ostrel::channel {

struct LoginResult : ReplyModel<LoginResult> {
    Value userName;
    Value urserPwd;
    Value sign;
    Value sinceTime;
    Value sid;
    Value rz;
    Value isCancel;
    Value isck;
    // The value's boolean reading.
    bool isMustRZ = false;
    Value rzStatus;
    Value lmitTime;
    static std::span<const ReplyField<LoginResult>> fields();
};

} // namespace ostrel::channel
