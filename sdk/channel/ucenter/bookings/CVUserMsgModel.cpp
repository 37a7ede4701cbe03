#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

#include "sdk/channel/core/login/ModelMapper.h"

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

std::vector<CVUserMsgModel> CVUserMsgModel::fromReplies(const rapidjson::Value* array)
{
    std::vector<CVUserMsgModel> models;
    if (!array || !array->IsArray())
        return models;
    for (const auto& entry : array->GetArray()) {
        if (entry.IsObject())
            models.push_back(fromReply(entry));
    }
    return models;
}

} // namespace ostrel::channel
