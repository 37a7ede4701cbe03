#include "sdk/channel/ucenter/bookings/CVSuOrderModel.h"

#include "sdk/channel/core/state/ModelMapper.h"

namespace ostrel::channel {

CVSuOrderModel CVSuOrderModel::fromReply(const rapidjson::Value& dictionary)
{
    ModelRecord record = mapModel(dictionary, {{"gid", "id"}});
    CVSuOrderModel model;
    model.gid = record["gid"];
    model.pic1 = record["pic1"];
    model.welfare = record["welfare"];
    model.booking = record["booking"];
    model.box_discount = record["box_discount"];
    model.downloadnum = record["downloadnum"];
    model.gamesize = record["gamesize"];
    model.gamename = record["gamename"];
    if (auto fuli = dictionary.FindMember("fuli"); fuli != dictionary.MemberEnd() && fuli->value.IsArray()) {
        for (const auto& entry : fuli->value.GetArray()) {
            if (entry.IsString())
                model.fuli.emplace_back(entry.GetString(), entry.GetStringLength());
        }
    }
    return model;
}

} // namespace ostrel::channel
