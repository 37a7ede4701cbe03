#pragma once

// The sub-account picker: the user's sub-accounts with their claim state for one coupon (or,
// with a `cid` of 0 or empty, for all coupons), claiming for the one picked. Its owner loads
// it, places it in a cover view, sets `cid` and calls loadData.

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"
#include "sdk/channel/core/state/Value.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVSuCouponSubView : public platform::View, public platform::CollectionViewDataSource {
public:
    static constexpr const char* kClassName = "CVSuCouponSubView";

    // The panel as its interface file lays it out, after awakeFromNib.
    static std::shared_ptr<CVSuCouponSubView> create(std::shared_ptr<const PageServices> services);

    std::string cid;

    void loadData();
    void doGet();
    void doClose();

    std::shared_ptr<platform::CollectionView> collectionView() const { return m_collectionView; }
    const std::vector<Value>& dataSource() const { return m_dataSource; }
    const std::optional<Value>& selectDic() const { return m_selectDic; }
    std::shared_ptr<platform::Button> getBtn() const { return m_getBtn; }
    std::shared_ptr<platform::Button> closeBtn() const { return m_closeBtn; }

    int numberOfItems(platform::CollectionView&) override { return static_cast<int>(m_dataSource.size()); }
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView& collection, int item) override;
    void didSelectItem(platform::CollectionView&, int item) override;

private:
    explicit CVSuCouponSubView(std::shared_ptr<const PageServices> services);
    void awakeFromNib();
    // A `cid` whose integer value is 0 (also an empty one) stands for all coupons.
    bool forAllCoupons() const;
    void toast(const std::string& text);

    std::shared_ptr<const PageServices> m_services;
    std::shared_ptr<platform::CollectionView> m_collectionView;
    std::shared_ptr<platform::Button> m_getBtn;
    std::shared_ptr<platform::Button> m_closeBtn;
    std::vector<Value> m_dataSource;
    std::optional<Value> m_selectDic;
};

} // namespace ostrel::channel
