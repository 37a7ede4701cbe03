/*
 * Opens the recharge page for one game order, fills it with the pay ways the server answers and
 * works out the amount each one would charge. loadToPayVCWithroleid builds and presents the page;
 * viewDidLoad then draws the plain price and calls loadData, whose reply sets the rates and
 * balances and selects the first way. From there a change of pay way, subsidy switch or coupon
 * updates m_order: money stays fixed, couponMoney is derived from it, and realMoney is couponMoney
 * times m_finalDiscount. The subsidy button's selected state is itself part of the calculation, so
 * it has to be set before setPayViewWithPayStyle runs. Callbacks hold the page weakly, because it
 * may be closed before a reply or a tap arrives.
 */
#include "sdk/channel/core/pay/CVPayVC.h"

#include "platform/loop/RunLoop.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/CorvaneSDKBlocks.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/pay/CVCouponsCell.h"
#include "sdk/channel/core/pay/CVCouponsVC.h"
#include "sdk/channel/core/pay/CVPayCell.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/CVBaseNav.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/core/ui/SdkImages.h"

#include <cstdio>

namespace ostrel::channel {

namespace {

const char* kChooseCoupon = "选择抵扣券";
const char* kCouponBlocked = "不可使用";
const char* kBadAmount = "金额格式异常";

// The buffer holds 127 bytes and snprintf cuts what is longer, so this is for short numeric texts;
// names and amounts of free length are joined as strings instead.
template<typename... Args>
std::string format(const char* pattern, Args... args)
{
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The server's rates and balances are read as single-precision numbers.
double singlePrecision(const Value& value)
{
    return static_cast<double>(static_cast<float>(value.doubleValue()));
}

// A discount rate: a number, or a text of one, above 0 and at most 1.
bool isRate(const Value& value)
{
    const bool number = value.type() == Value::Type::Integer || value.type() == Value::Type::Real;
    if (!number && !(value.isString() && URLEncode::isNumber(value.string())))
        return false;
    const double rate = singlePrecision(value);
    return rate > 0 && rate <= 1;
}

// Looks at the sign character alone, so the amount never goes through floating point; an empty
// text does not count as negative.
bool isNegative(const std::string& amount)
{
    return !amount.empty() && amount.front() == '-';
}

// An amount that cannot be converted shows as 0 coins.
std::string coinsText(const std::string& amount)
{
    return format("%lld平台币", URLEncode::coinsRoundedUp(amount).value_or(0));
}

std::string wholeYuanText(const std::string& amount)
{
    return format("%lld元", URLEncode::wholeYuanRoundedUp(amount).value_or(0));
}

} // namespace

// The factories capture services by reference, so services must outlive the scene factory's use of
// them.
void CVPayVC::registerScenes(ChannelServices& services)
{
    services.scenes.registerScene(kStoryboard, kClassName, [&services] { return std::make_shared<CVPayVC>(services); });
    services.scenes.registerScene(CVCouponsVC::kStoryboard, CVCouponsVC::kClassName,
                                  [&services] { return std::make_shared<CVCouponsVC>(services); });
}

CVPayVC::CVPayVC(ChannelServices& services)
    : m_channel(services)
{
}

// The refusals come first, while nothing has changed yet: the helper ball is hidden and the
// callbacks are moved only once the amount is a number and the root controller is free. Each path
// that returns null calls faild once if there is one.
std::shared_ptr<CVPayVC> CVPayVC::loadToPayVCWithroleid(ChannelServices& services, const std::string& roleid,
                                                        const std::string& ServiceID, const std::string& aliPayMoney,
                                                        const std::string& cpExtend, const std::string& productName,
                                                        const std::string& productDesc, Success success, Faild faild)
{
    if (!URLEncode::isNumber(aliPayMoney)) {
        KVDMessage::showMessage(kBadAmount);
        // The game waits for an answer to every pay call: a refused amount is one.
        if (faild)
            faild(kBadAmount, "1", aliPayMoney);
        return nullptr;
    }
    auto window = KVDWindowManager::topWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // One page of the SDK over the game at a time: a pay call while the user centre or the
    // recharge centre of an earlier order is up gets its answer now, instead of a page that
    // could not be shown and so never answers.
    if (!root || root->presentedViewController()) {
        refuseWhileBusy(root ? "另一个页面已打开" : "没有可用的窗口", aliPayMoney, faild);
        return nullptr;
    }
    if (const auto& hide = services.hideHelperBall)
        hide();
    // The scenes are registered on first use: a factory that does not know the page yet gets them
    // here and is asked again.
    auto page = services.scenes.scene<CVPayVC>(kStoryboard);
    if (!page) {
        registerScenes(services);
        page = services.scenes.scene<CVPayVC>(kStoryboard);
    }
    // The values follow CVPayOrder's field order, not the parameter order, and nearly all are
    // strings, so a swap would still compile. The three amounts start equal because no coupon is
    // chosen and no rate is known yet.
    page->m_order = CVPayOrder {roleid,      ServiceID,   cpExtend,    productName, productDesc,
                                aliPayMoney, aliPayMoney, aliPayMoney, std::nullopt};
    page->m_success = std::move(success);
    page->m_faild = std::move(faild);
    // Taken at opening, so that a later logout or switch of account can be told from the account
    // this order belongs to.
    page->m_payer = services.share.userName();
    page->m_subPayer = services.share.subUserName();

    auto navigation = std::make_shared<CVBaseNav>();
    navigation->setRootViewController(page);
    navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FullScreen);
    // A failed presentation undoes the hiding of the helper ball, unless the ball is switched off
    // by isHideSuspend.
    if (!root->presentViewController(navigation, true)) {
        if (const auto& show = services.showHelperBall; show && !services.share.isHideSuspend)
            show();
        // The callback was moved into the page above, so it has to be called from there; the faild
        // parameter no longer holds it.
        refuseWhileBusy("页面无法显示", aliPayMoney, page->m_faild);
        return nullptr;
    }
    return page;
}

// The reason goes to the log only; the person and the game get the same fixed message whatever the
// cause. An empty faild is skipped, since calling an empty std::function throws.
void CVPayVC::refuseWhileBusy(const std::string& reason, const std::string& money, const Faild& faild)
{
    channelLog("充值中心无法打开: " + reason);
    KVDMessage::showMessage(std::string(kPayCentreBusyMessage));
    if (faild)
        faild(kPayCentreBusyMessage, kPayCentreBusyCode, money);
}

void CVPayVC::loadView()
{
    const platform::Rect screen = platform::Screen::main().bounds();
    auto content = std::make_shared<platform::View>(screen);
    double width = screen.width();
    m_productNameL = std::make_shared<platform::Label>(platform::Rect {15, 10, width - 30, 30});
    m_moneyL = std::make_shared<platform::Label>(platform::Rect {15, 40, 150, 25});
    m_realMoneyL = std::make_shared<platform::Label>(platform::Rect {15, 65, 150, 30});
    m_discountL = std::make_shared<platform::Label>(platform::Rect {170, 65, 120, 30});
    // Starts with no height and hidden, and is opened by setBillionRowHeight. The space from 100
    // to 142 is kept free for it, so the coupon button at 150 need not move.
    m_billionView = std::make_shared<platform::View>(platform::Rect {0, 100, width, 0});
    // Centred in the row of 42: 11 above, 20 of button, 11 below.
    m_billionBtn = std::make_shared<platform::Button>(platform::Rect {15, 11, 20, 20});
    m_billionShowL = std::make_shared<platform::Label>(platform::Rect {45, 0, 200, kBillionRowHeight});
    m_billionView->addSubview(m_billionBtn);
    m_billionView->addSubview(m_billionShowL);
    m_billionView->setHidden(true);
    m_couponBtn = std::make_shared<platform::Button>(platform::Rect {15, 150, width - 30, 40});
    m_couponBtn->setTitle(kChooseCoupon);
    m_couponBtn->setTitleColor(colorWithHexString("#6137E7"));
    m_tableView = std::make_shared<platform::TableView>(platform::Rect {0, 200, width, 0});
    m_payBtn = std::make_shared<platform::Button>(platform::Rect {15, screen.height() - 60, width - 30, 44});
    m_payBtn->setTitle("立即支付");
    for (const auto& view :
         std::initializer_list<std::shared_ptr<platform::View>> {m_productNameL, m_moneyL, m_realMoneyL, m_discountL,
                                                                 m_billionView, m_couponBtn, m_tableView, m_payBtn})
        content->addSubview(view);

    // The page owns the view, the view its buttons and the buttons these actions; a strong pointer
    // here would close that circle and the page would never be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto action = [weak](void (CVPayVC::*member)()) {
        return [weak, member] {
            if (auto self = std::static_pointer_cast<CVPayVC>(weak.lock()))
                (self.get()->*member)();
        };
    };
    m_couponBtn->addTouchUpInside(action(&CVPayVC::goToCoupons));
    m_payBtn->addTouchUpInside(action(&CVPayVC::doPay));
    m_billionBtn->addTouchUpInside(action(&CVPayVC::doBillionBtnClick));
    setView(content);
}

