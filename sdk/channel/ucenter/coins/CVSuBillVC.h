#pragma once

// The bills of one store of value: platform coins (`isPtb`), star coins (`isStars`) or, with
// neither, vouchers. The first tab lists income, the second expense; for vouchers and
// star-coin income a menu narrows the list by source, sent as "screen".

#include "platform/ui/Button.h"
#include "platform/ui/DropdownMenu.h"
#include "platform/ui/Label.h"
#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/ucenter/PagedList.h"

#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class CVSuBillVC : public PagedList<Value>,
                   public platform::DropdownMenuDataSource,
                   public platform::DropdownMenuDelegate {
public:
    static constexpr const char* kClassName = "CVSuBillVC";

    explicit CVSuBillVC(std::shared_ptr<const PageServices> services);

    // Set by the opener before the view loads; `isPtb` wins over `isStars`.
    bool isPtb = false;
    bool isStars = false;

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void viewWillLayoutSubviews() override;

    // The action of both tabs; the selected tab does nothing.
    void doTypeBtnClick(const std::shared_ptr<platform::Button>& button);
    // Made on first use.
    std::shared_ptr<platform::DropdownMenu> menu();

    int numberOfOptionsInDropdownMenu(platform::DropdownMenu&) override { return static_cast<int>(m_menuArr.size()); }
    double heightForOption(platform::DropdownMenu&, int) override { return 30; }
    std::string titleForOption(platform::DropdownMenu&, int index) override;
    void dropdownMenuDidSelectOption(platform::DropdownMenu&, int index) override;

    std::shared_ptr<platform::View> bgView() const { return m_bgView; }
    std::shared_ptr<platform::Button> oneBtn() const { return m_oneBtn; }
    std::shared_ptr<platform::Button> twoBtn() const { return m_twoBtn; }
    std::shared_ptr<platform::View> indicator() const { return m_indicator; }
    std::shared_ptr<platform::Label> showL() const { return m_showL; }
    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    const std::vector<std::string>& menuArr() const { return m_menuArr; }
    const std::string& url() const { return m_url; }
    int flag() const { return m_flag; }

protected:
    void viewDidLoad() override;
    // The selected tab's path.
    std::string pagePath() const override { return m_url; }
    PageServices::Params pageParams(int pagecode) const override;
    std::vector<Value> modelsFromPage(const Value* lists) const override;

private:
    enum class Kind { PlatformCoins, StarCoins, Vouchers };
    Kind kind() const;
    void buildScene();
    void _initUI();

    std::shared_ptr<platform::View> m_bgView;
    std::shared_ptr<platform::Button> m_oneBtn;
    std::shared_ptr<platform::Button> m_twoBtn;
    std::shared_ptr<platform::View> m_indicator;
    std::shared_ptr<platform::Label> m_showL;
    std::weak_ptr<platform::Button> m_nowBtn;
    std::shared_ptr<platform::DropdownMenu> m_menu;
    std::vector<std::string> m_menuArr;
    std::string m_url;
    int m_flag = 0;
};

} // namespace ostrel::channel
