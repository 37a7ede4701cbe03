#pragma once

// Unbinding the phone: a code of type "7" for the logged-in account (no number), then
// "Sdkhome/jiebang"; success tells the mine page and closes the panel with its cover.

#include "sdk/channel/ucenter/mine/CVSuPanel.h"

#include <functional>

namespace ostrel::channel {

class CVSuJieView : public CVSuPanel {
public:
    static constexpr const char* kClassName = "CVSuJieView";

    std::function<void()> backBlock;
    std::shared_ptr<platform::TextField> codeF() const { return m_codeF; }

    void doCommit() override;

protected:
    using CVSuPanel::CVSuPanel;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::TextField> m_codeF;
};

} // namespace ostrel::channel
