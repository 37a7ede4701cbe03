#include "sdk/account/VIZeriVURLogonModel.h"

namespace ostrel {

VIZeriVURLogonModel VIZeriVURLogonModel::modelWithReply(const std::optional<JsonReply>& reply)
{
    const rapidjson::Value* root = reply && reply->isObject() ? &reply->root() : nullptr;
    VIZeriVURLogonModel model;
    model.m_code = VIZeriVURRealNameModel::valueFor(root, "code");
    model.m_data = VIZeriVURRealNameModel::valueFor(root, "data");
    model.m_msg = VIZeriVURRealNameModel::valueFor(root, "msg");
    model.m_token = VIZeriVURRealNameModel::valueFor(root, "token");
    model.m_thirdData = VIZeriVURRealNameModel::valueFor(root, "thirdData");
    const rapidjson::Value* info = reply ? reply->member("realNameInfo") : nullptr;
    if (!info)
        model.m_realNameInfo = VIZeriVURRealNameModel::modelWithObject(nullptr);
    else if (info->IsObject())
        model.m_realNameInfo = VIZeriVURRealNameModel::modelWithObject(info);
    return model;
}

} // namespace ostrel
