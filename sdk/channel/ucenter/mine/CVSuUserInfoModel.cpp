/*
 * Maps reply entries to the members of the overview by dotted path, with the text rows going
 * through shownText so that numbers and strings can both be shown.
 */
#include "sdk/channel/ucenter/mine/CVSuUserInfoModel.h"

#include <cstdio>

namespace ostrel::channel {

namespace {

long long wholeNumberOf(const Value& value)
{
    return value.integerValue();
}

} // namespace

std::string shownText(const Value& value)
{
    if (value.type() == Value::Type::Real) {
        char buffer[32];
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3, and 12.0 gives 12.
        // The longest result fits well within the 32 bytes.
        std::snprintf(buffer, sizeof buffer, "%.15g", value.doubleValue());
        return buffer;
    }
    return textOf(value);
}

std::span<const ReplyField<CVSuUserInfoModel>> CVSuUserInfoModel::fields()
{
    using M = CVSuUserInfoModel;
    // Static, so the returned span stays valid after the call. "uinfo.weidu" is read twice, as
    // text to show and as a number to test.
    static const ReplyField<M> kFields[] = {
        {"uinfo.avatar", &M::avatar, &shownText},
        {"uinfo.vippic", &M::vippic, &shownText},
        {"uinfo.paypic", &M::paypic, &shownText},
        {"uinfo.nicename", &M::nicename, &shownText},
        {"uinfo.user_login", &M::user_login, &shownText},
        {"uinfo.mobile", &M::mobile, &shownText},
        {"uinfo.money", &M::money, &shownText},
        {"uinfo.djq", &M::djq, &shownText},
        {"uinfo.starcoin", &M::starcoin, &shownText},
        {"uinfo.ismobile", &M::ismobile},
        {"uinfo.id_card", &M::id_card},
        {"uinfo.weidu", &M::weidu, &shownText},
        {"uinfo.weidu", &M::unread, &wholeNumberOf},
        {"coupon.money", &M::couponMoney, &shownText},
        {"coupon.count", &M::couponCount, &shownText},
    };
    return kFields;
}

} // namespace ostrel::channel
