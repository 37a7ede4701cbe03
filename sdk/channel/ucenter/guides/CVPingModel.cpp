/*
 * Turns reply dictionaries into comment models through one table of keys, and measures a comment's
 * header height on demand. Text members pass through textOf, while the entries without a converter
 * fill members that hold a Value.
 */
#include "sdk/channel/ucenter/guides/CVPingModel.h"

#include "platform/ui/Screen.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

namespace {

// The badge is a dictionary or nothing.
Value badgeOf(const Value& paypic)
{
    // Anything but a dictionary becomes an empty Value, so readers of the badge need to handle
    // only these two cases.
    return paypic.isDictionary() ? paypic : Value();
}

} // namespace

std::span<const ReplyField<CVPingModel>> CVPingModel::fields()
{
    static const ReplyField<CVPingModel> kFields[] = {
        {"full_name", &CVPingModel::full_name, &textOf},
        {"content", &CVPingModel::content, &textOf},
        {"createtime", &CVPingModel::createtime, &textOf},
        {"plpic", &CVPingModel::plpic, &textOf},
        {"avatar", &CVPingModel::avatar, &textOf},
        {"vippic", &CVPingModel::vippic, &textOf},
        {"number_reply", &CVPingModel::number_reply},
        {"good", &CVPingModel::good},
        {"isgood", &CVPingModel::isgood},
        {"level", &CVPingModel::level},
        {"goldcoin", &CVPingModel::goldcoin},
        {"id", &CVPingModel::Id},
        {"paypic", &CVPingModel::paypic, &badgeOf},
    };
    return kFields;
}

std::shared_ptr<CVPingModel> CVPingModel::fromReply(const Value& dictionary)
{
    if (!dictionary.isDictionary())
        return nullptr;
    return std::make_shared<CVPingModel>(readModel<CVPingModel>(dictionary));
}

std::vector<std::shared_ptr<CVPingModel>> CVPingModel::modelsFromReply(const Value& array)
{
    std::vector<std::shared_ptr<CVPingModel>> models;
    for (CVPingModel& model : readModels<CVPingModel>(array))
        models.push_back(std::make_shared<CVPingModel>(std::move(model)));
    return models;
}

double CVPingModel::headH()
{
    // 0 means not measured yet. The height is kept afterwards, so content has to be filled in
    // before the first read; a later change of the text leaves the height as it was. A text 32
    // high gives 32 + 147.5 = 179.5.
    if (m_headH == 0) {
        ++m_headMeasurements;
        const double width = platform::Screen::main().bounds().width() - 32;
        m_headH = URLEncode::getHeightWithText(content, width, 13) + kHeadFixedHeight;
    }
    return m_headH;
}

} // namespace ostrel::channel
