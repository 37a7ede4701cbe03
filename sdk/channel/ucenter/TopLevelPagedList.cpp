#include "sdk/channel/ucenter/TopLevelPagedList.h"

#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/ReplyValue.h"

namespace ostrel::channel {

TopLevelPagedList::TopLevelPagedList(std::shared_ptr<const PageServices> services, std::string path)
    : m_services(std::move(services))
    , m_path(std::move(path))
{
}

void TopLevelPagedList::tableViewDidTriggerHeaderRefresh()
{
    request(1, true);
}

void TopLevelPagedList::tableViewDidTriggerFooterRefresh()
{
    // The counter moves when the page has come, so a failed load asks for the same page again
    // instead of skipping it.
    request(page() + 1, false);
}

void TopLevelPagedList::request(int pagecode, bool isHeader)
{
    if (!m_services || !m_services->postForm)
        return;
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    m_services->postForm(
        m_path, pageParams(pagecode),
        [weak, isHeader](const rapidjson::Value& reply) {
            auto self = std::static_pointer_cast<TopLevelPagedList>(weak.lock());
            if (!self)
                return;
            auto paged = readPagedReply(reply, {"lists", "now_page", isHeader ? "total_page" : nullptr});
            if (!paged) {
                self->tableViewDidFinishTriggerHeader(isHeader, false);
                return;
            }
            if (isHeader)
                self->dataSource().clear();
            if (paged->lists) {
                for (const rapidjson::Value& row : paged->lists->GetArray())
                    self->dataSource().push_back(valueFromReply(row));
            }
            self->setPage(paged->nowPage);
            if (isHeader) {
                self->setTotalPage(paged->totalPage);
                self->firstPageShown(reply);
                self->setShowRefreshFooter(true);
            }
            self->tableViewDidFinishTriggerHeader(isHeader, true);
        },
        [weak, isHeader] {
            if (auto self = std::static_pointer_cast<TopLevelPagedList>(weak.lock()))
                self->tableViewDidFinishTriggerHeader(isHeader, false);
        });
}

} // namespace ostrel::channel
