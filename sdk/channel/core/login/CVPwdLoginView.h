#pragma once

// The account-and-password page (tab 11): the stored account name filled in at load, and
// the forgotten-password link that shows the reset panel over the login panel.

#include "sdk/channel/core/login/CVLoginPage.h"

namespace ostrel::channel {

class CVPwdLoginView : public CVLoginPage {
public:
    static constexpr const char* kClassName = "CVPwdLoginView";
    static std::shared_ptr<CVPwdLoginView> make(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TextField> nameF() const { return m_firstF; }
    std::shared_ptr<platform::TextField> pwdF() const { return m_secondF; }
    // The login panel the reset panel goes over; set by the login window.
    std::weak_ptr<platform::View> loginView;

    bool isOK() override;
    void loginBtnClick() { loginAction(); }
    // Shows the reset panel (made on first use, then reused) over the login panel.
    void forgetPwd();
    std::shared_ptr<platform::View> forgetView() const { return m_forgetView; }

protected:
    using CVLoginPage::CVLoginPage;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::View> m_forgetView;
};

} // namespace ostrel::channel
