#pragma once

// The user centre's welfare tab: four pages under a segment bar ("福利", "活动", "礼包",
// "开服"): the welfare page, activities, gifts and server openings.

#include "sdk/channel/ucenter/PagedContainer.h"

#include <memory>

namespace ostrel::channel {

class CVSuWelfareVC : public PagedContainer {
public:
    static constexpr const char* kClassName = "CVSuWelfareVC";

    explicit CVSuWelfareVC(std::shared_ptr<const PageServices> services);

protected:
    void addVcs() override;
    double segmentBarWidth(double viewWidth) const override { return viewWidth - 64; }
};

} // namespace ostrel::channel
