#pragma once

// The gift list, page 2 of the welfare tab: the gifts of one type at a time, chosen by the
// type buttons (tags from 10; the type sent is the tag - 10), the table as high as all its
// rows.

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

#include <memory>
#include <vector>

namespace ostrel::channel {

class CVGiftVC : public platform::ViewController, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVGiftVC";
    static constexpr const char* kPath = "Sdkdetail1/card";
    static constexpr double kRowHeight = 120;
    static constexpr int kFirstTypeTag = 10;

    explicit CVGiftVC(std::shared_ptr<const PageServices> services);

    // The scene's outlets.
    std::shared_ptr<platform::View> giftView, btnsView;
    std::shared_ptr<platform::Button> oneBtn;
    std::shared_ptr<platform::TableView> tableView;
    LayoutConstraint tableViewH;
    std::vector<Value> dataSource;

    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    void loadData();
    void doBtnClick(const std::shared_ptr<platform::Button>& button);

    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource.size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

protected:
    void viewDidLoad() override;

private:
    void buildScene();
    void layoutCard();

    std::shared_ptr<const PageServices> m_services;
    std::weak_ptr<platform::Button> m_nowBtn;
};

} // namespace ostrel::channel
