/*
 * Ties the real-name reply's keys to members; "frz", "nrz" and "lmit" fill the same members as in
 * the login reply.
 */
#include "sdk/channel/core/login/rzResult.h"

namespace ostrel::channel {

std::span<const ReplyField<rzResult>> rzResult::fields()
{
    static const ReplyField<rzResult> kFields[] = {
        {"z", &rzResult::code},       {"b", &rzResult::mesage},      {"frz", &rzResult::isMustRZ},
        {"nrz", &rzResult::rzStatus}, {"lmit", &rzResult::lmitTime},
    };
    return kFields;
}

} // namespace ostrel::channel
