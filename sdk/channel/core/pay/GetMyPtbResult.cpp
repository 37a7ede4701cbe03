/*
 * Maps three reply keys to members: "b" fills ptb, the others fill the inherited code and mesage.
 */
#include "sdk/channel/core/pay/GetMyPtbResult.h"

namespace ostrel::channel {

std::span<const ReplyField<GetMyPtbResult>> GetMyPtbResult::fields()
{
    static const ReplyField<GetMyPtbResult> kFields[] = {
        {"z", &GetMyPtbResult::code},
        {"b", &GetMyPtbResult::ptb},
        {"c", &GetMyPtbResult::mesage},
    };
    return kFields;
}

} // namespace ostrel::channel
