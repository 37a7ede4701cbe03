#pragma once

// The user centre's paged lists whose replies carry "lists", "now_page" and "total_page" at
// their top level and no status (activities, server openings, guides): page 1 replaces the
// rows and switches the footer on, later pages append. Rows are the server's dictionaries as
// they came. A reply that cannot be read as a page, like a failed request, only ends the
// refreshing; the rows and the page counter stay.

#include "sdk/channel/core/Value.h"
#include "sdk/channel/core/login/PageServices.h"
#include "sdk/channel/core/ui/CVRefreshViewController.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class TopLevelPagedList : public CVRefreshViewController<Value> {
public:
    void tableViewDidTriggerHeaderRefresh() override;
    void tableViewDidTriggerFooterRefresh() override;
    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource().size()); }

protected:
    TopLevelPagedList(std::shared_ptr<const PageServices> services, std::string path);
    // The request's parameters for that page number.
    virtual PageServices::Params pageParams(int pagecode) const = 0;
    // Page 1 has replaced the rows; the reply is the whole reply.
    virtual void firstPageShown(const rapidjson::Value&) { }

    std::shared_ptr<const PageServices> m_services;

private:
    void request(int pagecode, bool isHeader);

    std::string m_path;
};

} // namespace ostrel::channel
