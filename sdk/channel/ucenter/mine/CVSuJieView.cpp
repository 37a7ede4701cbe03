/*
 * Runs the phone unbinding panel, which asks only for a code. awakeFromNib() builds the field and
 * the buttons, and doCommit() posts the code with the logged-in account's name. A success calls
 * backBlock, if one is set, and then closes the panel; another reply shows its message and leaves
 * the panel open.
 */
#include "sdk/channel/ucenter/mine/CVSuJieView.h"

#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

void CVSuJieView::awakeFromNib()
{
    m_codeF = addField(140, false);
    m_returnChain.clear(); // return only resigns
    addCodeButton(
        [](CVSuPanel& panel) {
            auto& self = static_cast<CVSuJieView&>(panel);
            // The reverse of the binding panel: the number is empty and the account name is filled
            // in.
            return std::make_pair(std::string(), valueOf(self.m_services->userName));
        },
        "7");
    addCommitButton();
    addCloseButton();
}

void CVSuJieView::doCommit()
{
    // An empty code stops here, before the keyboard is closed or a request is made.
    if (m_codeF->text().empty()) {
        toast("请输入验证码");
        return;
    }
    if (!m_services->postCoupon)
        return;
    endEditing();
    PageServices::Params params {{"code", m_codeF->text()},
                                 {"username", valueOf(m_services->userName)},
                                 {"cpsId", valueOf(m_services->chanelid)},
                                 {"appid", valueOf(m_services->appID)}};
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/jiebang", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuJieView>(weak.lock());
            if (!self)
                return;
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            if (self->backBlock)
                self->backBlock();
            self->doClose();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuJieView>(weak.lock()))
                self->toast("服务器错误");
        });
}

} // namespace ostrel::channel
