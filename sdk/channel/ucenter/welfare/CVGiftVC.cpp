/*
 * Shows gifts of one type in a card that grows with its rows. The chosen button, held in m_nowBtn,
 * drives everything: a tap changes it and calls loadData, which turns its tag into the type to
 * request. The reply replaces dataSource, sets the height held in tableViewH, lays out the card
 * and reloads the table. A claim made in a cell comes back through doRefrsh to the same loadData.
 */
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"

#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/welfare/CVGiftCell.h"

namespace ostrel::channel {

namespace {

constexpr const char* kTypeTitles[] = {"游戏礼包", "VIP礼包", "充值礼包"};
constexpr double kButtonsHeight = 44;

} // namespace

CVGiftVC::CVGiftVC(std::shared_ptr<const PageServices> services)
    : m_services(std::move(services))
{
}

void CVGiftVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    buildScene();
    // Set-up.
    view()->setBackgroundColor(platform::Color::clearColor());
    // Must come before loadData, which sends nothing while no button is chosen.
    m_nowBtn = oneBtn;
    tableView->registerCell(CVGiftCell::kClassName, [] { return CVGiftCell::create(); });
    tableView->setRowHeight(kRowHeight);
    setShadowWithRadius(*giftView, 10);
    loadData();
}

void CVGiftVC::buildScene()
{
    giftView = std::make_shared<platform::View>();
    giftView->setBackgroundColor(platform::Color::whiteColor());
    view()->addSubview(giftView);
    btnsView = std::make_shared<platform::View>();
    giftView->addSubview(btnsView);
    // weak_from_this needs the controller to be held by a shared_ptr already, so the scene is
    // built on view load and not in the constructor.
    std::weak_ptr<ViewController> weak = weak_from_this();
    int tag = kFirstTypeTag;
    for (const char* title : kTypeTitles) {
        auto button = std::make_shared<platform::Button>();
        button->setTitle(title);
        button->setTitleColor(colorWithHexString("#333333"));
        button->setTitleColor(platform::Color::whiteColor(), platform::Button::State::Selected);
        button->setTag(tag++);
        // The button stores this handler, so holding itself strongly in it would be a cycle.
        std::weak_ptr<platform::Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton] {
            auto self = std::static_pointer_cast<CVGiftVC>(weak.lock());
            if (auto tapped = weakButton.lock(); self && tapped)
                self->doBtnClick(tapped);
        });
        btnsView->addSubview(button);
        // True just for the first title, as oneBtn is empty until then.
        if (!oneBtn) {
            oneBtn = button;
            // The first type starts chosen.
            button->setSelected(true);
            button->setBackgroundColor(colorWithHexString("#6137E7"));
        }
    }
    tableView = std::make_shared<platform::TableView>();
    tableView->setDataSource(this);
    giftView->addSubview(tableView);
    tableViewH.constant = 0;
    layoutCard();
}

// Places the card from the view's width and tableViewH, so it has to run again after that height
// changes. The buttons share the width equally: for a view 375 wide the card is 343, and each of
// three buttons gets about 114.3.
void CVGiftVC::layoutCard()
{
    const double width = view()->bounds().width() - 32;
    const auto& buttons = btnsView->subviews();
    btnsView->setFrame({0, 0, width, kButtonsHeight});
    const double buttonWidth = buttons.empty() ? 0 : width / static_cast<double>(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setFrame({static_cast<double>(i) * buttonWidth, 7, buttonWidth, 30});
    tableView->setFrame({0, kButtonsHeight, width, tableViewH.constant});
    giftView->setFrame({16, 0, width, kButtonsHeight + tableViewH.constant});
}

// A tap on the type already chosen is ignored, so it neither resets the colours nor sends another
// request.
void CVGiftVC::doBtnClick(const std::shared_ptr<platform::Button>& button)
{
    auto now = m_nowBtn.lock();
    if (!button || button == now)
        return;
    button->setBackgroundColor(colorWithHexString("#6137E7"));
    button->setSelected(true);
    if (now) {
        now->setBackgroundColor(platform::Color::clearColor());
        now->setSelected(false);
    }
    // Set before loadData, which reads the type from m_nowBtn.
    m_nowBtn = button;
    loadData();
}

void CVGiftVC::loadData()
{
    auto now = m_nowBtn.lock();
    if (!m_services || !m_services->postForm || !now)
        return;
    PageServices::Params params {
        {"appid", valueOf(m_services->appID)},
        {"gid", valueOf(m_services->gameID)},
        {"username", valueOf(m_services->userName)},
        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
        {"lx", std::to_string(now->tag() - kFirstTypeTag)},
    };
    // The page may be gone when the reply comes; the callbacks then find no controller and do
    // nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postForm(
        kPath, params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVGiftVC>(weak.lock());
            // A reply that is no list of gifts leaves the page as it was.
            if (!self || !reply.isArray())
                return;
            // A gift without its id would be claimed with an empty one.
            self->dataSource = *rowsWithIds(reply, "id", kPath).asArray();
            // The table is made as high as its content: three gifts give 360, and with the 44 of
            // the buttons the card becomes 404 high. An empty list gives 0 and leaves just the
            // buttons.
            self->tableViewH.constant = kRowHeight * static_cast<double>(self->dataSource.size());
            self->layoutCard();
            self->tableView->reloadData();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVGiftVC>(weak.lock()))
                KVDMessage::showMessage(std::string("服务器错误"), self->view());
        });
}

std::shared_ptr<platform::TableViewCell> CVGiftVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVGiftCell>(table.dequeueReusableCell(CVGiftCell::kClassName));
    if (!cell || row < 0 || static_cast<std::size_t>(row) >= dataSource.size())
        return cell;
    cell->services = m_services;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The closure is stored in a cell that the page's table may keep, so it holds the page weakly.
    // It picks up whichever type is chosen when it runs.
    cell->doRefrsh = [weak] {
        if (auto self = std::static_pointer_cast<CVGiftVC>(weak.lock()))
            self->loadData();
    };
    cell->setDic(dataSource[static_cast<std::size_t>(row)]);
    return cell;
}

} // namespace ostrel::channel
