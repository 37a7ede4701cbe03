/*
 * Shows the coupon picker: a dimmed full-screen view with a panel that holds two buttons and the
 * coupon table. loadView builds the views; viewDidLoad then sets the margin, prepares the table
 * and starts loadData, whose reply fills m_dataSource and reloads the table. The table asks this
 * object for rows, and a tapped cell leads through choose() to the presenter's couponsBlock.
 * Callbacks hold the controller weakly, so a reply or tap that comes after it is gone does
 * nothing.
 */
#include "sdk/channel/core/pay/CVCouponsVC.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/pay/CVCouponsCell.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/OutsideOpen.h"

namespace ostrel::channel {

double CVCouponsVC::leftMargin()
{
    const platform::Rect screen = platform::Screen::main().bounds();
    bool landscape = screen.width() > screen.height();
    // Returns before the safe area is read, since safe-area insets exist only from iOS 11 on.
    if (!landscape || intValueOf(platform::Device::systemVersion()) < 11)
        return 10;
    auto key = platform::Application::shared().keyWindow();
    // Without a key window there is no inset to read, and the margin stays 10.
    return key && key->safeAreaInsets().bottom > 0 ? 40 : 10;
}

void CVCouponsVC::loadView()
{
    const platform::Rect screen = platform::Screen::main().bounds();
    auto content = std::make_shared<platform::View>(screen);
    content->setBackgroundColor({0, 0, 0, 0.3f});
    // Leaves 10 at each side and 60 above and below: on a 375 x 667 screen the panel is 355 x 547.
    m_couponsView = std::make_shared<platform::View>(
        platform::Rect {10, 60, screen.width() - 20, screen.height() - 120});
    m_couponsView->setBackgroundColor(platform::Color::whiteColor());
    content->addSubview(m_couponsView);
    m_tableView = std::make_shared<platform::TableView>(
        platform::Rect {0, 44, m_couponsView->frame().width(), m_couponsView->frame().height() - 44});
    m_cancelBtn = std::make_shared<platform::Button>(platform::Rect {m_couponsView->frame().width() - 60, 0, 60, 44});
    m_cancelBtn->setTitle("取消");
    m_boxBtn = std::make_shared<platform::Button>(platform::Rect {0, 0, 120, 44});
    m_boxBtn->setTitle("领取更多");
    // Weak because the controller owns the buttons and they own these handlers. The pointer is of
    // the base type, hence the cast in each handler.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_cancelBtn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVCouponsVC>(weak.lock()))
            self->doCancel();
    });
    m_boxBtn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVCouponsVC>(weak.lock()))
            self->goToGameBox();
    });
    m_couponsView->addSubview(m_cancelBtn);
    m_couponsView->addSubview(m_boxBtn);
    setView(content);
}

void CVCouponsVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_couponsView->addSubview(m_tableView);
    m_left = leftMargin();
    platform::Rect panel = m_couponsView->frame();
    // Only the left edge and the width change: a margin of 40 in a view 812 wide gives a panel of
    // 732.
    m_couponsView->setFrame({m_left, panel.y(), view()->frame().width() - 2 * m_left, panel.height()});
    m_tableView->setRowHeight(CVCouponsCell::kRowHeight);
    // Must precede the first request for a row, as cellForRow uses the dequeued cell without a
    // null check.
    m_tableView->registerCell(CVCouponsCell::kClassName, [] { return CVCouponsCell::make(); });
    m_tableView->setDataSource(this);
    loadData();
}

CVCouponsVC::CVCouponsVC(ChannelServices& services)
    : m_channel(services)
{
}

void CVCouponsVC::loadData()
{
    ShareVale& share = m_channel.share;
    Value parameters = Value::dictionary();
    parameters.set("z", share.userName());
    parameters.set("b", share.appID());
    parameters.set("e", share.gameID());
    parameters.set("f", share.chanelid());
    parameters.set("mm", money);
    parameters.set("xiaohao_id", share.xiaohao_id.description());
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The request is built from the session state and the money of this moment, so the presenter
    // has to set money before the view loads.
    m_channel.network.PostCouponURL(
        "payxiao/getcoupons", parameters,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVCouponsVC>(weak.lock());
            if (!self || reply["code"].intValue() != 1)
                return;
            // A coupon without its id would be paid with under an empty or made-up one.
            const Value coupons = rowsWithIds(reply["data"], "cid", "payxiao/getcoupons");
            // The array is dereferenced unchecked, which rests on rowsWithIds returning one
            // whatever "data" held.
            for (const Value& coupon : *coupons.asArray())
                self->m_dataSource.push_back(CVCouponsModel::initWithDictionary(coupon));
            self->m_tableView->reloadData();
        },
        [](const ChannelHttpError&) {});
}

int CVCouponsVC::numberOfRows(platform::TableView&)
{
    return static_cast<int>(m_dataSource.size());
}

std::shared_ptr<platform::TableViewCell> CVCouponsVC::cellForRow(platform::TableView& table, int row)
{
    // The unchecked cast holds because the cells registered under this name are made by
    // CVCouponsCell::make.
    auto cell = std::static_pointer_cast<CVCouponsCell>(table.dequeueReusableCell(CVCouponsCell::kClassName));
    cell->setModel(m_dataSource[static_cast<std::size_t>(row)]);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Replaced along with the model, so a reused cell keeps nothing of its former row.
    cell->couponsBlock = [weak](const CVCouponsModel& model) {
        if (auto self = std::static_pointer_cast<CVCouponsVC>(weak.lock()))
            self->choose(model);
    };
    return cell;
}

void CVCouponsVC::choose(const CVCouponsModel& model)
{
    // Keeps the controller alive to the end of the call: the block or the dismissal may drop the
    // last other reference to it.
    auto keep = shared_from_this();
    if (!couponsBlock)
        return;
    // The presenter gets the coupon before the picker starts to close. Without a block the tap is
    // ignored and the picker stays open.
    couponsBlock(model);
    dismissViewControllerAnimated(true);
}

void CVCouponsVC::goToGameBox()
{
    // Held for the dismissal, as in choose(). The picker closes even when there was no address to
    // open.
    auto keep = shared_from_this();
    // The address comes from the server: only web pages and the box app go outside.
    if (auto box = m_channel.share.iosWapBoxUrl)
        openOutside(*box);
    dismissViewControllerAnimated(true);
}

void CVCouponsVC::doCancel()
{
    auto keep = shared_from_this();
    dismissViewControllerAnimated(true);
}

} // namespace ostrel::channel
