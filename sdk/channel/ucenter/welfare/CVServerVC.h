#pragma once

// The server-opening list, page 3 of the welfare tab: servers page by page, no pull-down,
// and a note above the list when the game opens servers as they fill ("auto").

#include "sdk/channel/ucenter/TopLevelPagedList.h"

namespace ostrel::channel {

class CVServerVC : public TopLevelPagedList {
public:
    static constexpr const char* kClassName = "CVServerVC";
    static constexpr const char* kPath = "Server/lists2";
    static constexpr double kHeadHeight = 80;

    explicit CVServerVC(std::shared_ptr<const PageServices> services);

    // The dynamic-opening note, made on first use.
    std::shared_ptr<platform::View> headView();

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void viewWillLayoutSubviews() override;

protected:
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
    void firstPageShown(const Value& reply) override;

private:
    std::shared_ptr<platform::View> m_headView;
};

} // namespace ostrel::channel
