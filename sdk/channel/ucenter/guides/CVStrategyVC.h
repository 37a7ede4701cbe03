#pragma once

// The guide list, the first page of the guides tab: the game's guides page by page (no
// pull-down), an empty view when there are none; a row opens the guide's page.

#include "sdk/channel/ucenter/LinkRowList.h"

namespace ostrel::channel {

class CVStrategyVC : public LinkRowList {
public:
    static constexpr const char* kClassName = "CVStrategyVC";
    static constexpr const char* kPath = "Sdkdetail/gonglue";
    static constexpr const char* kEmptyText = "此游戏暂无攻略，敬请期待哦~";

    explicit CVStrategyVC(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

protected:
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
};

} // namespace ostrel::channel
