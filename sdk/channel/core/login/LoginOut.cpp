/*
 * Ties the logout reply's two keys to the inherited code and message; the struct adds none.
 */
#include "sdk/channel/core/login/LoginOut.h"

namespace ostrel::channel {

std::span<const ReplyField<LoginOut>> LoginOut::fields()
{
    static const ReplyField<LoginOut> kFields[] = {
        {"z", &LoginOut::code},
        {"b", &LoginOut::mesage},
    };
    return kFields;
}

} // namespace ostrel::channel
