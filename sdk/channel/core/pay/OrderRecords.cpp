/*
 * Maps a reply's "data" list onto nested records of the same type, one table for the outer reply
 * and another for its items.
 */
#include "sdk/channel/core/pay/OrderRecords.h"

namespace ostrel::channel {

std::span<const ReplyField<OrderRecords>> OrderRecords::fields()
{
    static const ReplyField<OrderRecords> kItemFields[] = {
        {"z", &OrderRecords::orderID},       {"b", &OrderRecords::amount},
        {"paytype", &OrderRecords::Paytype}, {"create_time", &OrderRecords::creatSinceTime},
        {"d", &OrderRecords::creatTime},
    };
    // The item table hangs on the "data" entry, so its short keys apply to the entries, not to the
    // outer reply.
    static const ReplyField<OrderRecords> kFields[] = {
        {"data", &OrderRecords::dataArray, kItemFields},
    };
    return kFields;
}

} // namespace ostrel::channel
