/*
 * Builds the coin top-up page in code, turns the chosen preset or typed text into an amount
 * string, and places the order through app pay or WeChat H5 pay. loadView creates the views,
 * viewDidLoad then runs _initUI, which needs them to exist, and doPay passes m_money to
 * buyByAlipay or buyByWx. Three members steer a payment: m_priceBtn is the selected preset, empty
 * once typing begins; m_nowBtn is the pay way; m_money is settled in doPay just before the order.
 * Callbacks hold the page weakly, so a late reply does not touch a page that is gone.
 */
#include "sdk/channel/ucenter/coins/CVSuPtbVC.h"

#include "platform/loop/RunLoop.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/pay/CVPayAPI.h"
#include "sdk/channel/core/pay/CVPayPlug.h"
#include "sdk/channel/core/pay/CVWebPayVC.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"

namespace ostrel::channel {

using platform::Button;
using platform::Rect;
using platform::View;

namespace {

constexpr platform::Color kGrey {220 / 255.f, 220 / 255.f, 220 / 255.f, 1};

platform::Color accent()
{
    return colorWithHexString("#6137E7");
}

// The amount field tells the page when editing begins, as its delegate hears it.
class PriceField : public platform::TextField {
public:
    using TextField::TextField;
    // May stay empty, since didBeginEditing checks it before the call. loadView sets it while it
    // still holds the field as a PriceField, because m_priceF knows it just as a TextField.
    std::function<void(platform::TextField&)> onBegin;

protected:
    void didBeginEditing() override
    {
        TextField::didBeginEditing();
        if (onBegin)
            onBegin(*this);
    }
};

// An order the server refused: the spinner goes and the server's message shows.
auto orderRefused(std::weak_ptr<platform::ViewController> weak)
{
    // Both pay ways pass this as their failure handler. It holds the page weakly, so an order
    // still on its way does not keep a closed page alive.
    return [weak](const Value& message) {
        auto self = weak.lock();
        if (!self)
            return;
        platform::ProgressIndicator::hideOn(self->view());
        KVDMessage::showMessage(message.string(), self->view());
    };
}

} // namespace

// Splits the text at the first point into whole and tenth digits, then rebuilds it without leading
// zeros. "007.5" gives "7.5", ".5" gives "0.5" and "5." gives "5.0", while "1.25", "0.0", "." and
// an empty text give none. Working on characters instead of a floating-point number avoids any
// rounding.
std::optional<std::string> CVSuPtbVC::typedAmount(const std::string& text)
{
    std::string whole;
    std::string tenth;
    bool point = false;
    for (char c : text) {
        // A second point fails this test and is no digit either, so "1.2.3" ends in the refusal
        // below, as do signs, spaces and letters.
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            std::string& part = point ? tenth : whole;
            part += c;
        } else {
            return std::nullopt;
        }
    }
    // More than one decimal place would be charged as something else than typed.
    if ((whole.empty() && tenth.empty()) || tenth.size() > 1)
        return std::nullopt;
    // For a text of zeros, find_first_not_of returns npos and the min turns that into the length,
    // so "000" becomes empty. The zero check below relies on this.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (tenth.empty())
        tenth = "0";
    // By now a whole part of zeros is empty and a missing tenth is "0", so this one test catches
    // "0", "00.0" and "0." alike.
    if (whole.empty() && tenth == "0")
        return std::nullopt;
    return (whole.empty() ? "0" : whole) + "." + tenth;
}

CVSuPtbVC::CVSuPtbVC(ChannelServices& services)
    : m_channel(services)
{
}

