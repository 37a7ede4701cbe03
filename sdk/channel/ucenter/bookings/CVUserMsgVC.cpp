/*
 * Runs the message centre: it loads pages of messages, shows them as rows, and opens a message's
 * web page on a tap. A tap on an unread message also posts a read mark, and the row changes when
 * the server confirms it. Replies arrive through weak references and are checked against the
 * current list, which may have changed since the request.
 */
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/core/state/ReplyField.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgCell.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

// "c" holds the rows; "allnum" counts pages.
CVUserMsgVC::CVUserMsgVC(std::shared_ptr<const PageServices> services)
    : PagedList(std::move(services), "Mynews/listnews",
                {.holder = nullptr, .keys = {"c", "nowpage", "allnum"}, .checksStatus = true})
{
}

void CVUserMsgVC::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    navTitleL()->setText("消息中心");
    navTitleL()->sizeToFit();
    // Gives the table its frame before the first load. The cell class must also be registered
    // before rows are asked for, so the refresh comes last.
    viewWillLayoutSubviews();
    auto table = tableView();
    table->registerCell(CVUserMsgCell::kClassName, [] { return CVUserMsgCell::create(); });
    table->setRowHeight(82);
    tableViewDidTriggerHeaderRefresh();
}

void CVUserMsgVC::viewWillLayoutSubviews()
{
    const double top = navigationBarHeight();
    const platform::Rect bounds = view()->bounds();
    tableView()->setFrame({0, top, bounds.width(), bounds.height() - top});
}

PageServices::Params CVUserMsgVC::pageParams(int pagecode) const
{
    return {
        {"username", valueOf(m_services->userName)},
        {"channel", valueOf(m_services->chanelid)},
        {"pagecode", std::to_string(pagecode)},
    };
}

std::vector<CVUserMsgModel> CVUserMsgVC::modelsFromPage(const Value* lists) const
{
    // A message without its id would be marked read with an empty one.
    return lists ? readModels<CVUserMsgModel>(rowsWithIds(*lists, "id", "Mynews/listnews"))
                 : std::vector<CVUserMsgModel> {};
}

std::shared_ptr<platform::TableViewCell> CVUserMsgVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVUserMsgCell>(table.dequeueReusableCell(CVUserMsgCell::kClassName));
    // A row outside the list leaves the dequeued cell with whatever it showed before.
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void CVUserMsgVC::didSelectRow(platform::TableView&, int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return;
    // A copy, so the title, address and id stay valid here even if the list is replaced during the
    // calls below.
    const CVUserMsgModel model = dataSource()[static_cast<std::size_t>(row)];
    auto web = m_services->channel->scenes.scene<CVSuWebVC>(CVSuWebVC::kStoryboard);
    // Falls back to a plainly constructed page when the scenes give none.
    if (!web)
        web = std::make_shared<CVSuWebVC>();
    web->name = model.title;
    web->url = model.url;
    web->isShowSuperVc = true;
    if (auto navigation = navigationController())
        navigation->pushViewController(web, true);
    // The page opens without waiting for the read mark, and a message already read sends no
    // request.
    if (!model.isRead())
        readNewsWithModel(model, row);
}

void CVUserMsgVC::readNewsWithModel(const CVUserMsgModel& model, int row)
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"id", model.msgId},
        {"username", valueOf(m_services->userName)},
    };
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // The reply may come after the caller's `model` is gone, so the closure carries its own copy
    // of the id.
    const std::string msgId = model.msgId;
    // A failed request changes nothing locally: the message stays unread, and the next tap on it
    // posts again.
    m_services->postForm(
        "Mynews/news", params,
        [weak, msgId, row](const Value& reply) {
            auto self = std::static_pointer_cast<CVUserMsgVC>(weak.lock());
            if (!self || replyInt(reply, "a") != 1)
                return;
            // The list may have been read again meanwhile: mark the row only if it still holds
            // the message.
            auto& models = self->dataSource();
            // If message 7 was tapped at row 2 and a reload put message 9 there, the ids differ
            // and row 2 stays as it is. The row check covers a list that became shorter.
            if (row >= 0 && static_cast<std::size_t>(row) < models.size()
                && models[static_cast<std::size_t>(row)].msgId == msgId) {
                models[static_cast<std::size_t>(row)].status = "1";
                self->tableView()->reloadRow(row);
            }
            // Runs even when the row was not found, since the server has confirmed the mark either
            // way.
            if (self->refreshBlock)
                self->refreshBlock();
        },
        [] {});
}

} // namespace ostrel::channel
