#pragma once

// Resetting the password: a code of type "5" for the typed number, then
// "Sdkhome/forgetpassword". Every reply's message is shown; a success closes the panel half a
// second later. Shown by the mine page on its cover, or by the password login page alone.

#include "sdk/channel/ucenter/mine/CVSuPanel.h"

namespace ostrel::channel {

class CVSuForgetView : public CVSuPanel {
public:
    static constexpr const char* kClassName = "CVSuForgetView";
    static constexpr double kCloseDelay = 0.5;

    bool isShowCover = false;
    std::shared_ptr<platform::TextField> numF() const { return m_numF; }
    std::shared_ptr<platform::TextField> pwdF() const { return m_pwdF; }
    std::shared_ptr<platform::TextField> codeF() const { return m_codeF; }

    bool isOK();
    void doCommit() override;
    void doClose() override;
    void showPwdOrHide(platform::Button& button);

protected:
    using CVSuPanel::CVSuPanel;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::TextField> m_numF;
    std::shared_ptr<platform::TextField> m_pwdF;
    std::shared_ptr<platform::TextField> m_codeF;
};

} // namespace ostrel::channel
