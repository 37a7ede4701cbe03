#pragma once

// The user centre's guides tab: the guide list and the comment list under a two-button
// switch bar ("攻略", "评论").

#include "sdk/channel/ucenter/PagedContainer.h"

#include <memory>

namespace ostrel::channel {

class CVSuStrategyVC : public PagedContainer {
public:
    static constexpr const char* kClassName = "CVSuStrategyVC";

    explicit CVSuStrategyVC(std::shared_ptr<const PageServices> services);

protected:
    void addVcs() override;
    double segmentBarWidth(double) const override { return 240; }
};

} // namespace ostrel::channel
