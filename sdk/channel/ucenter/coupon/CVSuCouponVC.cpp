/*
 * Shows the coupons of the current game, account and sub-account, and posts claims for them.
 * Loading the view builds the buttons and starts the first fetch, whose reply replaces
 * dataSource(), and the row callbacks read from there. A tapped row and the claim-all button both
 * go through claim(), which reports the outcome and then runs a follow-up: the first marks its own
 * row as claimed, the second fetches the list again. Reply and tap handlers hold the controller
 * weakly, so they do nothing once it is gone.
 */
#include "sdk/channel/ucenter/coupon/CVSuCouponVC.h"

#include "platform/app/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponCell.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponVC.h"

namespace ostrel::channel {

using platform::Rect;

CVSuCouponVC::CVSuCouponVC(std::shared_ptr<const PageServices> services)
    : m_services(std::move(services))
{
}

void CVSuCouponVC::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    _initUI();
}

void CVSuCouponVC::_initUI()
{
    navTitleL()->setText("抵扣券领取");
    navTitleL()->sizeToFit();
    auto button = navBtn();
    auto holder = std::make_shared<platform::View>(button->bounds());
    holder->addSubview(button);
    navigationItem().rightBarButtonItem = std::make_shared<platform::BarButtonItem>(holder);

    // The band below the list holds the scene's two buttons.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Turns a member function into a tap handler. The controller owns the buttons and the buttons
    // own their handlers, so a strong pointer here would form a cycle and keep the scene alive.
    auto action = [weak](void (CVSuCouponVC::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock()))
                (self.get()->*method)();
        };
    };
    m_allBtn = std::make_shared<platform::Button>();
    m_allBtn->setTitle("一键领取");
    m_allBtn->addTouchUpInside(action(&CVSuCouponVC::getAllCoupons));
    m_boxBtn = std::make_shared<platform::Button>();
    m_boxBtn->setTitle("前往盒子");
    m_boxBtn->addTouchUpInside(action(&CVSuCouponVC::goToBox));
    view()->addSubview(m_allBtn);
    view()->addSubview(m_boxBtn);

    auto table = tableView();
    table->setBackgroundColor({245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1});
    table->registerCell(CVSuCouponCell::kClassName, [] { return CVSuCouponCell::create(); });
    // Layout is run by hand here because the two buttons have only just been made and have no
    // frames yet.
    viewWillLayoutSubviews();
    tableViewDidTriggerHeaderRefresh();
}

void CVSuCouponVC::viewWillLayoutSubviews()
{
    auto window = platform::Application::shared().keyWindow();
    const bool inset = window && window->safeAreaInsets().bottom > 0;
    // Worked example with a bottom inset and bounds of 375 by 812: the list starts at 155 and is
    // 812 - 155 - 106 = 551 high, so the band begins at 706. Each button is (375 - 48) / 2 = 163.5
    // wide, at x 16 and 195.5, which leaves 16 on both sides and between them.
    const double top = inset ? 155 : 131;
    const double bottom = inset ? 106 : 72;
    const Rect bounds = view()->bounds();
    tableView()->setFrame({0, top, bounds.width(), bounds.height() - top - bottom});
    const double band = bounds.height() - bottom;
    const double half = (bounds.width() - 48) / 2;
    // The buttons are null until _initUI() has made them, and a layout pass may come before that.
    if (m_allBtn)
        m_allBtn->setFrame({16, band + 14, half, 44});
    if (m_boxBtn)
        m_boxBtn->setFrame({32 + half, band + 14, half, 44});
}

std::shared_ptr<platform::Button> CVSuCouponVC::navBtn()
{
    // Made once and kept, so repeated calls return the same button and its handler is added a
    // single time.
    if (!m_navBtn) {
        auto button = std::make_shared<platform::Button>(Rect {0, 0, 80, 25});
        button->setTitle("我的抵扣券");
        button->setTitleColor({1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1});
        button->setTitleFont(platform::Font::systemFontOfSize(14));
        std::weak_ptr<platform::ViewController> weak = weak_from_this();
        button->addTouchUpInside([weak] {
            if (auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock()))
                self->goToMyCouponVC();
        });
        m_navBtn = button;
    }
    return m_navBtn;
}

void CVSuCouponVC::goToMyCouponVC()
{
    if (auto navigation = navigationController())
        navigation->pushViewController(std::make_shared<CVSuMyCouponVC>(m_services), true);
}

void CVSuCouponVC::goToBox()
{
    if (m_services)
        openOutside(valueOf(m_services->iosWapBoxUrl));
}

void CVSuCouponVC::toast(const std::string& text)
{
    KVDMessage::showMessage(text, view());
}

