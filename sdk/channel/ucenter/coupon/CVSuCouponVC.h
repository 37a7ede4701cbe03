#pragma once

// The coupon centre ("抵扣券领取"): the coupons of this game the chosen sub-account can still
// claim. A tap claims one and closes its row; the claim-all button claims every one; a bar
// button opens my coupons, another button the box page.

#include "platform/ui/Button.h"
#include "sdk/channel/core/ui/CVRefreshViewController.h"
#include "sdk/channel/core/ui/PageServices.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

class CVSuCouponVC : public CVRefreshViewController<CVSuCouponModel> {
public:
    static constexpr const char* kClassName = "CVSuCouponVC";
    static constexpr double kRowHeight = 110;

    explicit CVSuCouponVC(std::shared_ptr<const PageServices> services);

    void tableViewDidTriggerHeaderRefresh() override;
    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource().size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    double heightForRow(platform::TableView&, int row) override;
    // Claims the row's coupon.
    void didSelectRow(platform::TableView&, int row) override;
    void viewWillLayoutSubviews() override;

    void getAllCoupons();
    void goToBox();
    void goToMyCouponVC();
    std::shared_ptr<platform::Button> navBtn();
    // The scene's buttons in the band below the list.
    std::shared_ptr<platform::Button> allBtn() const { return m_allBtn; }
    std::shared_ptr<platform::Button> boxBtn() const { return m_boxBtn; }

protected:
    void viewDidLoad() override;

private:
    void _initUI();
    void toast(const std::string& text);
    // Posts a claim: the server's refusal shows as a toast, a success shows "领取成功" and
    // then runs `claimed`.
    void claim(const char* path, const PageServices::Params& params, std::function<void(CVSuCouponVC&)> claimed);

    std::shared_ptr<const PageServices> m_services;
    std::shared_ptr<platform::Button> m_navBtn;
    std::shared_ptr<platform::Button> m_allBtn;
    std::shared_ptr<platform::Button> m_boxBtn;
};

} // namespace ostrel::channel
