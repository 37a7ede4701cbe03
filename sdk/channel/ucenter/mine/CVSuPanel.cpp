/*
 * Holds what the mine page's panels share: fields, buttons, toasts, keyboard handling and closing.
 * A subclass calls the add methods from awakeFromNib(), and the buttons then lead to its
 * doCommit() and doClose(). Button actions reach the panel through a weak pointer, so they don't
 * keep it alive.
 */
#include "sdk/channel/ucenter/mine/CVSuPanel.h"

#include "platform/ui/Keyboard.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/core/ui/KVDMessage.h"

#include <algorithm>

namespace ostrel::channel {

CVSuPanel::CVSuPanel(std::shared_ptr<const PageServices> services)
    : View(platform::Rect {0, 0, 300, 310})
    , m_services(std::move(services))
{
}

std::shared_ptr<platform::TextField> CVSuPanel::addField(double y, bool secure)
{
    auto field = std::make_shared<platform::TextField>(platform::Rect {20, y, 260, 40});
    field->setSecureTextEntry(secure);
    field->setDelegate(this);
    addSubview(field);
    // Two lists, because they serve different ends: m_fields is what emptyFields() clears, while
    // m_returnChain is the order the return key follows. A subclass may clear the chain and still
    // have its fields emptied.
    m_fields.push_back(field);
    m_returnChain.push_back(field);
    return field;
}

std::shared_ptr<platform::Button> CVSuPanel::addButton(const platform::Rect& frame, const std::string& title,
                                                       std::function<void(CVSuPanel&, platform::Button&)> action)
{
    auto button = std::make_shared<platform::Button>(frame);
    button->setTitle(title);
    // Works only once a shared_ptr owns the panel. Buttons added in the constructor would get an
    // empty pointer and do nothing.
    std::weak_ptr<View> weakPanel = weak_from_this();
    std::weak_ptr<platform::Button> weakButton = button;
    button->addTouchUpInside([weakPanel, weakButton, action = std::move(action)] {
        auto panel = std::static_pointer_cast<CVSuPanel>(weakPanel.lock());
        auto sender = weakButton.lock();
        if (panel && sender)
            action(*panel, *sender);
    });
    addSubview(button);
    return button;
}

void CVSuPanel::addCommitButton()
{
    m_commitBtn = addButton({20, 250, 260, 44}, "确定", [](CVSuPanel& panel, platform::Button&) { panel.doCommit(); });
}

std::shared_ptr<platform::Button> CVSuPanel::addCloseButton()
{
    return addButton({270, 0, 30, 30}, "关闭", [](CVSuPanel& panel, platform::Button&) { panel.doClose(); });
}

void CVSuPanel::addCodeButton(std::function<std::pair<std::string, std::string>(CVSuPanel&)> numberAndName,
                              std::string type)
{
    m_codeBtn =
        addButton({190, 200, 90, 30}, "获取验证码",
                  [numberAndName = std::move(numberAndName), type](CVSuPanel& panel, platform::Button& sender) {
                      // Asked again at each tap, so the request uses what the fields hold at that
                      // moment.
                      auto [number, name] = numberAndName(panel);
                      requestCodeWithCountDown(*panel.m_services, number, name, type,
                                               std::static_pointer_cast<platform::Button>(sender.shared_from_this()),
                                               panel.weak_from_this());
                  });
}

void CVSuPanel::toast(const std::string& text)
{
    KVDMessage::showMessage(text, shared_from_this());
}

void CVSuPanel::endEditing()
{
    platform::Keyboard::shared().resignInside(*this);
}

void CVSuPanel::touchesBegan()
{
    endEditing();
}

bool CVSuPanel::textFieldShouldReturn(platform::TextField& field)
{
    field.resignFirstResponder();
    auto at = std::find_if(m_returnChain.begin(), m_returnChain.end(),
                           [&](const auto& f) { return f.get() == &field; });
    // The last field, or one not in the chain, only gives up the keyboard.
    if (at != m_returnChain.end() && at + 1 != m_returnChain.end())
        (*(at + 1))->becomeFirstResponder();
    return true;
}

void CVSuPanel::emptyFields()
{
    for (const auto& field : m_fields)
        field->setText("");
}

void CVSuPanel::takeDown(bool cover)
{
    // Removal may drop the last other reference to the panel; this one keeps it alive until the
    // method ends.
    auto keep = shared_from_this();
    if (cover) {
        // The cover is found through the panel's superview, so this must come before the panel
        // itself is removed.
        if (auto under = superview())
            under->removeFromSuperview();
    }
    removeFromSuperview();
}

void CVSuPanel::doClose()
{
    emptyFields();
    takeDown(true);
}

} // namespace ostrel::channel