// The rates go back to 1 before initUI, which multiplies by m_discount, so the page shows the
// undiscounted price until the reply comes. loadData is last because it puts its progress
// indicator on the finished view.
void CVPayVC::viewDidLoad()
{
    CVBaseVC::viewDidLoad();
    m_dataSource.clear();
    SetBarTitleViewWithTitle("充值中心", sdkImageNamed("crv_pay_titleIcon"));
    view()->setBackgroundColor({250 / 255.0f, 250 / 255.0f, 250 / 255.0f, 1});
    m_tableView->registerCell(CVPayCell::kClassName, [] { return CVPayCell::make(); });
    m_tableView->setRowHeight(CVPayCell::kRowHeight);
    m_tableView->setDataSource(this);
    m_discount = 1;
    m_billionDiscount = 1;
    initUI();
    loadData();
}

// Runs twice for one load: at first with rate 1, then with the server's rate. With a price of 100
// and a rate of 0.8 the second run multiplies "100" by "0.800000" and shows the rate as 8.0折. It
// starts from the full price, so setPayViewWithPayStyle must follow to bring in the coupon and the
// subsidy.
void CVPayVC::initUI()
{
    m_productNameL->setText(m_order.productName);
    m_moneyL->setText(m_order.money + "元");
    m_moneyL->setStrikethrough(false);
    m_order.realMoney = URLEncode::calculateMoney(m_order.money, format("%f", m_discount), "*");
    m_realMoneyL->setText(m_order.realMoney + "元");
    m_discountL->setText(format("（%.1f折）", m_discount * 10));
}

