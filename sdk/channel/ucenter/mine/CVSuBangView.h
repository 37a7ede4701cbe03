#pragma once

// Binding a phone number: a code of type "4" for the typed number, then "Sdkhome/bdtel";
// success hands the masked number to the mine page and closes the panel with its cover.

#include "sdk/channel/ucenter/mine/CVSuPanel.h"

#include <functional>

namespace ostrel::channel {

class CVSuBangView : public CVSuPanel {
public:
    static constexpr const char* kClassName = "CVSuBangView";

    std::function<void(const std::string& maskedNumber)> backBlock;
    std::shared_ptr<platform::TextField> numF() const { return m_numF; }
    std::shared_ptr<platform::TextField> codeF() const { return m_codeF; }

    bool isOK();
    void doCommit() override;

    // The first three characters, four stars and the text from the eighth character on.
    static std::string maskedNumber(const std::string& number);

protected:
    using CVSuPanel::CVSuPanel;
    void awakeFromNib() override;

private:
    std::shared_ptr<platform::TextField> m_numF;
    std::shared_ptr<platform::TextField> m_codeF;
};

} // namespace ostrel::channel
