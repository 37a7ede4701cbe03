/*
 * Runs the password reset panel, from the code request to the delayed close. doCommit() posts only
 * after isOK() has passed the number, the password and the code, in that order. The callbacks hold
 * the panel weakly until a success schedules its close.
 */
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"

#include "platform/loop/Dispatch.h"

namespace ostrel::channel {

void CVSuForgetView::awakeFromNib()
{
    // The order of these calls is also the order of the return key: number, password, code.
    m_numF = addField(40, false);
    m_pwdF = addField(90, true);
    m_codeF = addField(140, false);
    // The untitled button lies over the right end of the password field, which spans 20 to 280
    // across and 90 to 130 down.
    addButton({250, 100, 20, 20}, "", [](CVSuPanel& panel, platform::Button& sender) {
        static_cast<CVSuForgetView&>(panel).showPwdOrHide(sender);
    });
    addCodeButton(
        [](CVSuPanel& panel) {
            return std::make_pair(static_cast<CVSuForgetView&>(panel).m_numF->text(), std::string());
        },
        "5");
    addCommitButton();
    addCloseButton();
}

bool CVSuForgetView::isOK()
{
    if (utf16Length(m_numF->text()) != 11) {
        toast("请输入正确的手机号");
        return false;
    }
    if (utf16Length(m_pwdF->text()) < 6) {
        toast("密码不少于6位");
        return false;
    }
    if (m_codeF->text().empty()) {
        toast("请输入验证码");
        return false;
    }
    return true;
}

void CVSuForgetView::doCommit()
{
    if (!isOK() || !m_services->postCoupon)
        return;
    PageServices::Params params {{"phone", m_numF->text()}, {"yzm", m_codeF->text()}, {"password", m_pwdF->text()}};
    std::weak_ptr<View> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/forgetpassword", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuForgetView>(weak.lock());
            if (!self)
                return;
            self->toast(replyText(reply, "b"));
            if (replyInt(reply, "a") == 1) {
                // The panel stays alive until it closes.
                platform::dispatchAfter(platform::dispatchSeconds(kCloseDelay), [self] { self->doClose(); });
            }
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuForgetView>(weak.lock()))
                self->toast("服务器错误");
        });
}

void CVSuForgetView::doClose()
{
    emptyFields();
    // Shown alone, the panel sits directly in another page's view, so its superview may be removed
    // only when it is a cover.
    takeDown(isShowCover);
}

void CVSuForgetView::showPwdOrHide(platform::Button& button)
{
    button.setSelected(!button.isSelected());
    // Selected means the password is readable. The button starts unselected, matching the field
    // made secure above.
    m_pwdF->setSecureTextEntry(!button.isSelected());
}

} // namespace ostrel::channel
