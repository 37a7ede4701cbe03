/*
 * Fills the page's first field with a name from the server and guards the registration with local
 * checks. The request starts while the page is being set up and its reply may come at any later
 * time, so the fields must exist before it is sent.
 */
#include "sdk/channel/core/login/CVRandomLoginView.h"

namespace ostrel::channel {

std::shared_ptr<CVRandomLoginView> CVRandomLoginView::make(std::shared_ptr<const PageServices> services)
{
    return makePage<CVRandomLoginView>(std::move(services));
}

void CVRandomLoginView::awakeFromNib()
{
    CVLoginPage::awakeFromNib();
    addFields(true);
    // The handler gets the base page type; the downcast holds because this button is added only by
    // this class.
    m_eyeBtn = addButton({250, 85, 20, 20}, "", [](CVLoginPage& page, platform::Button& sender) {
        static_cast<CVRandomLoginView&>(page).showOrHidePwd(sender);
    });
    if (!m_services->postCoupon)
        return;
    PageServices::Params params {{"z", valueOf(m_services->appID)}};
    // Weak, so a pending request does not keep a closed page alive. A reply with another "z" than
    // 1, or a failed request, leaves the field as it was.
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postCoupon(
        "login/oneRegister", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVRandomLoginView>(weak.lock());
            if (self && replyInt(reply, "z") == 1)
                self->m_firstF->setText(replyText(reply, "b"));
        },
        [] {});
}

bool CVRandomLoginView::isOK()
{
    // Checks stop at the first failure, so one toast shows at a time.
    if (!protocolBtn()->isSelected()) {
        toast("请确认用户协议");
        return false;
    }
    // Counted in UTF-16 units: three emoji of two units each make 6 and pass.
    if (utf16Length(m_firstF->text()) < 6) {
        toast("用户名不少于6位");
        return false;
    }
    if (utf16Length(m_secondF->text()) < 6) {
        toast("密码不能少于6位");
        return false;
    }
    return true;
}

void CVRandomLoginView::showOrHidePwd(platform::Button& button)
{
    // Flip first: the secure flag is the reverse of the new state.
    button.setSelected(!button.isSelected());
    m_secondF->setSecureTextEntry(!button.isSelected());
}

} // namespace ostrel::channel
