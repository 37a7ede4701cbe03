#include "sdk/account/VIZeriVURLogonModel.h"

#include "sdk/account/net/ReplyFields.h"

namespace ostrel {

VIZeriVURLogonModel VIZeriVURLogonModel::modelWithReply(const std::optional<JsonReply>& reply)
{
    static constexpr ReplyField<VIZeriVURLogonModel> kFields[] = {
        {"code", &VIZeriVURLogonModel::m_code},
        {"data", &VIZeriVURLogonModel::m_data},
        {"msg", &VIZeriVURLogonModel::m_msg},
        {"token", &VIZeriVURLogonModel::m_token},
        {"thirdData", &VIZeriVURLogonModel::m_thirdData},
    };
    const rapidjson::Value* root = reply && reply->isObject() ? &reply->root() : nullptr;
    VIZeriVURLogonModel model;
    readReplyFields(root, model, kFields);
    // The nested model is no text: missing, it is there with every field ""; null or not an
    // object, it is left out.
    const rapidjson::Value* info = reply ? reply->member("realNameInfo") : nullptr;
    if (!info)
        model.m_realNameInfo = VIZeriVURRealNameModel::modelWithObject(nullptr);
    else if (info->IsObject())
        model.m_realNameInfo = VIZeriVURRealNameModel::modelWithObject(info);
    return model;
}

} // namespace ostrel
