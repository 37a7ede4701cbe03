/*
 * Ties the login reply's short keys to members. Here "b" is the account name, so the message comes
 * from "x", unlike the logout reply, where "b" is the message; keys cannot be carried over between
 * models.
 */
#include "sdk/channel/core/login/LoginResult.h"

namespace ostrel::channel {

std::span<const ReplyField<LoginResult>> LoginResult::fields()
{
    static const ReplyField<LoginResult> kFields[] = {
        {"z", &LoginResult::code},        {"b", &LoginResult::userName},   {"c", &LoginResult::urserPwd},
        {"d", &LoginResult::sign},        {"e", &LoginResult::sinceTime},  {"x", &LoginResult::mesage},
        {"sid", &LoginResult::sid},       {"rz", &LoginResult::rz},        {"ic", &LoginResult::isCancel},
        {"isck", &LoginResult::isck},     {"frz", &LoginResult::isMustRZ}, {"nrz", &LoginResult::rzStatus},
        {"lmit", &LoginResult::lmitTime},
    };
    return kFields;
}

} // namespace ostrel::channel
