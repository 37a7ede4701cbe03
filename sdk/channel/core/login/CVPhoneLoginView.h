#pragma once

// The phone-and-code page (tab 10): the code button asks for an SMS code (type "8") and
// counts 30 seconds down on itself once one is sent.

#include "sdk/channel/core/login/CVLoginPage.h"

namespace ostrel::channel {

class CVPhoneLoginView : public CVLoginPage {
public:
    static constexpr const char* kClassName = "CVPhoneLoginView";
    static constexpr int kCodeSeconds = 30;
    static std::shared_ptr<CVPhoneLoginView> make(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TextField> phoneF() const { return m_firstF; }
    std::shared_ptr<platform::TextField> codeF() const { return m_secondF; }
    std::shared_ptr<platform::Button> codeBtn() const { return m_codeBtn; }

    bool isOK() override;
    void loginBtnClick() { loginAction(); }
    void getCode(const std::shared_ptr<platform::Button>& button);

protected:
    using CVLoginPage::CVLoginPage;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::Button> m_codeBtn;
};

// Asks for an SMS code and, once sent, counts down on the button: "剩余%d秒" each second,
// "重新获取" at the end, "获取验证码" after a refusal. The toasts go on `toastView`. The
// request holds the view weakly and the button strongly. Shared by the login page and the
// account panels.
void requestCodeWithCountDown(const PageServices& services, const std::string& number, const std::string& name,
                              const std::string& type, const std::shared_ptr<platform::Button>& button,
                              const std::weak_ptr<platform::View>& toastView);
// "剩余%d秒".
std::string secondsLeftTitle(int seconds);

} // namespace ostrel::channel
