#pragma once

// The coupon picker the recharge centre presents over itself: the user's coupons for the
// order amount, each with a use button; choosing one hands it to couponsBlock and closes
// the picker. A failed or refused list leaves it empty and silent. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/pay/CVCouponsModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

struct ChannelServices;

class CVCouponsVC : public platform::ViewController, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVCouponsVC";
    static constexpr const char* kStoryboard = "CVPayVC";

    explicit CVCouponsVC(ChannelServices& services);

    // The order amount in yuan, set by the presenter before the view loads.
    std::optional<std::string> money;
    std::function<void(const CVCouponsModel&)> couponsBlock;

    // The panel's left margin for the screen as it is now: 40 in landscape on a device with a
    // home indicator (iOS 11 and later), else 10.
    static double leftMargin();

    void loadData();
    // Opens the box page of the login reply and closes the picker.
    void goToGameBox();
    void doCancel();

    const std::vector<CVCouponsModel>& dataSource() const { return m_dataSource; }
    std::shared_ptr<platform::View> couponsView()
    {
        view();
        return m_couponsView;
    }
    std::shared_ptr<platform::TableView> tableView()
    {
        view();
        return m_tableView;
    }
    double left()
    {
        view();
        return m_left;
    }
    bool shouldAutorotate() const override { return false; }

    int numberOfRows(platform::TableView& table) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    ChannelServices& m_channel;

    void choose(const CVCouponsModel& model);

    std::vector<CVCouponsModel> m_dataSource;
    std::shared_ptr<platform::View> m_couponsView;
    std::shared_ptr<platform::TableView> m_tableView;
    std::shared_ptr<platform::Button> m_cancelBtn;
    std::shared_ptr<platform::Button> m_boxBtn;
    double m_left = 10;
};

} // namespace ostrel::channel
