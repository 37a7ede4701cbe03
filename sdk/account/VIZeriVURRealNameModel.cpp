#include "sdk/account/VIZeriVURRealNameModel.h"

#include "sdk/account/net/JsonReply.h"

namespace ostrel {

std::optional<std::string> VIZeriVURRealNameModel::valueFor(const rapidjson::Value* object, const char* key)
{
    if (!object || !object->IsObject())
        return std::string();
    auto it = object->FindMember(key);
    if (it == object->MemberEnd())
        return std::string();
    return JsonReply::textOf(it->value);
}

VIZeriVURRealNameModel VIZeriVURRealNameModel::modelWithObject(const rapidjson::Value* object)
{
    VIZeriVURRealNameModel model;
    model.m_isAdult = valueFor(object, "isAdult");
    model.m_thirdUserId = valueFor(object, "thirdUserId");
    model.m_age = valueFor(object, "age");
    return model;
}

} // namespace ostrel
