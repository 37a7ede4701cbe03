/*
 * Runs one edit box at a time over the root view. Opening parses the page's JSON, scales its
 * geometry, configures the one-line or multi-line control and gives it focus; closing withdraws it
 * and reports the id it was opened with. The pointer to the open control is the shared state:
 * text, bound and keyboard handling all test it and treat null as nothing open. Keyboard
 * notifications arrive independently of these calls and are turned into an offset between keyboard
 * and box for the player.
 */
#include "runtime/ios/input/OstrelInputBoxIOS.h"

#include "platform/foundation/BoundedJson.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/ios/input/OstrelMultiLineEdit.h"
#include "runtime/ios/input/OstrelSingleLineEdit.h"
#include "runtime/web/input/TextInput.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace ostrel {

namespace {

// The page's description of a box. Numbers may come as numbers or numeric texts; a missing
// one reads 0 and a missing text reads as nothing.
class BoxOptions {
public:
    // Bad JSON, or JSON whose root is not an object, becomes an empty object, so lookups stay
    // legal and each field falls back to its default.
    explicit BoxOptions(const std::string& json)
    {
        if (!platform::parseBoundedJson(m_document, json) || !m_document.IsObject())
            m_document.SetObject();
    }

    double number(const char* name) const
    {
        const rapidjson::Value* value = member(name);
        double number = 0;
        if (value && value->IsNumber())
            number = value->GetDouble();
        else if (value && value->IsString())
            number = std::strtod(value->GetString(), nullptr);
        // Infinity and NaN become 0 so they can't reach a frame or font size. Text is read by its
        // leading number: "12px" gives 12 and "abc" gives 0.
        return std::isfinite(number) ? number : 0;
    }
    std::int32_t integer(const char* name) const
    {
        // Clamped before the cast, because converting a double outside the int32 range is
        // undefined. 3e9 gives 2147483647, and 7.9 gives 7.
        double n = std::trunc(number(name));
        if (n >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        if (n <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(n);
    }
    std::optional<std::string> text(const char* name) const
    {
        const rapidjson::Value* value = member(name);
        if (!value || !value->IsString())
            return std::nullopt;
        // Built with the explicit length, so a text containing a NUL character is not cut there.
        return std::string(value->GetString(), value->GetStringLength());
    }

private:
    const rapidjson::Value* member(const char* name) const
    {
        auto found = m_document.FindMember(name);
        return found == m_document.MemberEnd() ? nullptr : &found->value;
    }

    rapidjson::Document m_document;
};

// Takes red from bits 16-23, green from 8-15 and blue from 0-7, always opaque. 0xFF8000 gives 1,
// about 0.502 and 0; higher bits are masked away.
platform::Color colorFromRgb(std::int32_t rgb)
{
    auto component = [&](int shift) { return static_cast<float>((rgb >> shift) & 0xFF) / 255.0f; };
    return {component(16), component(8), component(0), 1};
}

// Pixels per point of the page's window over the view's own scale. Before the view has a
// size there are no pixels to relate; the page's points are then taken as they are.
float pageScale(std::int32_t screenPixels, std::int32_t windowPoints, double contentScale)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones. For example, 1170 pixels over 780 page points at content scale 3 gives 0.5, so a page
    // width of 200 becomes 100 in the view.
    if (screenPixels <= 0 || windowPoints <= 0 || !(contentScale > 0))
        return 1;
    return static_cast<float>(static_cast<double>(screenPixels) / windowPoints / contentScale);
}

} // namespace

OstrelInputBoxIOS::OstrelInputBoxIOS(std::shared_ptr<platform::View> rootView, TextInput* textInput, PlayerHooks player)
    : m_textInput(textInput)
    , m_rootView(std::move(rootView))
    , m_player(std::move(player))
{
    // Only the announced change matters: the game view moves with the keyboard, not after it.
    m_willChangeObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Keyboard::WillChangeFrameNotification, nullptr,
        [this](const platform::Notification& n) { keyboardHandleNotify(n); });
    // Both controls get the text input directly, so each holds its own pointer to it besides the
    // host's.
    m_singleLineEdit = OstrelSingleLineEdit::init(textInput);
    float width = m_rootView ? static_cast<float>(m_rootView->frame().width()) : 0;
    m_multiLineEdit = OstrelMultiLineEdit::initWithWidth(width, textInput);
}

OstrelInputBoxIOS::~OstrelInputBoxIOS()
{
    // The observer's callback captures this object, so it must be removed before the object is
    // gone.
    platform::NotificationCenter::defaultCenter().removeObserver(m_willChangeObserver);
}

// Clears the controls' own pointers as well as the host's; clearing only one would leave the
// others able to report to the departing owner.
void OstrelInputBoxIOS::detachTextInput()
{
    m_textInput = nullptr;
    m_singleLineEdit->detachTextInput();
    m_multiLineEdit->detachTextInput();
}

platform::TextInputView* OstrelInputBoxIOS::editingView() const
{
    return m_editing ? &m_editing->editView() : nullptr;
}

int OstrelInputBoxIOS::TextAlignFromString(const std::optional<std::string>& text)
{
    if (!text)
        return platform::TextInputView::AlignmentLeft;
    if (*text == "center")
        return platform::TextInputView::AlignmentCenter;
    if (*text == "right")
        return platform::TextInputView::AlignmentRight;
    return platform::TextInputView::AlignmentLeft;
}

