#pragma once

// The welfare page, the first page of the welfare tab: the game's rebate text with a button
// to customer service, a welfare text folded to three lines when it is longer, and a VIP
// level table that folds to four rows. One request when the view loads.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/CVShowLabel.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

#include <memory>
#include <vector>

namespace ostrel::channel {

class CVWelfareVC : public platform::ViewController, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVWelfareVC";
    static constexpr const char* kPath = "Sdkdetail/fuli";
    static constexpr double kRowHeight = 44;
    // The VIP table folded: four rows.
    static constexpr double kFoldedTableHeight = 176;
    // The customer-service tab of the user centre.
    static constexpr std::size_t kServiceTabIndex = 4;

    explicit CVWelfareVC(std::shared_ptr<const PageServices> services);

    // The scene's outlets.
    std::shared_ptr<platform::View> fanliView, fuliView, vipView;
    std::shared_ptr<platform::Label> fanliL;
    std::shared_ptr<platform::Button> fanliBtn, fuliBtn, vipBtn;
    std::shared_ptr<CVShowLabel> fuliL;
    std::shared_ptr<platform::TableView> tableView;
    LayoutConstraint fuliH, fuliBottom, tableViewH, tableViewBottom;
    // The header row, then the reply's levels; empty until the first good reply.
    std::vector<Value> dataSource;

    void loadData();
    void doFanliBtnClick();
    void showFuliOrClose();
    void doVipBtnClick();
    // Three lines of the welfare text's font, rounded up.
    double threeLines() const;
    // Places the cards by the layout constants.
    void layoutCards();

    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

protected:
    void viewDidLoad() override;

private:
    void buildScene();
    void _initUI();
    void show(const Value& data);

    std::shared_ptr<const PageServices> m_services;
};

} // namespace ostrel::channel
