/*
 * Builds a gift row in code and fills it from one gift's data, whose "status" decides both what
 * the row shows and what its button does. The list hands over services and doRefrsh along with the
 * data; a tap then either copies the code or sends a claim, and the claim's reply can call
 * doRefrsh to load the list again.
 */
#include "sdk/channel/ucenter/welfare/CVGiftCell.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/loop/Dispatch.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::shared_ptr<CVGiftCell> CVGiftCell::create()
{
    std::shared_ptr<CVGiftCell> cell(new CVGiftCell());
    cell->setFrame({0, 0, 343, 120});
    cell->nameL = std::make_shared<platform::Label>(platform::Rect {16, 14, 230, 22});
    cell->nameL->setFontSize(15);
    cell->showL = std::make_shared<platform::Label>(platform::Rect {16, 44, 230, 36});
    cell->showL->setFontSize(13);
    cell->showL->setNumberOfLines(2);
    cell->timeL = std::make_shared<platform::Label>(platform::Rect {16, 86, 230, 18});
    cell->timeL->setFontSize(12);
    cell->timeL->setTextColor({0.6f, 0.6f, 0.6f, 1});
    cell->btn = std::make_shared<platform::Button>(platform::Rect {263, 45, 64, 30});
    cell->btn->setTitleColor(platform::Color::whiteColor());
    // The cell owns the button and the button owns this handler, so a strong pointer here would
    // keep the cell alive for good.
    std::weak_ptr<platform::View> weak = cell;
    cell->btn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVGiftCell>(weak.lock()))
            self->doBtnClick();
    });
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>> {cell->nameL, cell->showL, cell->timeL, cell->btn})
        cell->addSubview(view);
    return cell;
}

// Both branches set the same labels, title and background, so a reused cell keeps nothing of the
// gift it showed before.
void CVGiftCell::setDic(const Value& dic)
{
    m_dic = dic;
    nameL->setText(textOf(dic["name"]));
    if (dic["status"].boolValue()) {
        btn->setTitle("复制");
        btn->setBackgroundColor({0.827f, 0.827f, 0.827f, 1});
        showL->setText("礼包码：" + dic["code"].description());
        timeL->setText(textOf(dic["card_context"]));
    } else {
        btn->setTitle("领取");
        btn->setBackgroundColor(colorWithHexString("#6137E7"));
        timeL->setText("有效期至：" + dic["end_time"].description());
        showL->setText(textOf(dic["excerpt"]));
    }
}

// Reads m_dic at the time of the tap, so it acts on the gift shown now, not on the one the cell
// was first filled with.
void CVGiftCell::doBtnClick()
{
    if (m_dic["status"].boolValue()) {
        platform::Pasteboard::general().setString(textOf(m_dic["code"]));
        platform::dispatchAfter(platform::dispatchSeconds(kCopyToastDelay),
                                [] { KVDMessage::showMessage(std::string("复制成功")); });
        return;
    }
    // Without services set by the list, a tap on an unclaimed gift does nothing.
    if (!services || !services->postCoupon)
        return;
    PageServices::Params params {
        {"cardid", textOf(m_dic["id"])},
        {"username", valueOf(services->userName)},
        {"xiaohao_id", valueOf(services->xiaohaoId)},
    };
    // The row may be reused or gone by the time the reply comes: the reload it asks for is
    // the one it had when the claim was sent.
    std::function<void()> refresh = doRefrsh;
    services->postCoupon(
        kClaimPath, params,
        [refresh](const Value& reply) {
            KVDMessage::showMessage(replyText(reply, "b"));
            if (replyInt(reply, "a") != 0 && refresh)
                refresh();
        },
        [] { KVDMessage::showMessage(std::string("服务器错误")); });
}

} // namespace ostrel::channel