void CVPayVC::loadData()
{
    platform::ProgressIndicator::showOn(view());
    ShareVale& share = m_channel.share;
    Value parameters = Value::dictionary();
    parameters.set("zz", share.userName());
    parameters.set("z", share.appID());
    parameters.set("b", share.gameID());
    parameters.set("bb", share.chanelid());
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_channel.network.PostCouponURL(
        "PayBillion/getPayWayios", parameters,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVPayVC>(weak.lock());
            if (!self)
                return;
            channelLog("结果 = " + reply.toJson().value_or("(null)"));
            // Hidden before the reply is checked, so that none of the early returns below leaves
            // the indicator turning.
            platform::ProgressIndicator::hideOn(self->view());
            if (reply["code"].intValue() != 1) {
                // No message shows no toast.
                const Value& message = reply["msg"];
                KVDMessage::showMessage(message.isNil() ? std::nullopt : std::optional(message.description()),
                                        self->view());
                return;
            }
            const Value::Array* ways = reply["data"].asArray();
            if (!ways) {
                self->toast("数据格式错误");
                return;
            }
            bool billion = reply["billion"].boolValue();
            // A rate outside (0, 1] would pay a negative, a nil or a multiplied amount.
            if (!isRate(reply["discount"]) || (billion && !isRate(reply["b_discount"]))) {
                channelLog("RVLog:PayBillion/getPayWayios answered a discount outside (0, 1]; refused");
                self->toast("数据格式错误");
                return;
            }
            // Members are written only after every check has passed, so a refused reply leaves the
            // page's list and rates as they were.
            self->m_dataSource = *ways;
            self->m_djq = singlePrecision(reply["djq"]);
            self->m_ptb = singlePrecision(reply["ttb"]);
            self->m_xin = singlePrecision(reply["starcoin"]);
            self->m_discount = singlePrecision(reply["discount"]);
            self->setBillionRowHeight(billion ? kBillionRowHeight : 0);
            // This rate was checked above only when the subsidy is offered; without the offer, the
            // row that holds its switch is hidden.
            self->m_billionDiscount = singlePrecision(reply["b_discount"]);
            self->m_isBillionSupportCoupon = reply["coupon"].boolValue();
            // "%.f" rounds to a whole number, which hides the single-precision error: a rate of
            // 0.8 gives 19.9999988 and shows as 优惠20%.
            self->m_billionShowL->setText(format("优惠%.f%%", (1 - self->m_billionDiscount) * 100));
            self->m_tableView->reloadData();
            // The table is made as tall as its rows together, and reloadData comes first so that
            // the rows match the new list.
            self->setTableHeight(static_cast<double>(self->m_dataSource.size()) * CVPayCell::kRowHeight);
            self->initUI();
            // The first way is selected once the list has been shown.
            platform::dispatchMain([weak, billion] {
                // Locked again, because the page can go away between the reply and this later turn
                // of the main loop. An empty list has no first entry to select.
                auto page = std::static_pointer_cast<CVPayVC>(weak.lock());
                if (!page || page->m_dataSource.empty())
                    return;
                page->m_selectedIndex = 0;
                page->showSelection();
                const Value& first = page->m_dataSource.front();
                page->setPayViewWithPayStyle(static_cast<unsigned>(first["z"].intValue()), first["c"].boolValue());
                // This goes through the button's own action, which needs m_selectedIndex set
                // above. It turns the switch on when the first way takes the subsidy; otherwise
                // the person sees the toast that it does not.
                if (billion)
                    page->doBillionBtnClick();
            });
        },
        [weak](const ChannelHttpError&) {
            auto self = std::static_pointer_cast<CVPayVC>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self->view());
            self->toast("服务器错误");
        });
}

