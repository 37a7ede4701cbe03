/*
 * Lists the bills of one kind of value under an income tab and an expense tab. kind() selects an
 * entry of a static table, which supplies the texts, paths and filter entries. A tab tap or a menu
 * choice updates the shared state (`m_nowBtn`, `m_url`, `m_menuArr`, `m_flag`) and then triggers a
 * header refresh. The state must be complete before that refresh, because pagePath() and
 * pageParams() build the request from it.
 */
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"

#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/coins/CVSuBillCell.h"

namespace ostrel::channel {

using platform::Button;
using platform::Rect;

namespace {

constexpr platform::Color kDarkGray {1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1};

// One kind of bill: its texts, and per tab its path and filter entries (none: no menu).
struct BillKind {
    const char* show;
    const char* title;
    const char* incomePath;
    const char* expensePath;
    std::vector<std::string> incomeEntries;
    std::vector<std::string> expenseEntries;
};

// `kind` is the integer value of CVSuBillVC::Kind, which is private to the class. The entries
// stand in the order of that enum (0 platform coins, 1 star coins, 2 vouchers), and the index is
// not checked, so a new kind needs its entry at the same position.
const BillKind& billKind(int kind)
{
    static const BillKind kinds[] = {
        {"平台币", "平台币明细", "Userexpand/getptblog", "Userexpand/payptblog", {}, {}},
        {"星币", "星币明细", "Sdkhome/getstarcoinlog", "Sdkhome/paystarcoinlog", {"后台发放", "金币兑换"}, {}},
        {"代金券",
         "代金券明细",
         "Sdkhome/getdjqlog",
         "Sdkhome/paydjqlog",
         {"后台代充", "金币兑换", "渠道代充"},
         {"游戏充值", "代理撤回"}},
    };
    return kinds[kind];
}

} // namespace

// Page 1 changes with the tab and the filter; the path is the selected tab's.
CVSuBillVC::CVSuBillVC(std::shared_ptr<const PageServices> services)
    : PagedList(std::move(services), std::string(),
                {.holder = "c", .keys = {}, .checksStatus = true, .dropsStaleReplies = true})
{
}

// Evaluated again on each tab tap, so the flags must not change once the view has loaded;
// otherwise the title and the paths would come from different kinds.
CVSuBillVC::Kind CVSuBillVC::kind() const
{
    return isPtb ? Kind::PlatformCoins : isStars ? Kind::StarCoins : Kind::Vouchers;
}

void CVSuBillVC::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    // _initUI() writes to the label and panel made here, so the scene has to be built first.
    buildScene();
    _initUI();
}

// The scene's top panel: the kind label, the two tabs and the indicator under the selected one.
void CVSuBillVC::buildScene()
{
    const double width = view()->bounds().width();
    m_bgView = std::make_shared<platform::View>(Rect {0, navigationBarHeight(), width, 90});
    m_bgView->setBackgroundColor(platform::Color::whiteColor());
    m_showL = std::make_shared<platform::Label>(Rect {16, 8, 120, 20});
    m_showL->setFontSize(15);
    m_bgView->addSubview(m_showL);
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    auto makeTab = [&](const char* title, double x) {
        auto button = std::make_shared<Button>(Rect {x, 48, width / 2, 38});
        button->setTitle(title);
        button->setTitleColor(colorWithHexString("#959697"));
        // The button owns its handler, so holding the button strongly in it would be a cycle that
        // never frees. The controller is held weakly for the same reason.
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton] {
            auto self = std::static_pointer_cast<CVSuBillVC>(weak.lock());
            if (auto tapped = weakButton.lock(); self && tapped)
                self->doTypeBtnClick(tapped);
        });
        m_bgView->addSubview(button);
        return button;
    };
    m_oneBtn = makeTab("收入", 0);
    m_twoBtn = makeTab("支出", width / 2);
    // At y 87 and 3 high, it sits on the bottom edge of the 90-point panel. Its x of 0 is
    // provisional until viewWillLayoutSubviews() centres it under the selected tab.
    m_indicator = std::make_shared<platform::View>(Rect {0, 87, 40, 3});
    m_indicator->setBackgroundColor(colorWithHexString("#4958A7"));
    m_bgView->addSubview(m_indicator);
    view()->addSubview(m_bgView);
}

