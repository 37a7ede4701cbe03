#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"

#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/login/KVDMessage.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgCell.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

namespace ostrel::channel {

namespace {

std::string valueOf(const std::function<std::string()>& read)
{
    return read ? read() : std::string();
}

} // namespace

CVUserMsgVC::CVUserMsgVC(std::shared_ptr<const PageServices> services)
    : m_services(std::move(services))
{
}

void CVUserMsgVC::viewDidLoad()
{
    CVRefreshViewControllerBase::viewDidLoad();
    navTitleL()->setText("消息中心");
    navTitleL()->sizeToFit();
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

void CVUserMsgVC::tableViewDidTriggerHeaderRefresh()
{
    request(1, true);
}

void CVUserMsgVC::tableViewDidTriggerFooterRefresh()
{
    // The page counter moves when the page has come: a failed request asks the same page again.
    request(page() + 1, false);
}

void CVUserMsgVC::request(int pagecode, bool isHeader)
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"username", valueOf(m_services->userName)},
        {"channel", valueOf(m_services->chanelid)},
        {"pagecode", std::to_string(pagecode)},
    };
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        "Mynews/listnews", params,
        [weak, isHeader](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<CVUserMsgVC>(weak.lock());
            if (!self)
                return;
            if (isHeader && replyInt(reply, "a") != 1) {
                KVDMessage::showMessage(replyText(reply, "b"), self->view());
                return;
            }
            // "allnum" counts pages.
            auto paged = readPagedReply(reply, {"c", "nowpage", isHeader ? "allnum" : nullptr});
            if (!paged) {
                self->tableViewDidFinishTriggerHeader(isHeader, false);
                return;
            }
            auto models = CVUserMsgModel::fromReplies(paged->lists);
            if (isHeader) {
                self->dataSource() = std::move(models);
                self->setTotalPage(paged->totalPage);
            } else {
                self->dataSource().insert(self->dataSource().end(), models.begin(), models.end());
            }
            self->setPage(paged->nowPage);
            if (isHeader)
                self->setShowRefreshFooter(true);
            self->tableViewDidFinishTriggerHeader(isHeader, true);
        },
        [weak, isHeader] {
            if (auto self = std::static_pointer_cast<CVUserMsgVC>(weak.lock()))
                self->tableViewDidFinishTriggerHeader(isHeader, false);
        });
}

std::shared_ptr<platform::TableViewCell> CVUserMsgVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVUserMsgCell>(table.dequeueReusableCell(CVUserMsgCell::kClassName));
    if (cell && row >= 0 && static_cast<std::size_t>(row) < dataSource().size())
        cell->setModel(dataSource()[static_cast<std::size_t>(row)]);
    return cell;
}

void CVUserMsgVC::didSelectRow(platform::TableView&, int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataSource().size())
        return;
    const CVUserMsgModel model = dataSource()[static_cast<std::size_t>(row)];
    auto web = SceneFactory::shared().scene<CVSuWebVC>(CVSuWebVC::kStoryboard);
    if (!web)
        web = std::make_shared<CVSuWebVC>();
    web->name = model.title;
    web->url = model.url;
    web->isShowSuperVc = true;
    if (auto navigation = navigationController())
        navigation->pushViewController(web, true);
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
    const std::string msgId = model.msgId;
    m_services->postForm(
        "Mynews/news", params,
        [weak, msgId, row](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<CVUserMsgVC>(weak.lock());
            if (!self || replyInt(reply, "a") != 1)
                return;
            // The list may have been read again meanwhile: mark the row only if it still holds
            // the message.
            auto& models = self->dataSource();
            if (row >= 0 && static_cast<std::size_t>(row) < models.size() && models[static_cast<std::size_t>(row)].msgId == msgId) {
                models[static_cast<std::size_t>(row)].status = "1";
                self->tableView()->reloadRow(row);
            }
            if (self->refreshBlock)
                self->refreshBlock();
        },
        [] {});
}

} // namespace ostrel::channel