// Settles the switch first, then the rate and coupon, then the amount, since each step reads the
// one before. For a price of 100, a coupon of 20 and a rate of 0.9, couponMoney is 80 and
// realMoney 72.
void CVPayVC::setPayViewWithPayStyle(unsigned code, bool isSupprotBillion)
{
    m_payStyle = code;
    if (!isSupprotBillion && m_billionBtn->isSelected()) {
        toast("该支付不支持百亿补贴");
        m_billionBtn->setSelected(false);
    }
    if (m_billionBtn->isSelected() && isSupprotBillion) {
        m_finalDiscount = m_billionDiscount;
        if (m_isBillionSupportCoupon) {
            m_isShowCoupon = true;
        } else {
            m_isShowCoupon = false;
            m_couponBtn->setTitle(kCouponBlocked);
            m_couponBtn->setTitleColor(colorWithHexString("#969696"));
            // The coupon's id and its deduction are dropped together; keeping one would send a
            // coupon that the amount ignores, or the reverse. Turning the subsidy off later does
            // not bring the coupon back, so it has to be chosen again.
            m_order.cid.reset();
            m_order.couponMoney = m_order.money;
        }
    } else {
        m_isShowCoupon = true;
        m_finalDiscount = m_discount;
    }
    // The button's title serves as the mark that coupons were blocked. It is reset only from that
    // text, so the "满…减…" title of a chosen coupon survives a change of pay way.
    if (!m_order.cid && m_isShowCoupon
        && m_couponBtn->titleForState(platform::Button::State::Normal) == kCouponBlocked) {
        m_couponBtn->setTitle(kChooseCoupon);
        m_couponBtn->setTitleColor(colorWithHexString("#6137E7"));
    }
    m_order.realMoney = URLEncode::calculateMoney(m_order.couponMoney, format("%f", m_finalDiscount), "*");
    // Only the labels differ by pay way: way 1 shows coins, 4 and 10 whole yuan, the others the
    // amount with its cents. m_order.realMoney keeps the unrounded figure in each case.
    switch (code) {
    case 1:
        setLinePrice(format("%lld平台币", URLEncode::coinsRoundedToNearest(m_order.money).value_or(0)));
        m_realMoneyL->setText(coinsText(m_order.realMoney));
        break;
    case 4:
    case 10:
        setLinePrice(m_order.money + "元");
        m_realMoneyL->setText(wholeYuanText(m_order.realMoney));
        break;
    default:
        setLinePrice(m_order.money + "元");
        m_realMoneyL->setText(m_order.realMoney + "元");
        break;
    }
    m_discountL->setText(format("（%.1f折）", m_finalDiscount * 10));
}