void OstrelInputBoxIOS::enterEditing(const std::string& json, std::int32_t inputId, bool multiLine)
{
    // Must run before the new id is stored, since closing reports the stored id; otherwise the old
    // box's end would be announced under the new one's.
    if (m_editing)
        exitEditing();
    m_inputId = inputId;
    OstrelInputEditDelegate* edit = multiLine ? static_cast<OstrelInputEditDelegate*>(m_multiLineEdit.get())
                                              : static_cast<OstrelInputEditDelegate*>(m_singleLineEdit.get());
    m_editing = edit;

    BoxOptions options(json);
    double contentScale = m_player.contentScaleFactor ? m_player.contentScaleFactor() : 1;
    float scaleX = pageScale(DisplayMetrics::getScreenWidth(), DisplayMetrics::getWindowInnerWidth(), contentScale);
    float scaleY = pageScale(DisplayMetrics::getScreenHeight(), DisplayMetrics::getWindowInnerHeight(), contentScale);
    // Kept for updateBound, which has to scale with the same factor the box was opened with.
    m_scaleY = scaleY;

    edit->setInputType(options.text("inputType").value_or(""));
    edit->setTextAlignment(TextAlignFromString(options.text("textAlign")));
    edit->setText(options.text("text").value_or(""));
    auto x = static_cast<float>(options.number("x"));
    auto y = static_cast<float>(options.number("y"));
    auto w = static_cast<float>(options.number("w"));
    auto h = static_cast<float>(options.number("h"));
    auto fontSize = static_cast<float>(options.number("font_size"));
    edit->startEditWithX(x * scaleX, y * scaleY, w * scaleX, h * scaleY, fontSize * scaleX,
                         colorFromRgb(options.integer("font_color")), options.integer("maxLength"),
                         options.integer("returnType"));

    // The control is handed to the view tree as a shared pointer to itself, which works because
    // shared pointers own both controls.
    std::shared_ptr<platform::View> view = edit->editView().shared_from_this();
    if (m_rootView)
        m_rootView->insertSubview(view, 5);
    // Focus comes last: the control is then in the tree with its final frame, and a keyboard
    // notification raised by it can measure the box.
    edit->editView().becomeFirstResponder();
}

void OstrelInputBoxIOS::exitEditing()
{
    if (!m_editing)
        return;
    // Nothing is open from here on, so a close reached again while this one runs (the
    // script's blur calls hide) finds nothing to close.
    platform::TextInputView& view = m_editing->editView();
    m_editing = nullptr;
    view.resignFirstResponder();
    view.removeFromSuperview();
    if (m_textInput)
        m_textInput->notifyClosed(m_inputId);
}

void OstrelInputBoxIOS::setText(const std::string& text, std::int32_t color)
{
    if (!m_editing)
        return;
    // Colour goes first and updateConfig last, because the multi-line control reapplies its stored
    // colour and current text there.
    m_editing->updateTextColor(colorFromRgb(color));
    m_editing->setText(text);
    m_editing->updateConfig();
}

void OstrelInputBoxIOS::updateBound(const std::string& json)
{
    if (!m_editing)
        return;
    BoxOptions options(json);
    m_editing->updateBoundWithY(static_cast<float>(options.number("y")) * m_scaleY,
                                static_cast<float>(options.number("height")) * m_scaleY);
}

// For a box at y 480 with height 40 this gives 525.
double OstrelInputBoxIOS::getInputBoxBottomY() const
{
    if (!m_editing)
        return 0;
    platform::Rect frame = m_editing->editView().frame();
    return frame.y() + frame.height() + 5;
}

void OstrelInputBoxIOS::keyboardHandleNotify(const platform::Notification& notification)
{
    platform::Rect keyboard = platform::Keyboard::frameEnd(notification);
    platform::Rect screen = platform::Screen::main().bounds();
    double top = keyboard.y();
    // A split or floating keyboard leaves the bottom edge or the sides of the screen; the
    // game is not lifted for it.
    bool undocked = keyboard.x() != 0 || static_cast<int>(screen.maxX() - keyboard.maxX()) != 0
        || keyboard.maxY() < screen.maxY();
    // Sizes are truncated to whole points, so a keyboard less than one point high or wide counts
    // as absent, as does one whose top is at or below the screen's bottom.
    bool visible = static_cast<int>(keyboard.width()) >= 1 && static_cast<int>(keyboard.height()) >= 1
        && keyboard.y() < screen.maxY();
    // An undocked keyboard is measured as if its top were at the screen's bottom.
    if (undocked)
        top = screen.height();
    double bottom = getInputBoxBottomY();
    bool keyboardVisible = m_editing && visible && !undocked;
    // A negative offset means the box reaches below the keyboard's top: top 500.6 with bottom 525
    // gives 500 - 525 = -25. With no box open the bottom is 0 and the flag is false, so the player
    // is still told, but not that a keyboard is covering anything.
    if (m_player.offsetForKeyBoard)
        m_player.offsetForKeyBoard(static_cast<float>(std::trunc(top) - bottom), keyboardVisible);
}

} // namespace ostrel
