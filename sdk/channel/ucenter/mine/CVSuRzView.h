#pragma once

// The real-name panel of the account family (no screen shows it): name and identity number,
// verified through the real-name API. A panel given a login reply cannot be closed without
// verifying; a verification stores the status and copies the values into that reply.

#include "sdk/channel/ucenter/mine/CVSuPanel.h"

#include <functional>

namespace ostrel::channel {

class CVSuRzView : public CVSuPanel {
public:
    static constexpr const char* kClassName = "CVSuRzView";

    bool isShowCover = false;
    std::function<void()> rzBlock;
    std::shared_ptr<platform::TextField> nameF() const { return m_nameF; }
    std::shared_ptr<platform::TextField> codeF() const { return m_codeF; }
    std::shared_ptr<platform::Button> closeBtn() const { return m_closeBtn; }
    const std::shared_ptr<RealNameValues>& loginData() const { return m_loginData; }
    void setLoginData(std::shared_ptr<RealNameValues> loginData);

    bool isOK();
    void doCommit() override;
    // The close button: without a cover the owner hears of it through rzBlock.
    void doClose() override;

protected:
    using CVSuPanel::CVSuPanel;
    void awakeFromNib() override;

private:
    void close(bool tellOwner);

    std::shared_ptr<platform::TextField> m_nameF;
    std::shared_ptr<platform::TextField> m_codeF;
    std::shared_ptr<platform::Button> m_closeBtn;
    std::shared_ptr<RealNameValues> m_loginData;
};

} // namespace ostrel::channel
