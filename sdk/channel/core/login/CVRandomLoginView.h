#pragma once

// The one-click page (tab 12): the server proposes a free account name at load; the player
// picks a password (shown in clear while the eye button is selected) and registers.

#include "sdk/channel/core/login/CVLoginPage.h"

namespace ostrel::channel {

class CVRandomLoginView : public CVLoginPage {
public:
    static constexpr const char* kClassName = "CVRandomLoginView";
    static std::shared_ptr<CVRandomLoginView> make(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TextField> nameF() const { return m_firstF; }
    std::shared_ptr<platform::TextField> pwdF() const { return m_secondF; }
    std::shared_ptr<platform::Button> eyeBtn() const { return m_eyeBtn; }

    bool isOK() override;
    void doLoginBtnClick() { loginAction(); }
    void showOrHidePwd(platform::Button& button);

protected:
    using CVLoginPage::CVLoginPage;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::Button> m_eyeBtn;
};

} // namespace ostrel::channel
