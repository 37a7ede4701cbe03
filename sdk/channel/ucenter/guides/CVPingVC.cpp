/*
 * Runs the comment list page on CommentList, supplying the path, the request parameters and the
 * parsing of rows, with a banner, a sort menu and an input around the table. viewDidLoad sets the
 * sort, adds the views and triggers the first refresh. A menu choice stores its index in flag and
 * refreshes again, and pageParams sends flag as px. Selecting a row pushes a CVPingTwoVC for its
 * comment, and tapping the banner pushes the rules page.
 */
#include "sdk/channel/ucenter/guides/CVPingVC.h"

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/guides/CVPingCell.h"
#include "sdk/channel/ucenter/guides/CVPingTwoVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

using platform::Color;

CVPingVC::CVPingVC(std::shared_ptr<const PageServices> services)
    : CommentList(std::move(services), kPath)
{
}

std::vector<std::shared_ptr<CVPingModel>> CVPingVC::modelsFromPage(const Value* lists) const
{
    // The rows go through rowsWithIds before they become models, since the detail page sends a
    // comment's id back as comments_id and pid. A null list gives no models.
    return lists ? CVPingModel::modelsFromReply(rowsWithIds(*lists, "id", kPath))
                 : std::vector<std::shared_ptr<CVPingModel>> {};
}

void CVPingVC::viewDidLoad()
{
    CommentList::viewDidLoad();
    view()->setBackgroundColor(Color::clearColor());
    view()->addSubview(picView());
    // Set before the first refresh, because pageParams reads it. 1 is the index of "按热度", the
    // title the menu starts with, so the three must change together.
    flag = 1;
    // A title's position is the px value sent for it, so reordering the titles changes what each
    // choice asks the server for.
    menuArr = {"按时间", "按热度"};
    view()->addSubview(topView());
    auto table = tableView();
    table->registerCell(CVPingCell::kClassName, [] { return CVPingCell::create(); });
    table->setRowHeight(platform::TableView::kAutomaticDimension);
    table->setBackgroundColor(Color::clearColor());
    setShowRefreshHeader(true);
    tableViewDidTriggerHeaderRefresh();
    view()->addSubview(inputView());
    layoutPage();
}

void CVPingVC::viewWillAppear(bool animated)
{
    CommentList::viewWillAppear(animated);
    layoutPage();
}

void CVPingVC::viewWillLayoutSubviews()
{
    // The sort bar is first made in viewDidLoad; until then a layout pass is ignored, as
    // layoutPage would make the banner, bar and menu too early.
    if (m_topView)
        layoutPage();
}

void CVPingVC::layoutPage()
{
    const platform::Rect bounds = view()->bounds();
    const double h = inputView()->heightThatFits();
    // The input is placed first because the table ends at its top. On a 600 high page with a 50
    // high input, the input starts at 550, the banner takes 0 to 44, the sort bar 54 to 84 and the
    // table 84 to 550, 466 high.
    inputView()->setFrame({0, bounds.height() - h, bounds.width(), h});
    picView()->setFrame({0, 0, bounds.width(), 44});
    topView()->setFrame({0, picView()->frame().maxY() + 10, bounds.width(), 30});
    const double top = topView()->frame().maxY();
    tableView()->setFrame({0, top, bounds.width(), inputView()->frame().y() - top});
}

std::shared_ptr<platform::ImageView> CVPingVC::picView()
{
    if (!m_picView) {
        m_picView = std::make_shared<platform::ImageView>();
        m_picView->setImage(sdkImageNamed("cv_tab_ping_topPic.png"));
        m_picView->setUserInteractionEnabled(true);
        // A strong capture would let the page keep itself alive through its own image view. The
        // static cast holds because the pointer is taken from this very CVPingVC.
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_picView->addGestureRecognizer(
            std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer&) {
                if (auto self = std::static_pointer_cast<CVPingVC>(weak.lock()))
                    self->goToRoleVC();
            }));
    }
    return m_picView;
}

