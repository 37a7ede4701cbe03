/*
 * Ties the notice's reply keys to its members; dotted keys reach into the nested "data" object,
 * while code and message sit at the top.
 */
#include "sdk/channel/core/login/GetNotice.h"

namespace ostrel::channel {

std::span<const ReplyField<GetNotice>> GetNotice::fields()
{
    static const ReplyField<GetNotice> kFields[] = {
        {"code", &GetNotice::code},          {"msg", &GetNotice::mesage},       {"data.content", &GetNotice::content},
        {"data.status", &GetNotice::status}, {"data.id", &GetNotice::noticeId},
    };
    return kFields;
}

} // namespace ostrel::channel
