/*
 * Fills in and checks the account-and-password page, and loads the reset panel through the
 * channel's scene factory when it is first asked for.
 */
#include "sdk/channel/core/login/CVPwdLoginView.h"

#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/ui/SceneFactory.h"

namespace ostrel::channel {

std::shared_ptr<CVPwdLoginView> CVPwdLoginView::make(std::shared_ptr<const PageServices> services)
{
    return makePage<CVPwdLoginView>(std::move(services));
}

void CVPwdLoginView::awakeFromNib()
{
    CVLoginPage::awakeFromNib();
    addFields(true);
    if (m_services->userName) {
        const std::string stored = m_services->userName();
        // An empty stored name leaves the field as addFields made it.
        if (!stored.empty())
            m_firstF->setText(stored);
    }
    addButton({200, 120, 80, 20}, "忘记密码",
              [](CVLoginPage& page, platform::Button&) { static_cast<CVPwdLoginView&>(page).forgetPwd(); });
}

bool CVPwdLoginView::isOK()
{
    // Five UTF-16 units are refused and six pass. Unlike the phone page, the agreement is checked
    // last here.
    if (utf16Length(m_firstF->text()) < 6) {
        toast("用户名不少于6位");
        return false;
    }
    if (m_secondF->text().empty()) {
        toast("请输入密码");
        return false;
    }
    if (!protocolBtn()->isSelected()) {
        toast("请确认用户协议");
        return false;
    }
    return true;
}

void CVPwdLoginView::forgetPwd()
{
    if (!m_forgetView) {
        if (m_services->channel)
            m_forgetView = m_services->channel->scenes.loadView("CVSuForgetView");
        // A failed load leaves the member null, so the next tap tries again.
        if (!m_forgetView)
            return;
        m_forgetView->setFrame({0, 0, 300, 310});
    }
    // Without a live login panel, the reset panel stays cached but is not shown.
    if (auto panel = loginView.lock())
        panel->addSubview(m_forgetView);
}

} // namespace ostrel::channel
