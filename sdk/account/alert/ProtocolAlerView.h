#pragma once

// The SDK's user-agreement and privacy alert, offered to hosts (nothing in this
// application shows it): a full-screen dimmed view with a white box holding a
// title, the agreement text with two links ("《隐私政策》" to "privacy://",
// "《用户协议》" to "delegate://") and one "确定" button that dismisses it. The
// three actions a host hands over are kept and never run by the alert: it
// handles no link taps and offers no cancel control. A link text missing from
// the content styles nothing. Main thread only.

#include "platform/ui/TextView.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {
class Button;
class Label;
}

namespace ostrel {

class ProtocolAlerView : public platform::View, public platform::TextViewDelegate {
public:
    // A host's action; the alert would call it with a null argument.
    using Action = std::function<void(void*)>;

    static constexpr const char* kPrivacyText = "《隐私政策》";
    static constexpr const char* kAgreementText = "《用户协议》";

    // Built invisible (alpha 0) over the whole screen.
    static std::shared_ptr<ProtocolAlerView> init();

    // Lays the title, text and button out in the box.
    using View::setFrame;
    void setFrame();
    const std::string& strContent() const { return m_strContent; }
    void setStrContent(const std::string& text);
    // Shows the alert over `view` at once and keeps the three actions.
    void showAlert(const std::shared_ptr<platform::View>& view, Action cancelAction, Action privateAction,
                   Action delegateAction);
    void dismissAlertView(platform::View* sender);

    const std::shared_ptr<platform::View>& contentView();
    const std::shared_ptr<platform::TextView>& textView();
    const std::shared_ptr<platform::Label>& titleL();
    const std::shared_ptr<platform::Button>& agreeBtn();
    const std::function<void()>& disagreeActionBlock() const { return m_disagreeActionBlock; }
    const std::function<void()>& privateActionBlock() const { return m_privateActionBlock; }
    const std::function<void()>& delegateDisagreeActionBlock() const { return m_delegateDisagreeActionBlock; }

    ProtocolAlerView();

private:
    std::string m_strContent;
    std::shared_ptr<platform::View> m_contentView;
    std::shared_ptr<platform::TextView> m_textView;
    std::shared_ptr<platform::Label> m_titleL;
    std::shared_ptr<platform::Button> m_agreeBtn;
    std::function<void()> m_disagreeActionBlock;
    std::function<void()> m_privateActionBlock;
    std::function<void()> m_delegateDisagreeActionBlock;
};

} // namespace ostrel
