/*
 * Builds a full-screen agreement alert from a box, a title, a text view and a button, each created
 * by its getter on the first call and kept. init assembles and lays them out, leaving the alert at
 * alpha 0. setStrContent styles and fills in the text, showAlert attaches the alert to a view and
 * makes it visible, and the button detaches it through dismissAlertView.
 */
#include "sdk/account/alert/ProtocolAlerView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace ostrel {

namespace {

constexpr platform::Color rgb(int red, int green, int blue)
{
    // Dividing by a float keeps the fraction that integer division would drop: 238 becomes about
    // 0.93.
    return {red / 255.0f, green / 255.0f, blue / 255.0f, 1};
}

constexpr platform::Color kTitleColor = rgb(238, 111, 45);
constexpr platform::Color kTextBackground = rgb(248, 248, 248);
constexpr platform::Color kAgreementColor = rgb(63, 70, 95);
constexpr platform::Color kLinkColor = rgb(21, 190, 118);

void linkFirst(platform::AttributedString& text, const std::string& part, const std::string& url)
{
    // Only the first occurrence becomes a link. Offset and length are in bytes of the std::string,
    // not in characters.
    std::size_t at = text.text().find(part);
    if (at != std::string::npos)
        text.addLink(at, part.size(), url);
}

} // namespace

ProtocolAlerView::ProtocolAlerView() = default;

// The children are assembled here and not in the constructor because agreeBtn takes
// weak_from_this, which is empty until a shared_ptr owns the alert.
std::shared_ptr<ProtocolAlerView> ProtocolAlerView::init()
{
    auto alert = std::make_shared<ProtocolAlerView>();
    alert->setBackgroundColor({0.3f, 0.3f, 0.3f, 0.5f});
    alert->setAlpha(0);
    platform::Rect screen = platform::Screen::main().bounds();
    alert->setFrame(platform::Rect {0, 0, screen.width(), screen.height()});
    alert->addSubview(alert->contentView());
    alert->contentView()->addSubview(alert->titleL());
    alert->contentView()->addSubview(alert->textView());
    alert->contentView()->addSubview(alert->agreeBtn());
    alert->setFrame();
    return alert;
}

const std::shared_ptr<platform::View>& ProtocolAlerView::contentView()
{
    if (!m_contentView) {
        m_contentView = std::make_shared<platform::View>(platform::Rect {0, 0, 350, 300});
        m_contentView->setBackgroundColor(platform::Color::whiteColor());
        platform::Rect screen = platform::Screen::main().bounds();
        m_contentView->setCenter({screen.width() / 2, screen.height() / 2});
        m_contentView->layer().cornerRadius = 8;
    }
    return m_contentView;
}

const std::shared_ptr<platform::Label>& ProtocolAlerView::titleL()
{
    if (!m_titleL) {
        m_titleL = std::make_shared<platform::Label>();
        m_titleL->setTextColor(kTitleColor);
        m_titleL->setFont(platform::Font::fontWithName("PingFangSC-Medium", 17));
        m_titleL->setText("VantrelSelbrin用户协议");
        m_titleL->setTextAlignment(1);
    }
    return m_titleL;
}

const std::shared_ptr<platform::TextView>& ProtocolAlerView::textView()
{
    if (!m_textView) {
        m_textView = std::make_shared<platform::TextView>();
        m_textView->setBackgroundColor(kTextBackground);
        m_textView->setDelegate(this);
        m_textView->setTextColor({0.5f, 0.5f, 0.5f, 1});
        m_textView->setFont(platform::Font::systemFontOfSize(14));
        m_textView->setEditable(false);
    }
    return m_textView;
}

const std::shared_ptr<platform::Button>& ProtocolAlerView::agreeBtn()
{
    if (!m_agreeBtn) {
        m_agreeBtn = std::make_shared<platform::Button>();
        m_agreeBtn->setTag(1);
        m_agreeBtn->layer().cornerRadius = 5;
        m_agreeBtn->layer().masksToBounds = true;
        m_agreeBtn->setTitle("确定");
        m_agreeBtn->setTitleFont(platform::Font::systemFontOfSize(15));
        m_agreeBtn->setTitleColor(platform::Color::whiteColor());
        m_agreeBtn->setBackgroundColor(kTitleColor);
        platform::Button* button = m_agreeBtn.get();
        std::weak_ptr<platform::View> weak = weak_from_this();
        // The alert owns the button and the button owns this handler, so a strong capture would
        // keep all of them alive for good. The raw button pointer is used only while the alert,
        // which holds the button, is locked.
        m_agreeBtn->addTouchUpInside([weak, button] {
            if (auto self = std::static_pointer_cast<ProtocolAlerView>(weak.lock()))
                self->dismissAlertView(button);
        });
    }
    return m_agreeBtn;
}

// Each frame starts 10 points below the one above, so the order matters. In the box of 350 by 300
// the title spans y 10 to 50, the text 60 to 230 and the button 240 to 284, the last two 290 wide.
void ProtocolAlerView::setFrame()
{
    double width = contentView()->frame().width();
    titleL()->setFrame({0, 10, width, 40});
    textView()->setFrame({30, titleL()->frame().maxY() + 10, width - 60, 170});
    agreeBtn()->setFrame({30, textView()->frame().maxY() + 10, width - 60, 44});
}

void ProtocolAlerView::setStrContent(const std::string& text)
{
    m_strContent = text;
    platform::AttributedString styled(text);
    platform::ParagraphStyle style;
    // The spacing grows with the screen: 5 points at a width of 375, 10 at 750.
    style.lineSpacing = 5 * platform::Screen::main().bounds().width() / 375;
    // The base colour covers the whole text before the links are added; the links get their own
    // colour from the text view.
    styled.setColor(0, text.size(), kAgreementColor);
    linkFirst(styled, kPrivacyText, "privacy://");
    linkFirst(styled, kAgreementText, "delegate://");
    textView()->setLinkTextColor(kLinkColor);
    textView()->setStyledText(styled, platform::Font::systemFontOfSize(13), style);
}

void ProtocolAlerView::showAlert(const std::shared_ptr<platform::View>& view, Action cancelAction, Action privateAction,
                                 Action delegateAction)
{
    // Without a view the alert is attached nowhere, but it still becomes opaque and keeps the
    // actions.
    if (view)
        view->addSubview(shared_from_this());
    platform::Animation::animateWithDuration(0, [this] { setAlpha(1); });
    // Turns an action into a call without arguments that passes null. An empty action stays an
    // empty function, so whoever reads the getters can test for it before calling.
    auto bind = [](Action action) -> std::function<void()> {
        if (!action)
            return {};
        return [action = std::move(action)] { action(nullptr); };
    };
    m_disagreeActionBlock = bind(std::move(cancelAction));
    m_privateActionBlock = bind(std::move(privateAction));
    m_delegateDisagreeActionBlock = bind(std::move(delegateAction));
}

void ProtocolAlerView::dismissAlertView(platform::View*)
{
    // Only detaches the alert: its alpha, text and stored actions are left as they are.
    removeFromSuperview();
}

} // namespace ostrel