void CVSuBillVC::_initUI()
{
    view()->setBackgroundColor({250 / 255.0f, 250 / 255.0f, 250 / 255.0f, 1});
    const BillKind& bill = billKind(static_cast<int>(kind()));
    m_showL->setText(bill.show);
    navTitleL()->setText(bill.title);
    m_menuArr = bill.incomeEntries;
    m_url = bill.incomePath;
    navTitleL()->sizeToFit();
    m_nowBtn = m_oneBtn;
    // Platform coins have no entries, so no menu is added to their panel.
    if (!m_menuArr.empty()) {
        menu()->setTitle(m_menuArr.front());
        m_bgView->addSubview(menu());
    }
    auto table = tableView();
    table->setBackgroundColor(platform::Color::clearColor());
    table->registerCell(CVSuBillCell::kClassName, [] { return CVSuBillCell::create(); });
    table->setRowHeight(45);
    // Needs `m_nowBtn` set above to place the indicator, and gives the table its frame before the
    // first page is requested.
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVSuBillVC::viewWillLayoutSubviews()
{
    // A layout pass that comes before buildScene() has no panel to measure from.
    if (!m_bgView)
        return;
    if (auto now = m_nowBtn.lock())
        setCenterX(*m_indicator, centerX(*now));
    // With a navigation bar of 64 points the panel ends at 154 and the table starts at 159. On a
    // view 375 wide the side margins of 16 leave 343, the width the bill cell is laid out for.
    const double top = bottom(*m_bgView) + 5;
    const Rect bounds = view()->bounds();
    tableView()->setFrame({16, top, bounds.width() - 32, bounds.height() - top});
}

std::shared_ptr<platform::DropdownMenu> CVSuBillVC::menu()
{
    if (!m_menu) {
        auto menu = std::make_shared<platform::DropdownMenu>(Rect {0, 0, 100, 30});
        menu->setBackgroundColor(platform::Color::clearColor());
        // A starting title; _initUI() and doTypeBtnClick() replace it with the first entry
        // whenever there are entries.
        menu->setTitle("后台代充");
        menu->setTitleFont(platform::Font::systemFontOfSize(12), true);
        menu->setTitleColor(kDarkGray);
        menu->setTitleAlignment(0);
        menu->setTitleEdgeInsets({0, 15, 0, 0});
        menu->setRotateIcon(sdkImageNamed("cv_tab_autoArrow.png"));
        menu->setRotateIconSize({15, 15});
        menu->setOptionFont(platform::Font::systemFontOfSize(12));
        menu->setOptionTextColor(kDarkGray);
        menu->setOptionBackgroundColor(platform::Color::whiteColor());
        menu->setOptionSeparatorColor({240 / 255.0f, 240 / 255.0f, 240 / 255.0f, 1});
        menu->setOptionTextAlignment(1);
        menu->setOptionIconSize({1, 1});
        // The controller hands itself over as a plain pointer, so a menu obtained from menu() must
        // not be used after the controller is gone.
        menu->setDataSource(this);
        menu->setDelegate(this);
        m_menu = menu;
    }
    return m_menu;
}

std::string CVSuBillVC::titleForOption(platform::DropdownMenu&, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < m_menuArr.size() ? m_menuArr[static_cast<std::size_t>(index)]
                                                                            : std::string();
}

void CVSuBillVC::dropdownMenuDidSelectOption(platform::DropdownMenu&, int index)
{
    // Filters are counted from 1 in the request: the third voucher income entry has index 2 and is
    // sent as "3".
    m_flag = index + 1;
    tableViewDidTriggerHeaderRefresh();
}

// Switches tabs: moves the indicator, picks the path and filter entries for the new tab, resets
// the filter and reloads. A null button or the tab already selected causes no reload.
void CVSuBillVC::doTypeBtnClick(const std::shared_ptr<Button>& button)
{
    if (!button || button == m_nowBtn.lock())
        return;
    setCenterX(*m_indicator, centerX(*button));
    m_nowBtn = button;
    const BillKind& bill = billKind(static_cast<int>(kind()));
    const bool income = button == m_oneBtn;
    m_url = income ? bill.incomePath : bill.expensePath;
    switch (kind()) {
    case Kind::PlatformCoins:
        menu()->setHidden(true);
        break;
    case Kind::StarCoins:
        // The expense tab has no filter and leaves the income entries in place.
        menu()->setHidden(!income);
        if (income)
            m_menuArr = bill.incomeEntries;
        break;
    case Kind::Vouchers:
        menu()->setHidden(false);
        // Vouchers have a filter on both tabs, with three entries for income and two for expense,
        // so the entries are swapped along with the path.
        m_menuArr = income ? bill.incomeEntries : bill.expenseEntries;
        break;
    }
    if (!m_menuArr.empty())
        menu()->setTitle(m_menuArr.front());
    // The filter returns to the first entry, in step with the title set above. Going from the
    // third income filter of vouchers to expense therefore shows "游戏充值" and sends "1", not the old
    // "3".
    m_flag = 1;
    tableViewDidTriggerHeaderRefresh();
}

PageServices::Params CVSuBillVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)}, {"appid", valueOf(m_services->appID)},  {"type", "ios"},
        {"screen", std::to_string(m_flag)},          {"pagecode", std::to_string(pagecode)},
    };
}

std::vector<Value> CVSuBillVC::modelsFromPage(const Value* lists) const
{
    return lists ? dictionariesOf(*lists) : std::vector<Value> {};
}

std::shared_ptr<platform::TableViewCell> CVSuBillVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuBillCell>(table.dequeueReusableCell(CVSuBillCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size()) {
        cell->setDic(dataSource()[static_cast<std::size_t>(row)]);
        // Follows setDic() because the amount is read from the stored entry. The selected tab
        // decides the sign for every row.
        cell->setIsGet(m_nowBtn.lock() == m_oneBtn);
    }
    return cell;
}

} // namespace ostrel::channel