std::shared_ptr<platform::View> CVPingVC::topView()
{
    if (!m_topView) {
        m_topView = std::make_shared<platform::View>(platform::Rect {0, 0, view()->bounds().width(), 30});
        auto caption = std::make_shared<platform::Label>(platform::Rect {16, 0, 100, 30});
        caption->setText("游戏点评");
        caption->setTextColor(Color::blackColor());
        caption->setFontSize(15);
        caption->setBold(true);
        m_topView->addSubview(caption);
        m_topView->addSubview(menu());
    }
    return m_topView;
}

std::shared_ptr<platform::DropdownMenu> CVPingVC::menu()
{
    if (!m_menu) {
        const double screenWidth = platform::Screen::main().bounds().width();
        // Placed by the screen's width, not the bar's: 80 wide and starting 96 from the right edge
        // leaves a margin of 16. On a 375 wide screen it starts at 279.
        m_menu = std::make_shared<platform::DropdownMenu>(platform::Rect {screenWidth - 96, 0, 80, 30});
        m_menu->setBackgroundColor(Color::clearColor());
        m_menu->setDataSource(this);
        m_menu->setDelegate(this);
        m_menu->setTitle("按热度");
        m_menu->setTitleFont(platform::Font::systemFontOfSize(12), true);
        const Color darkGray {0.333f, 0.333f, 0.333f, 1};
        m_menu->setTitleColor(darkGray);
        m_menu->setTitleAlignment(0);
        m_menu->setTitleEdgeInsets({0, 15, 0, 0});
        m_menu->setRotateIcon(sdkImageNamed("cv_tab_autoArrow.png"));
        m_menu->setRotateIconSize({15, 15});
        m_menu->setOptionFont(platform::Font::systemFontOfSize(12));
        m_menu->setOptionTextColor(darkGray);
        m_menu->setOptionTextAlignment(1);
        m_menu->setOptionBackgroundColor({240 / 255.0f, 240 / 255.0f, 240 / 255.0f, 1});
        m_menu->setOptionSeparatorColor(Color::whiteColor());
        m_menu->setOptionIconSize({1, 1});
    }
    return m_menu;
}

std::string CVPingVC::titleForOption(platform::DropdownMenu&, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < menuArr.size() ? menuArr[static_cast<std::size_t>(index)]
                                                                          : std::string();
}

void CVPingVC::dropdownMenuDidSelectOption(platform::DropdownMenu&, int index)
{
    // The index is stored before the refresh, so that the request is built with the new sort.
    // Choosing the current option again also reloads the list.
    flag = index;
    tableViewDidTriggerHeaderRefresh();
}

void CVPingVC::goToRoleVC()
{
    auto navigation = navigationController();
    // The services are needed for the base address below, and without a navigation controller
    // there is nowhere to push, so either one missing makes the tap do nothing.
    if (!navigation || !m_services)
        return;
    if (auto web = CVSuTabBarVC::makeWebPage(m_services, "评论规则", m_services->apiBaseUrl + kRulesPath, true))
        navigation->pushViewController(web, true);
}

PageServices::Params CVPingVC::pageParams(int pagecode) const
{
    return {
        {"appid", valueOf(m_services->appID)},
        {"gid", valueOf(m_services->gameID)},
        {"username", valueOf(m_services->userName)},
        {"cpsId", valueOf(m_services->chanelid)},
        {"px", std::to_string(flag)},
        {"pagecode", std::to_string(pagecode)},
    };
}

std::shared_ptr<platform::TableViewCell> CVPingVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVPingCell>(table.dequeueReusableCell(CVPingCell::kClassName));
    // A row outside the data returns the cell without giving it a model, and a failed dequeue or
    // cast returns null.
    if (!cell || row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return cell;
    cell->setServices(m_services);
    cell->setMyVC(weak_from_this());
    cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void CVPingVC::didSelectRow(platform::TableView&, int row)
{
    auto navigation = navigationController();
    if (!navigation || row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return;
    auto detail = std::make_shared<CVPingTwoVC>(m_services);
    // Handed over before the push, because the detail page reads it while loading its view. It is
    // the row's own object, not a copy, so a change made to it there, such as the kept header
    // height, is also seen by this list.
    detail->headModel = dataSource()[static_cast<std::size_t>(row)];
    navigation->pushViewController(detail, true);
}

} // namespace ostrel::channel
