/*
 * Maps the keys of a message in the server's reply to members and derives the read state from
 * `status` on each call, so changing `status` is enough to mark a message read.
 */
#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

namespace ostrel::channel {

bool CVUserMsgModel::isRead() const
{
    return boolValueOf(status);
}

std::span<const ReplyField<CVUserMsgModel>> CVUserMsgModel::fields()
{
    static const ReplyField<CVUserMsgModel> kFields[] = {
        {"id", &CVUserMsgModel::msgId, &textOf},        {"status", &CVUserMsgModel::status, &textOf},
        {"title", &CVUserMsgModel::title, &textOf},     {"content", &CVUserMsgModel::content, &textOf},
        {"addtime", &CVUserMsgModel::addtime, &textOf}, {"url", &CVUserMsgModel::url, &textOf},
    };
    return kFields;
}

} // namespace ostrel::channel