void CVSuPtbVC::loadView()
{
    const Rect screen = platform::Screen::main().bounds();
    auto content = std::make_shared<View>(screen);
    content->setBackgroundColor({250 / 255.f, 250 / 255.f, 250 / 255.f, 1});
    // The page must already be owned by a shared_ptr here; otherwise this pointer is empty and
    // taps find no page to act on.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The page owns the buttons and the field, so closures that held the page strongly would form
    // a cycle and it would never be freed.
    auto self = [weak] { return std::static_pointer_cast<CVSuPtbVC>(weak.lock()); };

    m_iconView = std::make_shared<platform::ImageView>(Rect {15, 15, 50, 50});
    m_nameL = std::make_shared<platform::Label>(Rect {75, 15, 200, 22});
    m_ptbL = std::make_shared<platform::Label>(Rect {75, 42, 200, 22});
    for (const auto& view : {std::static_pointer_cast<View>(m_iconView), std::static_pointer_cast<View>(m_nameL),
                             std::static_pointer_cast<View>(m_ptbL)})
        content->addSubview(view);

    m_moneyView = std::make_shared<View>(Rect {10, 80, screen.width() - 20, 200});
    m_priceView = std::make_shared<View>(Rect {10, 10, screen.width() - 40, 120});
    for (int i = 0; i < static_cast<int>(kPrices.size()); ++i) {
        // The six buttons form three columns, 110 apart, and two rows, 60 apart: index 4 lands at
        // x 110, y 60. The second row ends at 110, inside the 120 high m_priceView.
        auto button = std::make_shared<Button>(Rect {(i % 3) * 110.0, (i / 3) * 60.0, 100, 50});
        // The tag carries the index into kPrices: tag 13 is index 3, the amount "100".
        // doSelectedPriceBtn and doPay both turn it back into an amount this way.
        button->setTag(kFirstPriceTag + i);
        button->setTitle(std::string(kPrices[i]) + "元");
        button->layer().borderWidth = 1;
        // The button stores the closure, so a strong pointer to itself in there would keep it
        // alive for good.
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([self, weakButton] {
            if (auto page = self())
                page->doSelectedPriceBtn(weakButton.lock());
        });
        m_priceView->addSubview(button);
    }
    m_moneyView->addSubview(m_priceView);
    auto field = std::make_shared<PriceField>(Rect {10, 140, screen.width() - 40, 40});
    field->setPlaceholder("请输入其他金额");
    field->onBegin = [self](platform::TextField& typed) {
        if (auto page = self())
            page->textFieldDidBeginEditing(typed);
    };
    m_priceF = field;
    m_moneyView->addSubview(m_priceF);
    content->addSubview(m_moneyView);

    // Builds one pay-way row and stores its parts in the members passed by reference. A row is 50
    // high, so the rows at 300 and 360 leave a gap of 10.
    auto payWay = [&](double y, const char* title, std::shared_ptr<View>& panel, std::shared_ptr<Button>& button,
                      std::shared_ptr<platform::ImageView>& mark) {
        panel = std::make_shared<View>(Rect {10, y, screen.width() - 20, 50});
        button = std::make_shared<Button>(Rect {0, 0, screen.width() - 20, 50});
        button->setTitle(title);
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([self, weakButton] {
            if (auto page = self())
                page->payTypeBtnClick(weakButton.lock());
        });
        mark = std::make_shared<platform::ImageView>(Rect {screen.width() - 60, 15, 20, 20});
        panel->addSubview(button);
        panel->addSubview(mark);
        content->addSubview(panel);
    };
    payWay(300, "App支付", m_aliView, m_alipayBtn, m_alipayIcon);
    payWay(360, "微信支付", m_wxView, m_wxBtn, m_wxIcon);
    // This marks app pay as chosen on screen; _initUI points m_nowBtn at the same button, and the
    // two must agree.
    m_alipayBtn->setSelected(true);
    m_alipayIcon->setImage(sdkImageNamed("crv_pay_btnSelectedBg.png"));
    m_wxIcon->setImage(sdkImageNamed("crv_pay_btnNormalBg.png"));

    m_payBtn = std::make_shared<Button>(Rect {20, 440, screen.width() - 40, 44});
    m_payBtn->setTitle("立即支付");
    m_payBtn->addTouchUpInside([self] {
        if (auto page = self())
            page->doPay();
    });
    content->addSubview(m_payBtn);
    setView(content);
}

void CVSuPtbVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    _initUI();
}

void CVSuPtbVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Once, when the panels first have their frames.
    if (m_isLayout)
        return;
    m_isLayout = true;
    for (const auto& panel : {m_moneyView, m_aliView, m_wxView})
        setShadowWithCornerRadius(*panel, 5, 5, {0, 0});
}

