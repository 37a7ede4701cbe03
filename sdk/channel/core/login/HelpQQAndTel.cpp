/*
 * Ties five keys nested under "data" to the contact members; even the message, an inherited
 * member, is read from there as "data.d".
 */
#include "sdk/channel/core/login/HelpQQAndTel.h"

namespace ostrel::channel {

std::span<const ReplyField<HelpQQAndTel>> HelpQQAndTel::fields()
{
    static const ReplyField<HelpQQAndTel> kFields[] = {
        {"data.b", &HelpQQAndTel::QQ},      {"data.z", &HelpQQAndTel::TEL},       {"data.d", &HelpQQAndTel::mesage},
        {"data.c", &HelpQQAndTel::ttbRate}, {"data.e", &HelpQQAndTel::libaoShow},
    };
    return kFields;
}

} // namespace ostrel::channel
