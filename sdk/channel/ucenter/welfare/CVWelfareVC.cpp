/*
 * Lays out three stacked cards, for rebate, welfare text and VIP table, and fills them from one
 * reply. buildScene makes the views with zero heights, _initUI styles them and starts the load,
 * and show() turns the reply into texts, rows and heights. The heights live in the constraint
 * fields fuliH, fuliBottom, tableViewH and tableViewBottom; whoever changes one calls layoutCards
 * to move the frames. The two fold buttons keep their open or closed state in their selected flag.
 */
#include "sdk/channel/ucenter/welfare/CVWelfareVC.h"

#include "platform/text/TextLayout.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/welfare/CVWelfareVipCell.h"

#include <cmath>

namespace ostrel::channel {

using platform::Button;
using platform::Label;
using platform::Rect;

namespace {

// The card captions and the spaces of the scene's layout.
constexpr double kCardX = 16;
constexpr double kCardGap = 12;
constexpr double kCaptionBottom = 40;
constexpr double kFanliHeight = 80;
// Room for the fold button below a text or table that can fold.
constexpr double kButtonRoom = 36;

// Cuts blanks from both ends and leaves those inside: an ideographic space, then "a b" and a line
// break, gives "a b". A text of blanks alone gives an empty string.
std::string trimmed(const std::string& text)
{
    // White space and line breaks, ASCII and the ideographic space.
    static const std::string kBlanks = " \t\n\r\v\f";
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The ideographic space takes three bytes in UTF-8, hence the steps of 3. Callers check that
    // three bytes remain, which keeps the position inside the string.
    auto ideographicAt = [&](std::size_t at) { return text.compare(at, 3, "\u3000") == 0; };
    while (begin < end) {
        if (kBlanks.find(text[begin]) != std::string::npos)
            ++begin;
        else if (end - begin >= 3 && ideographicAt(begin))
            begin += 3;
        else
            break;
    }
    // Stops at begin, so the two loops cannot cross when the whole text is blank.
    while (end > begin) {
        if (kBlanks.find(text[end - 1]) != std::string::npos)
            --end;
        else if (end - begin >= 3 && ideographicAt(end - 3))
            end -= 3;
        else
            break;
    }
    return text.substr(begin, end - begin);
}

} // namespace

CVWelfareVC::CVWelfareVC(std::shared_ptr<const PageServices> services)
    : m_services(std::move(services))
{
}

void CVWelfareVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    buildScene();
    _initUI();
}

void CVWelfareVC::buildScene()
{
    auto root = view();
    auto card = [&](const char* caption) {
        auto cardView = std::make_shared<platform::View>();
        cardView->setBackgroundColor(platform::Color::whiteColor());
        auto title = std::make_shared<Label>(Rect {16, 12, 200, 20});
        title->setText(caption);
        title->setFontSize(16);
        title->setBold(true);
        cardView->addSubview(title);
        root->addSubview(cardView);
        return cardView;
    };
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Wraps a member function as a tap handler. The weak pointer avoids a cycle from page to view
    // to button and back to the page.
    auto action = [weak](void (CVWelfareVC::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<CVWelfareVC>(weak.lock()))
                (self.get()->*method)();
        };
    };

    fanliView = card("返利");
    fanliL = std::make_shared<Label>();
    fanliL->setFontSize(14);
    fanliL->setNumberOfLines(2);
    fanliView->addSubview(fanliL);
    fanliBtn = std::make_shared<Button>();
    fanliBtn->setTitle("申请返利");
    fanliBtn->addTouchUpInside(action(&CVWelfareVC::doFanliBtnClick));
    fanliView->addSubview(fanliBtn);

    fuliView = card("福利");
    fuliL = std::make_shared<CVShowLabel>();
    fuliL->setFontSize(14);
    fuliView->addSubview(fuliL);
    fuliBtn = std::make_shared<Button>();
    fuliBtn->setTitle("展开");
    fuliBtn->setTitle("收起", Button::State::Selected);
    fuliBtn->addTouchUpInside(action(&CVWelfareVC::showFuliOrClose));
    fuliView->addSubview(fuliBtn);

    vipView = card("VIP");
    tableView = std::make_shared<platform::TableView>();
    tableView->setDataSource(this);
    vipView->addSubview(tableView);
    vipBtn = std::make_shared<Button>();
    vipBtn->setTitle("展开");
    vipBtn->setTitle("收起", Button::State::Selected);
    vipBtn->addTouchUpInside(action(&CVWelfareVC::doVipBtnClick));
    vipView->addSubview(vipBtn);

    // The scene's starting constants: nothing shown yet, room for the fold buttons.
    fuliH.constant = 0;
    fuliBottom.constant = kButtonRoom;
    tableViewH.constant = 0;
    tableViewBottom.constant = kButtonRoom;
    // Hidden until show() knows whether there is enough content to fold.
    fuliBtn->setHidden(true);
    vipBtn->setHidden(true);
    setShadowWithRadius(*fanliView, 10);
    setShadowWithRadius(*fuliView, 10);
    layoutCards();
}

void CVWelfareVC::_initUI()
{
    view()->setBackgroundColor(platform::Color::clearColor());
    setLayerBorderWidth(*fanliBtn, 1, colorWithHexString("#4816CA"));
    setLayerBorderWidth(*vipView, 1, colorWithHexString("#F08726"));
    // Registered before loadData, whose reply reloads the table.
    tableView->registerCell(CVWelfareVipCell::kClassName, [] { return CVWelfareVipCell::create(); });
    tableView->setRowHeight(kRowHeight);
    loadData();
}

