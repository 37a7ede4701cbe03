/*
 * Checks the phone page's input and runs the SMS code request together with the button's
 * countdown. A tap on the code button goes through getCode, which checks the number, to
 * requestCodeWithCountDown, whose two callbacks put the button into its waiting or retry state.
 * That function depends on no page, so other panels can pass their own button and toast view.
 */
#include "sdk/channel/core/login/CVPhoneLoginView.h"

#include "platform/ui/CountDown.h"
#include "sdk/channel/core/ui/KVDMessage.h"

namespace ostrel::channel {

std::string secondsLeftTitle(int seconds)
{
    return "剩余" + std::to_string(seconds) + "秒";
}

void requestCodeWithCountDown(const PageServices& services, const std::string& number, const std::string& name,
                              const std::string& type, const std::shared_ptr<platform::Button>& button,
                              const std::weak_ptr<platform::View>& toastView)
{
    if (!services.getSdkCode)
        return;
    // If the view has gone by the time the reply arrives, the toast is dropped but the button is
    // still updated.
    auto showToast = [toastView](const std::string& text) {
        if (auto view = toastView.lock())
            KVDMessage::showMessage(text, view);
    };
    services.getSdkCode(
        number, name, type,
        [button, showToast](const std::string& mesage) {
            showToast(mesage);
            // The countdown starts only on success: the button is disabled and reads "剩余30秒", then
            // the closing callback enables it again under a new title.
            button->setEnabled(false);
            button->setTitle(secondsLeftTitle(CVPhoneLoginView::kCodeSeconds));
            platform::CountDown::start(button, CVPhoneLoginView::kCodeSeconds, secondsLeftTitle,
                                       [](platform::Button& done) {
                                           done.setEnabled(true);
                                           done.setTitle("重新获取");
                                       });
        },
        [button, showToast](const std::string& message) {
            showToast(message);
            button->setEnabled(true);
            button->setTitle("获取验证码");
        });
}

std::shared_ptr<CVPhoneLoginView> CVPhoneLoginView::make(std::shared_ptr<const PageServices> services)
{
    return makePage<CVPhoneLoginView>(std::move(services));
}

void CVPhoneLoginView::awakeFromNib()
{
    CVLoginPage::awakeFromNib();
    addFields(false);
    m_codeBtn = addButton({190, 80, 90, 30}, "获取验证码", [](CVLoginPage& page, platform::Button& sender) {
        // The cast down holds because this page registers the handler on its own button.
        static_cast<CVPhoneLoginView&>(page).getCode(
            std::static_pointer_cast<platform::Button>(sender.shared_from_this()));
    });
}

// Checks run in the order agreement, number, code, and the first failure ends them, so one attempt
// shows at most one toast.
bool CVPhoneLoginView::isOK()
{
    if (!protocolBtn()->isSelected()) {
        toast("请确认用户协议");
        return false;
    }
    // Only the length is tested, in UTF-16 units: 10 or 12 are refused, 11 passes.
    if (utf16Length(m_firstF->text()) != 11) {
        toast("请检查手机号");
        return false;
    }
    if (m_secondF->text().empty()) {
        toast("输入验证码");
        return false;
    }
    return true;
}

void CVPhoneLoginView::getCode(const std::shared_ptr<platform::Button>& button)
{
    // The agreement is not needed for a code.
    if (utf16Length(m_firstF->text()) != 11) {
        toast("请检查手机号");
        return;
    }
    requestCodeWithCountDown(*m_services, m_firstF->text(), "", "8", button, weak_from_this());
}

} // namespace ostrel::channel