void CVSuPtbVC::_initUI()
{
    navigationItem().title = "平台币充值";
    m_priceF->setDelegate(this);
    // Each tag in this range was given to a button in loadView, so presetButton finds one for
    // each.
    for (int tag = kFirstPriceTag; tag < kFirstPriceTag + static_cast<int>(kPrices.size()); ++tag)
        presetButton(tag)->layer().borderColor = tag == kFirstPriceTag ? accent() : kGrey;
    // Looks a key up without adding it to dataDic, as operator[] would; an absent key gives an
    // empty optional.
    auto found = [this](const char* key) {
        auto value = dataDic.find(key);
        return value == dataDic.end() ? std::optional<std::string>() : std::optional<std::string>(value->second);
    };
    setGameIconWithUrlStr(*m_iconView, found("avatar").value_or(""), "cv_noPic.png");
    m_nameL->setText(describe(m_channel.share.userName()));
    m_ptbL->setText(describe(found("money")));
    m_nowBtn = m_alipayBtn;
    // The first preset, "10", starts out selected to match the accent border drawn above, so
    // paying right away orders that amount.
    m_money = kPrices[0];
    m_priceBtn = presetButton(kFirstPriceTag);
    // The balance text set above is what the presenter passed in; this asks the server for the
    // current one.
    paySuccess();
}

std::shared_ptr<Button> CVSuPtbVC::presetButton(int tag) const
{
    // m_priceView is null until loadView has run; the empty list then leads to the null result.
    for (const auto& view : m_priceView ? m_priceView->subviews() : std::vector<std::shared_ptr<View>> {}) {
        if (view->tag() == tag)
            return std::dynamic_pointer_cast<Button>(view);
    }
    return nullptr;
}

void CVSuPtbVC::doSelectedPriceBtn(const std::shared_ptr<Button>& button)
{
    if (!button)
        return;
    if (m_priceF->isFirstResponder())
        m_priceF->resignFirstResponder();
    // An amount is either preset or typed, so leftover text goes. This stands before the
    // same-button check and therefore runs for a tap on the selected preset too.
    if (!m_priceF->text().empty())
        m_priceF->setText("");
    // Empty once typing has begun, since textFieldDidBeginEditing resets it. Tapping the preset
    // that was chosen earlier then selects it again.
    auto previous = m_priceBtn.lock();
    if (button == previous)
        return;
    button->layer().borderColor = accent();
    if (previous)
        previous->layer().borderColor = kGrey;
    m_priceBtn = button;
    const int index = button->tag() - kFirstPriceTag;
    if (index >= 0 && index < static_cast<int>(kPrices.size()))
        m_money = kPrices[index];
}

void CVSuPtbVC::textFieldDidBeginEditing(platform::TextField&)
{
    if (auto selected = m_priceBtn.lock())
        selected->layer().borderColor = kGrey;
    // With no preset held, doPay reads the field instead. m_money keeps its old value until then,
    // so it is not yet the amount being typed.
    m_priceBtn.reset();
}

