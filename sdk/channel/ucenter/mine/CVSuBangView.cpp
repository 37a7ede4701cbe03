/*
 * Runs the phone binding panel. awakeFromNib() lays out the fields and buttons, isOK() checks the
 * input, and doCommit() posts it and handles the answer. A reply whose "a" is not 1 shows its
 * message and leaves the panel open for another try.
 */
#include "sdk/channel/ucenter/mine/CVSuBangView.h"

#include "platform/foundation/Utf16.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

std::string CVSuBangView::maskedNumber(const std::string& number)
{
    // The positions count UTF-16 units while substr() counts bytes, so they are converted first.
    // "12345678901" becomes "123****8901".
    return number.substr(0, platform::utf8OffsetOfUnit(number, 3)) + "****"
        + number.substr(platform::utf8OffsetOfUnit(number, 7));
}

void CVSuBangView::awakeFromNib()
{
    m_numF = addField(60, false);
    m_codeF = addField(140, false);
    addCodeButton(
        [](CVSuPanel& panel) {
            // The number is read when the button is tapped, not when it is made. The account name
            // stays empty.
            return std::make_pair(static_cast<CVSuBangView&>(panel).m_numF->text(), std::string());
        },
        "4");
    addCommitButton();
    addCloseButton();
}

bool CVSuBangView::isOK()
{
    // The first failed check shows its toast and skips the rest.
    if (utf16Length(m_numF->text()) != 11) {
        toast("请输入正确的手机号");
        return false;
    }
    if (m_codeF->text().empty()) {
        toast("请输入验证码");
        return false;
    }
    return true;
}

void CVSuBangView::doCommit()
{
    if (!isOK() || !m_services->postCoupon)
        return;
    endEditing();
    // Copied for the callback, so the masked number is the one that was sent even if the field is
    // edited meanwhile.
    const std::string number = m_numF->text();
    PageServices::Params params {{"username", valueOf(m_services->userName)},
                                 {"tel", number},
                                 {"newcode", m_codeF->text()},
                                 {"cpsId", valueOf(m_services->chanelid)},
                                 {"appid", valueOf(m_services->appID)}};
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/bdtel", params,
        [weak, number](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuBangView>(weak.lock());
            if (!self)
                return;
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            if (self->backBlock)
                self->backBlock(maskedNumber(number));
            self->doClose();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuBangView>(weak.lock()))
                self->toast("服务器错误");
        });
}

} // namespace ostrel::channel
