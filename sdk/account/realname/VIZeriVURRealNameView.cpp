/*
 * Shows a form over the game that takes a name and a document number, checks them and sends them
 * signed through HTTPTools. create() constructs the view and builds its subviews, initWithView()
 * puts it on screen, and the buttons lead to NavigationButton() or through GetRealName() to
 * submit(). Editing a field lifts the form. m_submitting and the disabled confirm button keep a
 * second submission from starting while one is running, and the outcome goes to m_success or
 * m_failure unless no reply came.
 */
#include "sdk/account/realname/VIZeriVURRealNameView.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Toast.h"
#include "platform/ui/Window.h"
#include "sdk/account/net/HTTPTools.h"
#include "sdk/account/realname/VTTextField.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountToast.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/TokenStore.h"
#include "sdk/account/values/Tools.h"

namespace ostrel {

namespace {

using platform::Rect;

constexpr const char* kImageBundle = "VIZERIVUR";
constexpr platform::Color kOrange {238 / 255.0f, 111 / 255.0f, 45 / 255.0f, 1};
// The card's height once editing has begun, on every screen. It equals the normal opening height
// but not the 290 of the small screens.
constexpr double kEditingCardHeight = 340;
constexpr double kMoveDuration = 0.2;

// The lower edge in the superview's coordinates, so it can place siblings only. The rows of the
// card are chained through it, and changing one height moves everything below.
double bottomOf(const std::shared_ptr<platform::View>& view)
{
    return view->frame().origin.y + view->frame().size.height;
}

std::shared_ptr<platform::ImageView> bundleImageView(const std::string& name)
{
    return std::make_shared<platform::ImageView>(Tools::imagesNamedFromCustomBundle(name, kImageBundle));
}

std::shared_ptr<platform::Label> makeLabel(const Rect& frame, const std::string& text, double fontSize,
                                           platform::Color colour, int lines)
{
    auto label = std::make_shared<platform::Label>(frame);
    label->setText(text);
    label->setFontSize(fontSize);
    label->setTextColor(colour);
    label->setNumberOfLines(lines);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

} // namespace

std::shared_ptr<VIZeriVURRealNameView> VIZeriVURRealNameView::create(std::string submitUrl, AccountSettings settings)
{
    auto view = std::make_shared<VIZeriVURRealNameView>(Token {}, std::move(submitUrl), std::move(settings));
    // Building the subviews calls shared_from_this(), which needs an owning shared_ptr, so it
    // happens here and not in the constructor.
    view->RealNameAuthentication();
    return view;
}

VIZeriVURRealNameView::VIZeriVURRealNameView(Token, std::string submitUrl, AccountSettings settings)
    : View(platform::Screen::main().bounds())
    , m_submitUrl(std::move(submitUrl))
    , m_settings(std::move(settings))
{
    // A dimming layer over the game.
    setBackgroundColor({0.3f, 0.3f, 0.3f, 0.5f});
    // The view starts transparent and stays so until initWithView() has added it to a parent.
    setAlpha(0);
    Rect bounds = platform::Screen::main().bounds();
    setFrame({0, 0, bounds.size.width, bounds.size.height});
    m_mainWidth = bounds.size.width;
    m_mainHeight = bounds.size.height;
    // The two small screens get shorter rows and a shorter card.
    platform::Size mode = platform::Screen::main().currentModeSize();
    bool small = mode.width == 640 && (mode.height == 960 || mode.height == 1136);
    // Row and card heights must change together. With rows of 35 the name row spans 150 to 185,
    // the number row 195 to 230 and the button 240 to 275, inside a card of 290; with rows of 50
    // the button ends at 320 of 340.
    m_viewHeight = small ? 35 : 50;
    m_nameViewHeight = small ? 290 : 340;
}

VIZeriVURRealNameView::~VIZeriVURRealNameView()
{
    // The fields are given a plain pointer to this view, so it is withdrawn in case a field is
    // still held elsewhere. The null tests cover a view whose subviews were never built.
    if (m_nameField)
        m_nameField->setDelegate(nullptr);
    if (m_payPwdField)
        m_payPwdField->setDelegate(nullptr);
}

void VIZeriVURRealNameView::RealNameAuthentication()
{
    const double W = frame().size.width;
    const double H = frame().size.height;
    const std::int64_t r = m_viewHeight;
    const double c = static_cast<double>(m_nameViewHeight);

    // The card is a child of this full-size image, so moving the image during editing carries the
    // whole form along.
    m_backView = bundleImageView("bg_help@2x");
    m_backView->setFrame({0, 0, W, H});
    addSubview(m_backView);

    // In landscape at 800 by 400 with c = 340 the card is at x 160, y 30 and is 480 wide. In
    // portrait at 400 by 800 it is at x 20, y 210 and is 360 wide.
    Rect cardFrame = isLandscape() ? Rect {W / 5, (H - c) / 2, W * 3 / 5, c} : Rect {20, (H - c) / 2 - 20, W - 40, c};
    m_realNameView = std::make_shared<platform::View>(cardFrame);
    m_realNameView->setBackgroundColor(platform::Color::whiteColor());
    m_realNameView->layer().cornerRadius = 8;
    m_realNameView->layer().masksToBounds = true;
    m_backView->addSubview(m_realNameView);
    const double cw = cardFrame.size.width;

    // This view owns the buttons and they own their handlers, so a strong reference in a handler
    // would form a cycle and keep the view alive for good.
    std::weak_ptr<VIZeriVURRealNameView> weak = std::static_pointer_cast<VIZeriVURRealNameView>(shared_from_this());

    m_closeButton = std::make_shared<platform::Button>(
        Rect {cw - r, 0, static_cast<double>(r), static_cast<double>(r)});
    m_closeButton->setTag(kCloseTag);
    auto cross = bundleImageView("sdk_login_btn_delete");
    // The division is in whole numbers: a row of 50 gives an inset of 15, a row of 35 gives 7 and
    // not 7.5.
    const double inset = static_cast<double>((r - 20) / 2);
    cross->setFrame({inset, inset, 20, 20});
    m_closeButton->addSubview(cross);
    m_closeButton->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->NavigationButton();
    });
    m_realNameView->addSubview(m_closeButton);