void CVPayVC::setLinePrice(const std::string& text)
{
    m_moneyL->setText(text);
    m_moneyL->setStrikethrough(true);
}

// Does nothing until a pay way is selected. The button is flipped before the recalculation because
// setPayViewWithPayStyle reads its state to pick the rate.
void CVPayVC::doBillionBtnClick()
{
    const Value* entry = selectedEntry();
    if (!entry)
        return;
    if ((*entry)["c"].intValue() == 1) {
        m_billionBtn->setSelected(!m_billionBtn->isSelected());
        setPayViewWithPayStyle(static_cast<unsigned>((*entry)["z"].intValue()), (*entry)["c"].boolValue());
    } else {
        toast("当前支付不支持百亿补贴");
    }
}

void CVPayVC::goToCoupons()
{
    // Also refuses before the first pay way is set, since m_isShowCoupon starts false.
    if (!m_isShowCoupon) {
        toast("百亿补贴不支持抵扣券");
        return;
    }
    const Value* entry = selectedEntry();
    bool subsidised = m_billionBtn->isSelected() && entry && (*entry)["c"].intValue() == 1;
    // Sets the rate chooseCoupon will multiply by: the subsidy's only if the switch is on and the
    // selected way takes it.
    m_finalDiscount = subsidised ? m_billionDiscount : m_discount;
    auto coupons = m_channel.scenes.scene<CVCouponsVC>(CVCouponsVC::kStoryboard);
    if (!coupons) {
        registerScenes(m_channel);
        coupons = m_channel.scenes.scene<CVCouponsVC>(CVCouponsVC::kStoryboard);
    }
    // The coupon page gets the full price, not the amount less an earlier coupon.
    coupons->money = m_order.money;
    std::weak_ptr<ViewController> weak = weak_from_this();
    coupons->couponsBlock = [weak](const CVCouponsModel& model) {
        if (auto self = std::static_pointer_cast<CVPayVC>(weak.lock()))
            self->chooseCoupon(model);
    };
    coupons->setModalPresentationStyle(ModalPresentationStyle::Custom);
    coupons->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    presentViewController(coupons, true);
}

void CVPayVC::chooseCoupon(const CVCouponsModel& model)
{
    m_order.cid = model.cid;
    m_couponBtn->setTitle("满" + describe(model.pay_money) + "减" + describe(model.coupon_money));
    // Always deducted from the full price, so a second choice replaces the first instead of adding
    // to it. A coupon of 10 on a price of 6 gives -4, which is raised to 0.
    m_order.couponMoney = URLEncode::calculateMoney(m_order.money, model.coupon_money.value_or(""), "-");
    if (isNegative(m_order.couponMoney))
        m_order.couponMoney = "0";
    m_order.realMoney = URLEncode::calculateMoney(m_order.couponMoney, format("%f", m_finalDiscount), "*");
    if (isNegative(m_order.realMoney))
        m_order.realMoney = "0";
    // Vouchers and star coins charge whole yuan: they show the whole-yuan figure here too.
    if (m_payStyle == 1)
        m_realMoneyL->setText(coinsText(m_order.realMoney));
    else if (m_payStyle == 4 || m_payStyle == 10)
        m_realMoneyL->setText(wholeYuanText(m_order.realMoney));
    else
        m_realMoneyL->setText(m_order.realMoney + "元");
}

