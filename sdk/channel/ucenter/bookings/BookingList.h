#pragma once

// What the two booking lists share: one path of paged games, rows of CVSuOrderCell 90 points
// high below the navigation bar, page 1 loaded once when the view loads, later pages from the
// footer, and a tap on any row opening the box page outside.

#include "sdk/channel/ucenter/PagedList.h"
#include "sdk/channel/ucenter/bookings/CVSuOrderModel.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class BookingList : public PagedList<CVSuOrderModel> {
public:
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView&, int row) override;
    // The table below the navigation bar.
    void viewWillLayoutSubviews() override;

protected:
    BookingList(std::shared_ptr<const PageServices> services, std::string path, std::string title);
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
    std::vector<CVSuOrderModel> modelsFromPage(const Value* lists) const override;

private:
    std::string m_title;
};

} // namespace ostrel::channel