    auto title = makeLabel({(cw - 100) / 2, 15, 100, 25}, "实名认证", 20, kOrange, 1);
    title->setFont(platform::Font::fontWithName("Helvetica-Bold", 20));
    title->setTextAlignment(platform::TextInputView::AlignmentCenter);
    m_realNameView->addSubview(title);
    auto notice = makeLabel({20, bottomOf(title) + 5, cw - 40, 45}, "根据国家相关规定，游戏用户需要进行实名认证", 16,
                            platform::Color::blackColor(), 0);
    m_realNameView->addSubview(notice);
    auto infoBox = std::make_shared<platform::View>(Rect {20, bottomOf(notice), cw - 40, 50});
    infoBox->setBackgroundColor({248 / 255.0f, 248 / 255.0f, 248 / 255.0f, 1});
    m_realNameView->addSubview(infoBox);
    infoBox->addSubview(makeLabel({10, 0, infoBox->frame().size.width - 20, 50},
                                  "信息仅用于认证且绝对保密\n未成年人游戏支付及游戏时间有限制", 15,
                                  platform::Color::blackColor(), 0));

    // Capturing `this` is enough for the lambda itself, which runs only inside this method. The
    // handler it installs lives on with the field and therefore holds a weak reference.
    auto setUpField = [this](const std::shared_ptr<VTTextField>& field, const std::string& placeholder,
                             const std::string& icon) {
        field->setPlaceholder(placeholder);
        field->setTextAlignment(platform::TextInputView::AlignmentLeft);
        field->setKeyboardType(platform::TextInputView::KeyboardDefault);
        field->setReturnKeyType(platform::TextInputView::ReturnDone);
        field->setFont(platform::Font::systemFontOfSize(16));
        field->setTextColor(platform::Color::blackColor());
        field->setBackgroundColor(platform::Color::clearColor());
        field->setDelegate(this);
        auto iconView = bundleImageView(icon);
        iconView->setFrame({5, 0, 30, 30});
        field->setLeftView(iconView);
        std::weak_ptr<VIZeriVURRealNameView> weak = std::static_pointer_cast<VIZeriVURRealNameView>(shared_from_this());
        field->setBeginEditingHandler([weak](VTTextField& editing) {
            if (auto self = weak.lock())
                self->beginEditing(editing);
        });
    };

