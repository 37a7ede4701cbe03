#pragma once

// The game's comment list, the second page of the guides tab: a banner opening the comment
// rules, a sort bar choosing time or heat ("px"), the comments page by page with likes, and
// the comment input at the bottom. A row opens the comment with its replies.

#include "platform/ui/DropdownMenu.h"
#include "platform/ui/ImageView.h"
#include "sdk/channel/ucenter/guides/CommentList.h"

#include <string>
#include <vector>

namespace ostrel::channel {

class CVPingVC : public CommentList, public platform::DropdownMenuDataSource, public platform::DropdownMenuDelegate {
public:
    static constexpr const char* kClassName = "CVPingVC";
    static constexpr const char* kPath = "Sdkcomments/get";
    static constexpr const char* kRulesPath = "Agreement/yz";

    explicit CVPingVC(std::shared_ptr<const PageServices> services);

    // The sort sent as "px": the chosen option's index (0 time, 1 heat).
    int flag = 1;
    std::vector<std::string> menuArr;

    // Made on first use.
    std::shared_ptr<platform::View> topView();
    std::shared_ptr<platform::DropdownMenu> menu();
    std::shared_ptr<platform::ImageView> picView();

    void goToRoleVC();
    // Places the input, banner, sort bar and table on the page.
    void layoutPage();

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView&, int row) override;
    void viewWillLayoutSubviews() override;

    int numberOfOptionsInDropdownMenu(platform::DropdownMenu&) override { return static_cast<int>(menuArr.size()); }
    double heightForOption(platform::DropdownMenu&, int) override { return 30; }
    std::string titleForOption(platform::DropdownMenu&, int index) override;
    void dropdownMenuDidSelectOption(platform::DropdownMenu&, int index) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    PageServices::Params pageParams(int pagecode) const override;
    // A comment without its id would be liked and answered with an empty one.
    std::vector<std::shared_ptr<CVPingModel>> modelsFromPage(const Value* lists) const override;

private:
    std::shared_ptr<platform::View> m_topView;
    std::shared_ptr<platform::DropdownMenu> m_menu;
    std::shared_ptr<platform::ImageView> m_picView;
};

} // namespace ostrel::channel
