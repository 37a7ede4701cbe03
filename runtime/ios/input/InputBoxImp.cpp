/*
 * Routes text-input requests by kind: kind 3 goes to the keyboard bar, while other kinds go to the
 * edit-box host, with kind 2 choosing its multi-line control. Nothing can be shown until create
 * has obtained a root view and built both. The current kind, kept through currentKind and
 * setCurrentKind, decides where later text, bound and hide calls land, so show records it before
 * opening anything. On destruction both controls are cut off from this object before they are
 * closed.
 */
#include "runtime/ios/input/InputBoxImp.h"

#include "platform/ui/View.h"
#include "runtime/core/Log.h"
#include "runtime/ios/input/OstrelWXKeyboard.h"
#include "runtime/web/input/TextInputConfig.h"

namespace ostrel {

std::shared_ptr<ITextInput> InputBoxImp::make(PlayerServices services)
{
    auto* input = new InputBoxImp(std::move(services));
    return std::shared_ptr<ITextInput>(input, [](ITextInput* made) { static_cast<InputBoxImp*>(made)->release(); });
}

InputBoxImp::InputBoxImp(PlayerServices services)
    : m_services(std::move(services))
{
}

InputBoxImp::~InputBoxImp()
{
    // Closing now reports to an object that is going away: nothing is sent.
    if (m_inputBox) {
        m_inputBox->detachTextInput();
        m_inputBox->exitEditing();
        m_inputBox.reset();
    }
    if (m_keyboard) {
        m_keyboard->detachTextInput();
        m_keyboard->removeFromSuperview();
        m_keyboard.reset();
    }
}

void InputBoxImp::create()
{
    // The guard looks at the host alone. A call that found no root view leaves it null, so create
    // can be called again once there is one.
    if (m_inputBox) {
        nativeLog(LogLevel::Warning, "repeated creation of InputBoxImp");
        return;
    }
    m_rootView = m_services.rootView ? m_services.rootView() : nullptr;
    if (!m_rootView)
        return;
    m_inputBox = std::make_unique<OstrelInputBoxIOS>(m_rootView, this, m_services.hooks);
    m_keyboard = OstrelWXKeyboard::initWithFrame({});
    m_keyboard->setBackgroundColor(platform::Color::whiteColor());
    m_keyboard->setMaxLine(5);
    m_keyboard->setFont(platform::Font::systemFontOfSize(18));
    m_keyboard->setTopOrBottomEdge(10);
    m_keyboard->beginUpdateUI(this);
}

void InputBoxImp::show(std::int32_t kind, std::int32_t id, const std::string& options)
{
    // The old kind is read before it is replaced: an open edit box is closed, and its closing
    // reported, while that kind is still current.
    std::int32_t current = currentKind();
    if (current != 0 && current != 3 && m_inputBox)
        m_inputBox->exitEditing();
    setCurrentKind(kind);
    if (kind == 3) {
        if (!m_keyboard)
            return;
        // Options that don't parse take the bar off the screen instead of showing it with stale
        // settings.
        if (std::optional<TextInputConfig> config = TextInputConfig::parse(options)) {
            m_keyboard->show(*config);
            m_rootView->insertSubview(m_keyboard, 5);
        } else {
            m_keyboard->removeFromSuperview();
        }
        return;
    }
    if (m_inputBox)
        m_inputBox->enterEditing(options, id, kind == 2);
}

void InputBoxImp::hide()
{
    if (m_hiding)
        return;
    m_hiding = true;
    std::int32_t kind = currentKind();
    if (kind == 3) {
        if (m_keyboard)
            m_keyboard->removeFromSuperview();
    } else if (kind != 0 && m_inputBox) {
        m_inputBox->exitEditing();
    }
    m_hiding = false;
}

void InputBoxImp::setBound(const std::string& json)
{
    // Bounds apply to edit boxes only; for the bar the call does nothing.
    if (currentKind() != 3 && m_inputBox)
        m_inputBox->updateBound(json);
}

void InputBoxImp::setText(const std::string& text, std::int32_t color)
{
    if (currentKind() == 3) {
        if (m_keyboard)
            m_keyboard->setText(text);
    } else if (m_inputBox) {
        m_inputBox->setText(text, color);
    }
}

} // namespace ostrel
