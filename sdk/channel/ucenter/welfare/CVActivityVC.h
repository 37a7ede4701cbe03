#pragma once

// The activity list, page 1 of the welfare tab: the game's activities page by page, with
// pull-down and an empty view when there are none; a row opens the activity's page.

#include "sdk/channel/ucenter/LinkRowList.h"

namespace ostrel::channel {

class CVActivityVC : public LinkRowList {
public:
    static constexpr const char* kClassName = "CVActivityVC";
    static constexpr const char* kPath = "Sdkdetail/gameActivity";
    static constexpr const char* kEmptyText = "此游戏暂无活动，敬请期待哦~";

    explicit CVActivityVC(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;

protected:
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
};

} // namespace ostrel::channel
