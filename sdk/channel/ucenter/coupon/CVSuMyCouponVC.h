#pragma once

// My coupons ("我的抵扣券"): the user's coupons under three status tabs ("可用", "已使用",
// "不可用"), loaded page by page.

#include "platform/ui/Button.h"
#include "sdk/channel/ucenter/PagedList.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponModel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVSuMyCouponVC : public PagedList<CVSuCouponModel> {
public:
    static constexpr const char* kClassName = "CVSuMyCouponVC";
    static constexpr int kFirstTabTag = 10;

    explicit CVSuMyCouponVC(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void viewWillLayoutSubviews() override;

    // A tab: selects it and loads its first page; the selected tab does nothing.
    void btnClick(const std::shared_ptr<platform::Button>& button);
    // The tab strip, made on first use.
    std::shared_ptr<platform::View> topView();
    std::shared_ptr<platform::View> indicator() const { return m_indicator.lock(); }
    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    const std::string& status() const { return m_status; }

protected:
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
    std::vector<CVSuCouponModel> modelsFromPage(const Value* lists) const override;

private:
    std::shared_ptr<platform::View> m_topView;
    std::weak_ptr<platform::View> m_indicator;
    std::weak_ptr<platform::Button> m_nowBtn;
    std::string m_status = "1";
    const std::array<const char*, 3> m_statusArr {"1", "2", "0"};
};

} // namespace ostrel::channel
