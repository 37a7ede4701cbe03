#include "sdk/channel/ucenter/guides/CVPingModel.h"

#include "platform/ui/Screen.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/ucenter/ReplyValue.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::shared_ptr<CVPingModel> CVPingModel::fromReply(const rapidjson::Value& dictionary)
{
    if (!dictionary.IsObject())
        return nullptr;
    const Value reply = valueFromReply(dictionary);
    auto model = std::make_shared<CVPingModel>();
    model->full_name = textOf(reply["full_name"]);
    model->content = textOf(reply["content"]);
    model->createtime = textOf(reply["createtime"]);
    model->plpic = textOf(reply["plpic"]);
    model->avatar = textOf(reply["avatar"]);
    model->vippic = textOf(reply["vippic"]);
    model->number_reply = reply["number_reply"];
    model->good = reply["good"];
    model->isgood = reply["isgood"];
    model->level = reply["level"];
    model->goldcoin = reply["goldcoin"];
    model->Id = reply["id"];
    if (reply["paypic"].isDictionary())
        model->paypic = reply["paypic"];
    return model;
}

std::vector<std::shared_ptr<CVPingModel>> CVPingModel::modelsFromReply(const rapidjson::Value& array)
{
    std::vector<std::shared_ptr<CVPingModel>> models;
    if (!array.IsArray())
        return models;
    for (const rapidjson::Value& element : array.GetArray()) {
        if (auto model = fromReply(element))
            models.push_back(std::move(model));
    }
    return models;
}

double CVPingModel::headH()
{
    if (m_headH == 0) {
        ++m_headMeasurements;
        const double width = platform::Screen::main().bounds().width() - 32;
        m_headH = URLEncode::getHeightWithText(content, width, 13) + kHeadFixedHeight;
    }
    return m_headH;
}

} // namespace ostrel::channel
