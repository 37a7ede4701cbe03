/*
 * Lays out the controls the tabbed login pages share and turns taps into calls on the page's two
 * blocks. Layout has to wait until a shared_ptr owns the page, because addButton takes a weak
 * pointer to it. A login tap passes through loginAction and the subclass's isOK before the field
 * texts reach loginBlock, and a link tap goes through goToWebVc to protocolBlock. The subclass
 * must have called addFields before loginAction or textFieldShouldReturn runs, as both use the
 * fields unchecked.
 */
#include "sdk/channel/core/login/CVLoginPage.h"

#include "platform/ui/Keyboard.h"
#include "sdk/channel/core/ui/KVDMessage.h"

namespace ostrel::channel {

CVLoginPage::CVLoginPage(std::shared_ptr<const PageServices> services)
    : View(platform::Rect {0, 0, kWidth, kHeight})
    , m_services(std::move(services))
{
}

void CVLoginPage::awakeFromNib()
{
    // The box starts unticked: agreeing is the player's own step.
    m_protocolBtn = addButton({20, 200, 20, 20}, "",
                              [](CVLoginPage& page, platform::Button&) { page.doProtocalBtnClick(); });
    auto agreement = addButton({45, 200, 110, 20}, "《用户协议》",
                               [](CVLoginPage& page, platform::Button& sender) { page.goToWebVc(sender); });
    agreement->setTag(kAgreementLinkTag);
    auto privacy = addButton({160, 200, 110, 20}, "《隐私协议》",
                             [](CVLoginPage& page, platform::Button& sender) { page.goToWebVc(sender); });
    privacy->setTag(kPrivacyLinkTag);
    m_loginBtn = addButton({20, 140, 260, 44}, "登录",
                           [](CVLoginPage& page, platform::Button&) { page.loginAction(); });
}

void CVLoginPage::doProtocalBtnClick()
{
    m_protocolBtn->setSelected(!m_protocolBtn->isSelected());
}

void CVLoginPage::goToWebVc(const platform::Button& sender)
{
    const bool agreement = sender.tag() == kAgreementLinkTag;
    // The path is appended as it stands, so the slash in front of it has to come from apiBaseUrl.
    const std::string url = m_services->apiBaseUrl + (agreement ? "Agreement/xieyi" : "User/yinsi");
    if (protocolBlock)
        protocolBlock(url, agreement ? "用户协议" : "隐私协议");
}

void CVLoginPage::touchesBegan()
{
    endEditing();
}

void CVLoginPage::toast(const std::string& text)
{
    KVDMessage::showMessage(text, shared_from_this());
}

void CVLoginPage::endEditing()
{
    platform::Keyboard::shared().resignInside(*this);
}

void CVLoginPage::loginAction()
{
    const std::string first = m_firstF->text();
    const std::string second = m_secondF->text();
    endEditing();
    // isOK runs first, so its toast shows even when no loginBlock is set.
    if (isOK() && loginBlock)
        loginBlock(first, second);
}

bool CVLoginPage::textFieldShouldReturn(platform::TextField& field)
{
    field.resignFirstResponder();
    // Return in the second field just closes the keyboard; it does not submit.
    if (&field == m_firstF.get())
        m_secondF->becomeFirstResponder();
    return true;
}

void CVLoginPage::addFields(bool secondSecure)
{
    m_firstF = addField(20, false);
    // Tops at 20 and 75 leave 15 points between the two fields, each 40 high.
    m_secondF = addField(75, secondSecure);
}

std::shared_ptr<platform::TextField> CVLoginPage::addField(double y, bool secure)
{
    auto field = std::make_shared<platform::TextField>(platform::Rect {20, y, 260, 40});
    field->setSecureTextEntry(secure);
    field->setDelegate(this);
    addSubview(field);
    return field;
}

std::shared_ptr<platform::Button> CVLoginPage::addButton(const platform::Rect& frame, const std::string& title,
                                                         std::function<void(CVLoginPage&, platform::Button&)> action)
{
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(title);
    // The page owns the button and the button owns this action, so a strong page pointer here
    // would be a cycle that keeps both alive.
    std::weak_ptr<View> weakPage = weak_from_this();
    std::weak_ptr<platform::Button> weakButton = button;
    button->addTouchUpInside([weakPage, weakButton, action = std::move(action)] {
        auto page = std::static_pointer_cast<CVLoginPage>(weakPage.lock());
        auto sender = weakButton.lock();
        if (page && sender)
            action(*page, *sender);
    });
    addSubview(button);
    return button;
}

} // namespace ostrel::channel
