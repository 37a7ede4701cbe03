#pragma once

// What the two booking lists share: one path of paged games, rows of CVSuOrderCell 90 points
// high below the navigation bar, page 1 loaded once when the view loads, later pages from the
// footer, and a tap on any row opening the box page outside.

#include "sdk/channel/core/login/PageServices.h"
#include "sdk/channel/core/ui/CVRefreshViewController.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderModel.h"

#include <memory>
#include <string>

namespace ostrel::channel {

class BookingList : public CVRefreshViewController<CVSuOrderModel> {
public:
    void tableViewDidTriggerHeaderRefresh() override;
    void tableViewDidTriggerFooterRefresh() override;
    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource().size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView&, int row) override;
    // The table below the navigation bar.
    void viewWillLayoutSubviews() override;

protected:
    BookingList(std::shared_ptr<const PageServices> services, std::string path, std::string title);
    void viewDidLoad() override;

    std::shared_ptr<const PageServices> m_services;

private:
    void request(int pagecode, bool isHeader);

    std::string m_path;
    std::string m_title;
};

} // namespace ostrel::channel