int CVPayVC::numberOfRows(platform::TableView&)
{
    return static_cast<int>(m_dataSource.size());
}

std::shared_ptr<platform::TableViewCell> CVPayVC::cellForRow(platform::TableView& table, int row)
{
    // The cast relies on viewDidLoad having registered CVPayCell under this same name.
    auto cell = std::static_pointer_cast<CVPayCell>(table.dequeueReusableCell(CVPayCell::kClassName));
    const Value& entry = m_dataSource[static_cast<std::size_t>(row)];
    cell->setDic(entry);
    // The balances are rounded to whole numbers for show, so 99.6 appears as 100; ways without a
    // case here keep whatever setDic put in the cell.
    switch (entry["z"].intValue()) {
    case 10:
        cell->moneyL()->setText(format("（余额:%.f元）", m_xin));
        break;
    case 4:
        cell->moneyL()->setText(format("（余额:%.f元）", m_djq));
        break;
    case 1:
        cell->moneyL()->setText(format("（余额:%.f平台币）", m_ptb));
        break;
    default:
        break;
    }
    // Cells are reused, so the separator and the selection mark are set both ways for each row,
    // not just switched on. With three rows, row 2 is the one without a line.
    cell->line()->setHidden(row == static_cast<int>(m_dataSource.size()) - 1);
    cell->setSelected(row == m_selectedIndex);
    return cell;
}

void CVPayVC::didSelectRow(platform::TableView&, int row)
{
    if (row < 0 || row >= static_cast<int>(m_dataSource.size()))
        return;
    // The index is stored first because showSelection marks rows by it. Choosing the row already
    // selected simply recalculates the same amount.
    m_selectedIndex = row;
    showSelection();
    const Value& entry = m_dataSource[static_cast<std::size_t>(row)];
    setPayViewWithPayStyle(static_cast<unsigned>(entry["z"].intValue()), entry["c"].boolValue());
}

// Updates the cells in place without a reload. A row for which the table gives no cell is skipped,
// and cellForRow marks it from m_selectedIndex when it is made.
void CVPayVC::showSelection()
{
    for (int row = 0; row < m_tableView->numberOfRows(); ++row) {
        if (auto cell = std::dynamic_pointer_cast<CVPayCell>(m_tableView->cellForRow(row)))
            cell->setSelected(row == m_selectedIndex);
    }
}

// The pointer leads into m_dataSource and must not be kept past the call, since a new reply
// replaces the list. The index is -1 before the first selection, which gives null.
const Value* CVPayVC::selectedEntry() const
{
    if (m_selectedIndex < 0 || m_selectedIndex >= static_cast<int>(m_dataSource.size()))
        return nullptr;
    return &m_dataSource[static_cast<std::size_t>(m_selectedIndex)];
}

void CVPayVC::setTableHeight(double height)
{
    platform::Rect frame = m_tableView->frame();
    m_tableView->setFrame({frame.x(), frame.y(), frame.width(), height});
}

void CVPayVC::setBillionRowHeight(double height)
{
    platform::Rect frame = m_billionView->frame();
    m_billionView->setFrame({frame.x(), frame.y(), frame.width(), height});
    // Hidden as well as flattened, because the button and label inside keep their own frames when
    // the row's height becomes 0.
    m_billionView->setHidden(height <= 0);
}

// Shown on the page's own view, unlike the refusals made before a page is up, which name no view.
void CVPayVC::toast(const std::string& text)
{
    KVDMessage::showMessage(text, view());
}

} // namespace ostrel::channel
