#pragma once

// An item of the sub-account picker: the sub-account's name and its claim state, outlined in
// the selection colour while picked.

#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "sdk/channel/core/state/Value.h"

#include <memory>

namespace ostrel::channel {

class CVSuCouponSubViewCol : public platform::CollectionViewCell {
public:
    static constexpr const char* kClassName = "CVSuCouponSubViewCol";
    // The claim state of a sub-account that has not claimed.
    static constexpr const char* kNotClaimed = "未领";

    static std::shared_ptr<CVSuCouponSubViewCol> create();

    const Value& dic() const { return m_dic; }
    void setDic(const Value& dic);
    void setSelected(bool selected) override;

    std::shared_ptr<platform::Label> subL() const { return m_subL; }
    std::shared_ptr<platform::Label> statusL() const { return m_statusL; }

private:
    CVSuCouponSubViewCol();
    void awakeFromNib();

    Value m_dic;
    std::shared_ptr<platform::Label> m_subL;
    std::shared_ptr<platform::Label> m_statusL;
};

} // namespace ostrel::channel