    auto nameRow = std::make_shared<platform::View>(Rect {20, bottomOf(infoBox) + 10, cw - 40, static_cast<double>(r)});
    m_realNameView->addSubview(nameRow);
    m_nameField = std::make_shared<VTTextField>(Rect {10, 0, nameRow->frame().size.width - 10, static_cast<double>(r)});
    setUpField(m_nameField, "请输入姓名", "user_icon");
    nameRow->addSubview(m_nameField);

    auto cardRow = std::make_shared<platform::View>(Rect {20, bottomOf(nameRow) + 10, cw - 40, static_cast<double>(r)});
    m_realNameView->addSubview(cardRow);
    // Holds the document number, which submit() sends as "cardId".
    m_payPwdField = std::make_shared<VTTextField>(
        Rect {10, 0, cardRow->frame().size.width - 20, static_cast<double>(r)});
    setUpField(m_payPwdField, "请输入证件号码", "group");
    cardRow->addSubview(m_payPwdField);

    m_confirmButton = std::make_shared<platform::Button>(
        Rect {20, bottomOf(cardRow) + 10, cw - 40, static_cast<double>(r)});
    m_confirmButton->setBackgroundColor(kOrange);
    m_confirmButton->layer().cornerRadius = 5;
    m_confirmButton->setTag(kConfirmTag);
    m_confirmButton->setTitle("确认");
    m_confirmButton->setTitleColor(platform::Color::whiteColor());
    m_confirmButton->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->GetRealName();
    });
    m_realNameView->addSubview(m_confirmButton);
}

void VIZeriVURRealNameView::initWithView(const std::shared_ptr<platform::View>& view)
{
    // Without a parent nothing is added and the view stays transparent.
    if (!view)
        return;
    view->addSubview(shared_from_this());
    platform::Animation::animateWithDuration(0, [this] { setAlpha(1); });
}

void VIZeriVURRealNameView::NavigationButton()
{
    // Closing calls neither m_success nor m_failure. A submission already sent is not stopped: its
    // callbacks own the view and still report the outcome later.
    resignResponder();
    removeFromSuperview();
}

void VIZeriVURRealNameView::resignResponder()
{
    // Which field is being edited is not tracked, so both give up the keyboard. Both must exist,
    // so the subviews have to be built before this is called.
    m_nameField->resignFirstResponder();
    m_payPwdField->resignFirstResponder();
}

void VIZeriVURRealNameView::touchesBegan()
{
    resignResponder();
}

bool VIZeriVURRealNameView::textFieldShouldReturn(platform::TextField& field)
{
    // The return key only ends editing; it neither moves to the other field nor submits.
    field.resignFirstResponder();
    return true;
}

platform::Rect VIZeriVURRealNameView::editingCardFrame() const
{
    // The same frame whatever the orientation and screen: the card the keyboard leaves room for.
    const double W = frame().size.width;
    const double H = frame().size.height;
    // At 800 by 400 this gives x 160, y 10 and a width of 480. In portrait the card becomes
    // narrower than it opened: at a width of 400 it is 240 wide instead of 360.
    return {m_backView->frame().size.width / 5, (H - kEditingCardHeight) / 2 - 20, W * 3 / 5, kEditingCardHeight};
}

void VIZeriVURRealNameView::beginEditing(VTTextField& field)
{
    const double W = frame().size.width;
    const double H = frame().size.height;
    // The number field sits lower on the card, so it is lifted 20 further. The card's own frame
    // moves inside the lifted image, so the two shifts add up.
    double lift = &field == m_nameField.get() ? -60 : -80;
    platform::Animation::animateWithDuration(kMoveDuration, [this, W, H, lift] {
        m_backView->setFrame({0, lift, W, H});
        m_realNameView->setFrame(editingCardFrame());
    });
}

void VIZeriVURRealNameView::textFieldDidEndEditing(platform::TextField&)
{
    // In portrait nothing moves back.
    if (!isLandscape())
        return;
    const double W = frame().size.width;
    const double H = frame().size.height;
    // The image returns to the top, but the card keeps its editing frame, 20 above the centre, and
    // not the frame it opened with.
    platform::Animation::animateWithDuration(kMoveDuration, [this, W, H] {
        m_backView->setFrame({0, 0, W, H});
        m_realNameView->setFrame(editingCardFrame());
    });
}

