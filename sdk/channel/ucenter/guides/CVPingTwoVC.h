#pragma once

// A comment's detail page: the comment as the table's header, its replies page by page and a
// reply input at the bottom. Pushed by the comment list.

#include "sdk/channel/ucenter/guides/CVPingTwoHead.h"
#include "sdk/channel/ucenter/guides/CommentList.h"

namespace ostrel::channel {

class CVPingTwoVC : public CommentList {
public:
    static constexpr const char* kClassName = "CVPingTwoVC";
    static constexpr const char* kPath = "Sdkcomments/listscomments";

    explicit CVPingTwoVC(std::shared_ptr<const PageServices> services);

    // Set before the push.
    std::shared_ptr<CVPingModel> headModel;

    // Made on first use: as wide as the page and the comment's header height high.
    std::shared_ptr<CVPingTwoHead> headView();
    void layoutPage();

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void viewWillLayoutSubviews() override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    PageServices::Params pageParams(int pagecode) const override;
    PageServices::Params commitExtras() const override;

private:
    std::shared_ptr<CVPingTwoHead> m_headView;
    bool m_built = false;
};

} // namespace ostrel::channel
