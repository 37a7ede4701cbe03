#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

#include "sdk/channel/core/state/ModelMapper.h"

namespace ostrel::channel {

bool CVUserMsgModel::isRead() const
{
    return textBoolValue(status);
}

CVUserMsgModel CVUserMsgModel::fromReply(const rapidjson::Value& dictionary)
{
    ModelRecord record = mapModel(dictionary, {{"msgId", "id"}});
    CVUserMsgModel model;
    model.msgId = record["msgId"];
    model.status = record["status"];
    model.title = record["title"];
    model.content = record["content"];
    model.addtime = record["addtime"];
    model.url = record["url"];
    return model;
}

} // namespace ostrel::channel