// Works from the top down, since each card starts below the one before. With a view 375 wide the
// cards are 343 and their content 311. With the starting constants the second card is at y 104 and
// 76 high, which puts the third at 192.
void CVWelfareVC::layoutCards()
{
    const double width = view()->bounds().width() - 2 * kCardX;
    const double inner = width - 32;
    fanliView->setFrame({kCardX, kCardGap, width, kFanliHeight});
    fanliL->setFrame({16, kCaptionBottom - 4, inner - 90, 36});
    fanliBtn->setFrame({width - 16 - 80, 25, 80, 30});

    fuliView->setFrame(
        {kCardX, fanliView->frame().maxY() + kCardGap, width, kCaptionBottom + fuliH.constant + fuliBottom.constant});
    fuliL->setFrame({16, kCaptionBottom, inner, fuliH.constant});
    // Starts 4 below the text and is 28 high, so it takes 32 of the 36 kept in kButtonRoom.
    fuliBtn->setFrame({(width - 80) / 2, kCaptionBottom + fuliH.constant + 4, 80, 28});

    vipView->setFrame({kCardX, fuliView->frame().maxY() + kCardGap, width,
                       kCaptionBottom + tableViewH.constant + tableViewBottom.constant});
    tableView->setFrame({16, kCaptionBottom, inner, tableViewH.constant});
    vipBtn->setFrame({(width - 80) / 2, kCaptionBottom + tableViewH.constant + 4, 80, 28});
}

// Rounded up, so a fractional line height does not cut the third line: 16.7 a line gives 50.1, and
// so 51.
double CVWelfareVC::threeLines() const
{
    return std::ceil(platform::TextLayout::lineHeight(fuliL->fontSize()) * 3);
}

void CVWelfareVC::loadData()
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"username", valueOf(m_services->userName)},
        {"gid", valueOf(m_services->gameID)},
        {"cpsId", valueOf(m_services->chanelid)},
        {"appid", valueOf(m_services->appID)},
    };
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postForm(
        kPath, params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVWelfareVC>(weak.lock());
            if (!self)
                return;
            // Any code other than 1 shows the reply's message and leaves the cards as they are.
            if (replyInt(reply, "a") != 1) {
                KVDMessage::showMessage(replyText(reply, "b"), self->view());
                return;
            }
            const Value& data = reply["c"];
            // If "c" is no dictionary the page is still filled, from an empty one: the table then
            // has its heading row alone.
            self->show(data.isDictionary() ? data : Value::dictionary());
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVWelfareVC>(weak.lock()))
                KVDMessage::showMessage(std::string("服务器错误"), self->view());
        });
}

// Turns one reply into page state. Texts, rows and constants are all set first, then the frames
// are laid out once and the table reloads.
void CVWelfareVC::show(const Value& data)
{
    fanliL->setText(replyText(data, "fanli"));

    // The column headings are row 0 of the data itself, so they count in the table's height and in
    // the fold test below.
    std::vector<Value> rows {Value(Value::Dictionary {{"item1", Value("等级")}, {"item2", Value("充值")}})};
    if (const Value::Array* list = data["vipList"].asArray()) {
        for (const Value& row : *list) {
            // Entries that are no dictionaries are dropped, as the cells read rows by key.
            if (row.isDictionary())
                rows.push_back(row);
        }
    }
    dataSource = std::move(rows);

    // The same inner width as in layoutCards: 32 for the card's margins and 32 for those inside
    // it. It is set ahead of the text, and rows and maxHeight are read after both.
    fuliL->w = view()->bounds().width() - 64;
    fuliL->setText(trimmed(replyText(data, "box_content")));
    // Up to three lines are shown whole, with no button and so a smaller space below. A longer
    // text starts folded to three lines.
    if (fuliL->rows < 4) {
        fuliH.constant = fuliL->maxHeight;
        fuliBtn->setHidden(true);
        fuliBottom.constant = 16;
    } else {
        fuliH.constant = threeLines();
        fuliBtn->setHidden(false);
        fuliBtn->setSelected(false);
    }

    const auto n = static_cast<double>(dataSource.size());
    tableViewH.constant = kRowHeight * n;
    // The heading counts here: two VIP rows make n 3 and get no button, three make n 4 and do.
    // Unlike the text, the table starts open, so its button starts selected.
    if (n < 4) {
        tableViewBottom.constant = 0;
        vipBtn->setHidden(true);
    } else {
        vipBtn->setHidden(false);
        vipBtn->setSelected(true);
    }
    layoutCards();
    tableView->reloadData();
}

void CVWelfareVC::showFuliOrClose()
{
    // The flag is flipped first; the height is then chosen from the new state, selected meaning
    // open.
    fuliBtn->setSelected(!fuliBtn->isSelected());
    fuliH.constant = fuliBtn->isSelected() ? fuliL->maxHeight : threeLines();
    layoutCards();
}

void CVWelfareVC::doVipBtnClick()
{
    vipBtn->setSelected(!vipBtn->isSelected());
    // The open height is worked out anew from the rows held now, heading included.
    tableViewH.constant = vipBtn->isSelected() ? kRowHeight * static_cast<double>(dataSource.size())
                                               : kFoldedTableHeight;
    layoutCards();
}

void CVWelfareVC::doFanliBtnClick()
{
    // Outside a tab bar controller the lookup gives null and the tap does nothing.
    if (auto tabs = tabBarControllerOf(shared_from_this()))
        tabs->setSelectedIndex(kServiceTabIndex);
}

std::shared_ptr<platform::TableViewCell> CVWelfareVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVWelfareVipCell>(table.dequeueReusableCell(CVWelfareVipCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource.size()) {
        // Set for each row that is filled, not just the first, because a reused cell may have been
        // the heading before.
        cell->setIsFirst(row == 0);
        cell->setDic(dataSource[static_cast<std::size_t>(row)]);
    }
    return cell;
}

} // namespace ostrel::channel
