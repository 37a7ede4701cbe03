/*
 * Builds the real-name model from a JSON object through a table pairing member names with fields.
 */
#include "sdk/account/VIZeriVURRealNameModel.h"

#include "sdk/account/net/ReplyFields.h"

namespace ostrel {

VIZeriVURRealNameModel VIZeriVURRealNameModel::modelWithObject(const rapidjson::Value* object)
{
    static constexpr ReplyField<VIZeriVURRealNameModel> kFields[] = {
        {"isAdult", &VIZeriVURRealNameModel::m_isAdult},
        {"thirdUserId", &VIZeriVURRealNameModel::m_thirdUserId},
        {"age", &VIZeriVURRealNameModel::m_age},
    };
    VIZeriVURRealNameModel model;
    // A null object is passed on as it is and yields "" in every field.
    readReplyFields(object, model, kFields);
    return model;
}

} // namespace ostrel
