/*
 * Maps the keys of a game in the server's reply to the members of the model. Plain members go
 * through `textOf`, while `fuli` has its own converter, `texts`, because it is a list.
 */
#include "sdk/channel/ucenter/bookings/CVSuOrderModel.h"

namespace ostrel::channel {

namespace {

// A value that is not an array gives an empty list, so a game without tags still reads as a model.
std::vector<std::string> texts(const Value& value)
{
    std::vector<std::string> entries;
    if (const Value::Array* array = value.asArray()) {
        for (const Value& entry : *array) {
            if (auto text = entry.string())
                entries.push_back(std::move(*text));
        }
    }
    return entries;
}

} // namespace

std::span<const ReplyField<CVSuOrderModel>> CVSuOrderModel::fields()
{
    // The table is static, so the returned span stays valid after the call.
    static const ReplyField<CVSuOrderModel> kFields[] = {
        {"id", &CVSuOrderModel::gid, &textOf},
        {"pic1", &CVSuOrderModel::pic1, &textOf},
        {"welfare", &CVSuOrderModel::welfare, &textOf},
        {"booking", &CVSuOrderModel::booking, &textOf},
        {"box_discount", &CVSuOrderModel::box_discount, &textOf},
        {"downloadnum", &CVSuOrderModel::downloadnum, &textOf},
        {"gamesize", &CVSuOrderModel::gamesize, &textOf},
        {"gamename", &CVSuOrderModel::gamename, &textOf},
        {"fuli", &CVSuOrderModel::fuli, &texts},
    };
    return kFields;
}

} // namespace ostrel::channel