void VIZeriVURRealNameView::showToast(const std::string& text)
{
    // There is no window once the view has been taken off screen, for example when a reply arrives
    // after the person closed the form; the message then goes out without one.
    if (auto shownIn = window()) {
        // Headless the log is the screen.
        logPlain("toast: " + text);
        platform::Toast::show(shownIn, text);
    } else {
        showAccountToast(text);
    }
}

void VIZeriVURRealNameView::GetRealName()
{
    // Done before the test of m_submitting, so the keyboard goes away even when a repeated tap is
    // otherwise ignored.
    resignResponder();
    if (m_submitting)
        return;
    const std::string& name = m_nameField->text();
    const std::string& cardNumber = m_payPwdField->text();
    // The checks stop at the first failure, so the person sees one message at a time. The name is
    // only tested for being empty; the other checks concern the number.
    if (name.empty()) {
        showToast("请输入姓名");
        return;
    }
    if (!CharacterTools::isTextViewString(cardNumber)) {
        showToast("证件号含有非法字符");
        return;
    }
    if (cardNumber.empty()) {
        showToast("请输入证件号");
        return;
    }
    if (CharacterTools::IsChinese(cardNumber)) {
        showToast("证件号格式错误");
        return;
    }
    submit();
}

void VIZeriVURRealNameView::submit()
{
    // Returns before m_submitting is set, so the confirm button stays usable.
    if (m_submitUrl.empty()) {
        logError("VIZeriVUR: no account server address; the real-name form is not sent");
        return;
    }
    HTTPTools::Params params;
    // No stored token: the field is left out, as an empty one would be.
    if (auto token = TokenStore::token())
        params["token"] = *token;
    // The order of these assignments does not matter: the map sorts its keys to cardId, realName,
    // timestamp, token before they are signed.
    params["realName"] = m_nameField->text();
    params["timestamp"] = CharacterTools::getCurrentTime();
    params["cardId"] = m_payPwdField->text();

    // Both are set before the request starts and each callback resets both; setting them
    // afterwards could lock the form if a callback ran during the call.
    m_submitting = true;
    m_confirmButton->setEnabled(false);
    // Strong, unlike in the button handlers: the view must outlive its removal from the screen
    // until the request ends, and the reference goes when the request's callbacks are released.
    auto self = std::static_pointer_cast<VIZeriVURRealNameView>(shared_from_this());
    HTTPTools::getdata(
        m_submitUrl, params, m_settings,
        [self](const JsonReply& reply) {
            self->m_submitting = false;
            self->m_confirmButton->setEnabled(true);
            // Shown while the view may still have its window; after the removal below the toast
            // would have to do without it.
            self->showToast("实名认证成功");
            self->removeFromSuperview();
            // Called last, so the form is already unlocked and off the screen when the host's code
            // runs.
            if (self->m_success)
                self->m_success(reply);
        },
        [self](const HTTPFailure& failure) {
            self->m_submitting = false;
            self->m_confirmButton->setEnabled(true);
            // No reply at all: the dialog stays as it is for another try. The request layer has
            // told the person of a time-out; any other cut is told here.
            if (failure.kind == HTTPFailure::Kind::Transport) {
                if (failure.error.code != static_cast<int>(platform::UrlError::TimedOut))
                    self->showToast(kSubmitFailed);
                // m_failure is not called here, so the host hears nothing of an attempt that got
                // no reply.
                return;
            }
            // A body that was not JSON leaves no reply, so the message is none, the toast shows
            // kSubmitFailed and m_failure receives an empty optional.
            std::optional<std::string> msg = failure.reply ? failure.reply->text("msg") : std::nullopt;
            logPlain(describeText(msg));
            // An error page or a refusal without a message still tells the person it failed.
            self->showToast(msg && !msg->empty() ? *msg : std::string(kSubmitFailed));
            // The form stays open after a refusal, so this can be called more than once for the
            // same view.
            if (self->m_failure)
                self->m_failure(failure.reply);
        });
}

} // namespace ostrel
