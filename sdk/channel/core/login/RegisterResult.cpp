/*
 * Ties the registration reply's keys to members; the message is under "d", a key the login reply
 * uses for its sign.
 */
#include "sdk/channel/core/login/RegisterResult.h"

namespace ostrel::channel {

std::span<const ReplyField<RegisterResult>> RegisterResult::fields()
{
    static const ReplyField<RegisterResult> kFields[] = {
        {"z", &RegisterResult::code},
        {"b", &RegisterResult::userName},
        {"c", &RegisterResult::userPwd},
        {"d", &RegisterResult::mesage},
    };
    return kFields;
}

} // namespace ostrel::channel