bool CVSuPtbVC::textFieldShouldReturn(platform::TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void CVSuPtbVC::touchesBegan()
{
    endEditing();
}

void CVSuPtbVC::endEditing()
{
    // Without a loaded view nothing is being edited, and there is no view to dereference.
    if (isViewLoaded())
        platform::Keyboard::shared().resignInside(*view());
}

void CVSuPtbVC::payTypeBtnClick(const std::shared_ptr<Button>& button)
{
    auto now = m_nowBtn.lock();
    // Without this return, a second tap on the current pay way would select the button and then
    // deselect it again as the old one.
    if (!button || button == now)
        return;
    button->setSelected(true);
    if (now)
        now->setSelected(false);
    // Any button other than m_alipayBtn counts as WeChat pay, both here and in doPay.
    const bool app = button == m_alipayBtn;
    m_alipayIcon->setImage(sdkImageNamed(app ? "crv_pay_btnSelectedBg.png" : "crv_pay_btnNormalBg.png"));
    m_wxIcon->setImage(sdkImageNamed(app ? "crv_pay_btnNormalBg.png" : "crv_pay_btnSelectedBg.png"));
    m_nowBtn = button;
}

void CVSuPtbVC::doPay()
{
    endEditing();
    // A held preset wins over the field. Its amount goes out as kPrices writes it, so the preset
    // 30 is sent as "30" while a typed 30 is sent as "30.0".
    if (auto preset = m_priceBtn.lock()) {
        const int index = preset->tag() - kFirstPriceTag;
        if (index >= 0 && index < static_cast<int>(kPrices.size()))
            m_money = kPrices[index];
    } else {
        auto amount = typedAmount(m_priceF->text());
        // A refused text stops here, before the spinner shows, since it is the order callbacks
        // that hide it again.
        if (!amount) {
            KVDMessage::showMessage(std::string(kInvalidAmount), view());
            return;
        }
        m_money = *amount;
    }
    platform::ProgressIndicator::showOn(view());
    if (m_nowBtn.lock() == m_alipayBtn)
        buyByAlipay();
    else
        buyByWx();
}

// Two replies arrive in turn, first the order and then the payment result, and each looks the page
// up anew because it may have gone in between.
void CVSuPtbVC::buyByAlipay()
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    CVPayAPI(m_channel).doBuyPtbByAlipayWithMoney(
        m_money,
        [weak](const AlipayInfo& info) {
            auto self = std::static_pointer_cast<CVSuPtbVC>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self->view());
            CVPayPlug& plug = CVPayPlug::sharedInstance();
            // The plug is one shared object, so the pay way and the info of this order are set on
            // it before its doPay starts.
            plug.setPayWay(0);
            plug.setAlipayInfo(info);
            plug.doPay(self->m_channel, [weak](unsigned, const std::string& message, const std::optional<PayError>&) {
                auto page = std::static_pointer_cast<CVSuPtbVC>(weak.lock());
                if (!page)
                    return;
                KVDMessage::showMessage(message, page->view());
                // The message text itself is the success signal: this exact string triggers the
                // balance read, and the other two arguments are ignored. If the wording changed,
                // the balance would silently stay old.
                if (message == "充值成功")
                    page->paySuccess();
            });
        },
        orderRefused(weak));
}

void CVSuPtbVC::buyByWx()
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    CVPayAPI(m_channel).doBuyPtbByWxWithMoney(
        m_money,
        [weak](const NotifyServer& reply) {
            auto self = std::static_pointer_cast<CVSuPtbVC>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self->view());
            // A reply without a url text passes an empty string on to the web page.
            CVWebPayVC::pushWxH5(self->m_channel, *self, reply.url.string().value_or(""),
                                 [weak](const std::shared_ptr<CVWebPayVC>& page) {
                                     // The web page is popped even when this page is gone; the
                                     // balance is read only if it still exists. The callback
                                     // carries no payment result, which is why the balance has to
                                     // be asked for.
                                     if (auto navigation = page->navigationController())
                                         navigation->popViewControllerAnimated(true);
                                     if (auto owner = std::static_pointer_cast<CVSuPtbVC>(weak.lock()))
                                         owner->paySuccess();
                                 });
        },
        orderRefused(weak));
}

void CVSuPtbVC::paySuccess()
{
    std::weak_ptr<ViewController> weak = weak_from_this();
    // _initUI calls this from viewDidLoad, so the read is queued instead of starting in the middle
    // of loading.
    platform::dispatchMain([weak] {
        if (auto self = std::static_pointer_cast<CVSuPtbVC>(weak.lock()))
            self->doCheckPtb();
    });
}

void CVSuPtbVC::doCheckPtb()
{
    ShareVale& share = m_channel.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.appID());
    parameters.set("b", share.userName());
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_channel.network.PostCouponURL(
        "Ttbpay/getTTB", parameters,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuPtbVC>(weak.lock());
            // Any other reply leaves the shown balance as it is, and so does a failed request,
            // whose handler is empty.
            if (!self || reply["z"].intValue() != 1)
                return;
            const std::string balance = reply["b"].description();
            self->m_ptbL->setText(balance);
            // Runs after each successful read, including the first one after loading and reads
            // that find the balance unchanged.
            if (self->doRefreshBlock)
                self->doRefreshBlock(balance);
        },
        [](const ChannelHttpError&) {});
}

} // namespace ostrel::channel
