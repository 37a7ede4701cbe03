#pragma once

// What every paged list of the user centre does with the server: page 1 from the pull-down
// header, the next page from the footer, page 1 replacing the rows and switching the footer
// on, later pages appended. A reply that cannot be read as a page, like a failed request,
// only ends the refreshing; the rows and the page counter stay. The lists differ in where
// the page sits in the reply, its keys, whether page 1 must carry status 1, and how a row
// becomes a model: the format and the hooks below say that.

#include "sdk/channel/core/ui/CVRefreshViewController.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/core/ui/PagedReply.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::channel {

struct PagedListFormat {
    // The dictionary of the reply that holds the page; null reads the page from the top level.
    const char* holder = nullptr;
    // The total is read from the first page only.
    PagedReplyKeys keys {};
    // Page 1 counts only with "a" 1; any other shows the server's "b" and leaves the refresh
    // as it is, for the next first page to end.
    bool checksStatus = false;
    // For lists whose page 1 changes with a tab or a filter: the replies of loads started
    // before the latest page 1 are dropped, and the current load finishes the refresh.
    bool dropsStaleReplies = false;
};

template<typename Model>
class PagedList : public CVRefreshViewController<Model> {
public:
    void tableViewDidTriggerHeaderRefresh() override
    {
        ++m_generation;
        request(1, true);
    }
    void tableViewDidTriggerFooterRefresh() override
    {
        // The counter moves when the page has come, so a failed load asks for the same page
        // again instead of skipping it.
        request(this->page() + 1, false);
    }
    int numberOfRows(platform::TableView&) override { return static_cast<int>(this->dataSource().size()); }

protected:
    PagedList(std::shared_ptr<const PageServices> services, std::string path, PagedListFormat format)
        : m_services(std::move(services))
        , m_path(std::move(path))
        , m_format(format)
    {
    }

    // Where the pages are posted; lists whose tabs post elsewhere answer the current one.
    virtual std::string pagePath() const { return m_path; }
    // The request's parameters for that page number.
    virtual PageServices::Params pageParams(int pagecode) const = 0;
    // The rows of one page; `lists` is null on an empty page.
    virtual std::vector<Model> modelsFromPage(const Value* lists) const = 0;
    // Page 1 has replaced the rows and set the counters; the reply is the whole reply.
    virtual void firstPageShown(const Value&) { }

    std::shared_ptr<const PageServices> m_services;

private:
    bool isStale(int generation) const { return m_format.dropsStaleReplies && generation != m_generation; }

    void request(int pagecode, bool isHeader)
    {
        if (!m_services || !m_services->postForm)
            return;
        std::weak_ptr<platform::ViewController> weak = this->weak_from_this();
        const int generation = m_generation;
        m_services->postForm(
            pagePath(), pageParams(pagecode),
            [weak, isHeader, generation](const Value& reply) {
                auto self = std::static_pointer_cast<PagedList>(weak.lock());
                if (!self || self->isStale(generation))
                    return;
                self->pageArrived(reply, isHeader);
            },
            [weak, isHeader, generation] {
                auto self = std::static_pointer_cast<PagedList>(weak.lock());
                if (self && !self->isStale(generation))
                    self->tableViewDidFinishTriggerHeader(isHeader, false);
            });
    }

    void pageArrived(const Value& reply, bool isHeader)
    {
        if (m_format.checksStatus && isHeader && replyInt(reply, "a") != 1) {
            KVDMessage::showMessage(replyText(reply, "b"), this->view());
            return;
        }
        const Value* holder = m_format.holder ? replyMember(reply, m_format.holder) : &reply;
        PagedReplyKeys keys = m_format.keys;
        if (!isHeader)
            keys.totalPage = nullptr;
        auto paged = holder ? readPagedReply(*holder, keys) : std::nullopt;
        if (!paged) {
            this->tableViewDidFinishTriggerHeader(isHeader, false);
            return;
        }
        auto models = modelsFromPage(paged->lists);
        auto& rows = this->dataSource();
        if (isHeader)
            rows = std::move(models);
        else
            rows.insert(rows.end(), std::make_move_iterator(models.begin()), std::make_move_iterator(models.end()));
        this->setPage(paged->nowPage);
        if (isHeader) {
            this->setTotalPage(paged->totalPage);
            firstPageShown(reply);
            this->setShowRefreshFooter(true);
        }
        this->tableViewDidFinishTriggerHeader(isHeader, true);
    }

    std::string m_path;
    PagedListFormat m_format;
    // Counts first-page loads.
    int m_generation = 0;
};

} // namespace ostrel::channel
