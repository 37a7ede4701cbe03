/*
 * Lists the user's coupons for one status at a time, under a strip of three tabs. The selected tab
 * sets m_status, which goes into the parameters of each page request and also decides the
 * background of the rows. A tab change therefore stores the new status first and then triggers a
 * refresh, and the paged base class turns the reply into rows through modelsFromPage().
 */
#include "sdk/channel/ucenter/coupon/CVSuMyCouponVC.h"
#include "sdk/channel/core/state/ReplyField.h"

#include "platform/ui/Animation.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponCell.h"

namespace ostrel::channel {

using platform::Button;
using platform::Rect;

// Dropping stale replies matters here because a tab can change while a page of the former status
// is still on its way.
CVSuMyCouponVC::CVSuMyCouponVC(std::shared_ptr<const PageServices> services)
    : PagedList(std::move(services), "Sdkhomexiao/mycoupon",
                {.holder = nullptr, .keys = {}, .checksStatus = false, .dropsStaleReplies = true})
{
}

void CVSuMyCouponVC::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    navTitleL()->setText("我的抵扣券");
    navTitleL()->sizeToFit();
    // Must match the tab that topView() preselects, and must be set before the first refresh reads
    // it.
    m_status = "1";
    view()->addSubview(topView());
    auto table = tableView();
    table->setBackgroundColor({245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1});
    table->registerCell(CVSuMyCouponCell::kClassName, [] { return CVSuMyCouponCell::create(); });
    table->setRowHeight(100);
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVSuMyCouponVC::viewWillLayoutSubviews()
{
    // topView() makes the strip if needed, so this works on the first pass too. With a navigation
    // bar of 88 the strip ends at 88 + 45 = 133, and in bounds 812 high the table gets 679.
    const double top = bottom(*topView());
    const Rect bounds = view()->bounds();
    tableView()->setFrame({0, top, bounds.width(), bounds.height() - top});
}

std::shared_ptr<platform::View> CVSuMyCouponVC::topView()
{
    if (m_topView)
        return m_topView;
    const double y = navigationBarHeight();
    const double w = view()->bounds().width();
    const double h = 45;
    auto strip = std::make_shared<platform::View>(Rect {0, y, w, h});
    strip->setBackgroundColor(platform::Color::whiteColor());
    m_topView = strip;

    auto indicator = std::make_shared<platform::View>(Rect {0, h - 3, 40, 3});
    indicator->setBackgroundColor(colorWithHexString("#4958A7"));
    const char* titles[] = {"可用", "已使用", "不可用"};
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    for (int i = 0; i < 3; ++i) {
        // At a width of 375 the tabs start at 0, 125 and 250, each 125 wide, with tags 10, 11 and
        // 12. Titles and m_statusArr share this order, so both must change together.
        auto button = std::make_shared<Button>(Rect {i * w / 3, 0, w / 3, h});
        button->setTag(kFirstTabTag + i);
        button->setTitle(titles[i]);
        button->setTitleColor(colorWithHexString("#959697"));
        button->setTitleColor(colorWithHexString("#4958A7"), Button::State::Disabled);
        button->setTitleFont(platform::Font::systemFontOfSize(15));
        // The handler is stored in the button itself, so a strong pointer to it would keep the
        // button alive forever.
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton] {
            auto self = std::static_pointer_cast<CVSuMyCouponVC>(weak.lock());
            if (auto tapped = weakButton.lock(); self && tapped)
                self->btnClick(tapped);
        });
        strip->addSubview(button);
        // The disabled state doubles as the selected look, and also keeps the current tab from
        // being tapped again.
        if (i == 0) {
            button->setEnabled(false);
            button->setTitleFont(platform::Font::systemFontOfSize(16));
            m_nowBtn = button;
            setCenterX(*indicator, centerX(*button));
        }
    }
    strip->addSubview(indicator);
    m_indicator = indicator;
    return strip;
}

void CVSuMyCouponVC::btnClick(const std::shared_ptr<Button>& button)
{
    auto now = m_nowBtn.lock();
    if (!button || button == now)
        return;
    // Maps the tag back to a status: tag 11 gives index 1 and so "2". A button with a tag outside
    // the strip's range is ignored.
    const int index = button->tag() - kFirstTabTag;
    if (index < 0 || index >= static_cast<int>(m_statusArr.size()))
        return;
    button->setEnabled(false);
    if (now)
        now->setEnabled(true);
    auto indicator = m_indicator.lock();
    // The block captures locals by reference, so it has to run before btnClick() returns.
    platform::Animation::animateWithDuration(0.25, [&] {
        button->setTitleFont(platform::Font::systemFontOfSize(16));
        if (now)
            now->setTitleFont(platform::Font::systemFontOfSize(15));
        if (indicator)
            setCenterX(*indicator, centerX(*button));
    });
    m_nowBtn = button;
    // The status is stored before the refresh because pageParams() reads it when the request is
    // built.
    m_status = m_statusArr[static_cast<std::size_t>(index)];
    tableViewDidTriggerHeaderRefresh();
}

PageServices::Params CVSuMyCouponVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)},
        {"gid", valueOf(m_services->gameID)},
        {"cpsId", valueOf(m_services->chanelid)},
        {"appid", valueOf(m_services->appID)},
        {"status", m_status},
        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
        {"pagecode", std::to_string(pagecode)},
    };
}

std::vector<CVSuCouponModel> CVSuMyCouponVC::modelsFromPage(const Value* lists) const
{
    // A page without a list counts as one with no coupons.
    return lists ? readModels<CVSuCouponModel>(*lists) : std::vector<CVSuCouponModel> {};
}

std::shared_ptr<platform::TableViewCell> CVSuMyCouponVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuMyCouponCell>(table.dequeueReusableCell(CVSuMyCouponCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size()) {
        cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
        // The status comes from the selected tab, not from the coupon, so the rows of a tab share
        // one background.
        cell->setStatus(m_status);
    }
    return cell;
}

} // namespace ostrel::channel