void CVSuCouponVC::tableViewDidTriggerHeaderRefresh()
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"username", valueOf(m_services->userName)},    {"type", "ios"},
        {"cpsId", valueOf(m_services->chanelid)},       {"gid", valueOf(m_services->gameID)},
        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
    };
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        "Sdkdetailxiao/couponlists", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock());
            if (!self)
                return;
            // A value other than 1 in "a" is a refusal whose text is in "b"; the rows already
            // shown stay.
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            // An absent or null list passes the check below and is read as rows; a value of
            // another type that is no array stops there, with the shown list untouched.
            const Value& data = reply["c"]["data"];
            if (!data.isNil() && !data.isArray() && data.type() != Value::Type::Null) {
                // Not a list of coupons: keep what is shown.
                self->tableViewDidFinishTriggerHeader(true, false);
                return;
            }
            // A coupon without its id would be claimed with an empty one.
            self->dataSource() = readModels<CVSuCouponModel>(rowsWithIds(data, "cid", "Sdkdetailxiao/couponlists"));
            // One page holds every coupon.
            self->setPage(1);
            self->setTotalPage(1);
            self->setShowRefreshFooter(true);
            self->tableViewDidFinishTriggerHeader(true, true);
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock()))
                self->tableViewDidFinishTriggerHeader(true, false);
        });
}

double CVSuCouponVC::heightForRow(platform::TableView&, int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return 0;
    // Claimed coupons stay in dataSource() with no height, so table rows and list indexes keep
    // matching. With three coupons and the middle one claimed, the heights are 110, 0 and 110, and
    // the last is still row 2.
    return dataSource()[static_cast<std::size_t>(row)].isGet() ? 0 : kRowHeight;
}

std::shared_ptr<platform::TableViewCell> CVSuCouponVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuCouponCell>(table.dequeueReusableCell(CVSuCouponCell::kClassName));
    if (!cell || row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return cell;
    const auto& model = dataSource()[static_cast<std::size_t>(row)];
    // Cells are reused, so the flag is set both ways: a cell hidden for a claimed coupon must show
    // again for an open one.
    cell->setHidden(model.isGet());
    cell->setModel(model);
    return cell;
}

void CVSuCouponVC::didSelectRow(platform::TableView&, int row)
{
    if (!m_services || !m_services->postCoupon || row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return;
    const auto& model = dataSource()[static_cast<std::size_t>(row)];
    // A claimed row is closed: nothing of it is left to tap.
    if (model.isGet())
        return;
    PageServices::Params params {
        {"cid", model.cid},
        {"username", valueOf(m_services->userName)},
        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
    };
    // The id is copied because `model` refers into dataSource(), which a refresh may replace
    // before the reply arrives.
    const std::string cid = model.cid;
    claim("Sdkdetailxiao/getcoupon", params, [row, cid](CVSuCouponVC& self) {
        // The list may have been read again meanwhile: close the row only if it is still the
        // claimed coupon.
        auto& models = self.dataSource();
        if (static_cast<std::size_t>(row) < models.size() && models[static_cast<std::size_t>(row)].cid == cid) {
            // The model is marked before the reload, since heightForRow() and cellForRow() decide
            // from it whether the row is closed.
            models[static_cast<std::size_t>(row)].is_get = "1";
            self.tableView()->reloadRow(row);
        }
    });
}

void CVSuCouponVC::getAllCoupons()
{
    if (!m_services || !m_services->postCoupon)
        return;
    PageServices::Params params {
        {"gid", valueOf(m_services->gameID)},
        {"username", valueOf(m_services->userName)},
        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
    };
    // The server may have refused some of the claims: show what it holds now rather than an
    // empty list.
    claim("Sdkdetailxiao/getcouponall", params, [](CVSuCouponVC& self) { self.tableViewDidTriggerHeaderRefresh(); });
}

// Both callers have checked m_services and its postCoupon, which are used here without another
// test. `claimed` is moved into the reply handler because it has to outlive this call, and it runs
// only for a reply whose "a" is 1, with a controller that is still alive.
void CVSuCouponVC::claim(const char* path, const PageServices::Params& params,
                         std::function<void(CVSuCouponVC&)> claimed)
{
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postCoupon(
        path, params,
        [weak, claimed = std::move(claimed)](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock());
            if (!self)
                return;
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            self->toast("领取成功");
            claimed(*self);
        },
        [weak] {
            // This is the handler for a request that failed; refusals by the server come through
            // the reply handler above with their own text.
            if (auto self = std::static_pointer_cast<CVSuCouponVC>(weak.lock()))
                self->toast("服务器错误");
        });
}

} // namespace ostrel::channel
