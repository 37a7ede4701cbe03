#pragma once

// The user centre's sub-account page: the account's sub-accounts ("小号") with role, level and
// zone behind an expand arrow, adding one, renaming one (1 to 8 UTF-16 units), and a logout.
// The list is read when the view loads and again after every successful add or rename, which
// collapses every row. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ostrel::channel {

struct CVSuSubNameModel {
    std::string rolename;
    std::string zonename;
    std::string rolelevel;
    std::string lasttime;
    std::string nickname;
    std::string username;
    // Whether the row shows role, level and zone; local only.
    bool isShow = false;

    // Each member from the key of its name; numbers and booleans as their text, anything else
    // empty.
    static std::span<const ReplyField<CVSuSubNameModel>> fields();
};

class CVSuSuNameCell : public platform::TableViewCell {
public:
    static constexpr const char* kClassName = "CVSuSuNameCell";
    static constexpr double kExpandedHeight = 96;
    static constexpr double kCollapsedHeight = 66;

    // A cell as its interface file makes it.
    static std::shared_ptr<CVSuSuNameCell> make();
    CVSuSuNameCell();

    std::shared_ptr<platform::View> bgView, titlesView;
    std::shared_ptr<platform::Label> nameL, lastL, roleL, levelL, serverL;
    std::shared_ptr<platform::Button> btn;
    // The arrow's distance from the cell's bottom.
    double btnBottom = 10;

    std::shared_ptr<CVSuSubNameModel> model() const { return m_model; }
    void setModel(std::shared_ptr<CVSuSubNameModel> model);
    void setBtnIsShow(bool show);
    void doBtnClick();

    int indexPath = 0;
    std::function<void(int indexPath)> doRefreshBlock;

private:
    void awakeFromNib();
    std::shared_ptr<CVSuSubNameModel> m_model;
};

class CVSuSubNameVC : public platform::ViewController, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVSuSubNameVC";
    static constexpr const char* kStoryboard = "CVSuTabBarVC";
    static constexpr std::size_t kMaxNameUnits = 8;

    explicit CVSuSubNameVC(std::shared_ptr<const PageServices> services);

    std::shared_ptr<platform::ImageView> iconView;
    std::shared_ptr<platform::Label> nameL;
    std::shared_ptr<platform::TableView> tableView;
    std::shared_ptr<platform::Button> addBtn, logoutBtn;
    std::vector<std::shared_ptr<CVSuSubNameModel>> dataSource;
    std::function<void()> logoutBlock;
    std::string iconUrl;

    void loadData();
    void addSubName();
    void addSubNameWithName(const std::string& name);
    void showEditSubnameAlterWithModel(const std::shared_ptr<CVSuSubNameModel>& model);
    void doEditSubNameWithModel(const std::shared_ptr<CVSuSubNameModel>& model, const std::string& nickname);
    void doLogout();

    // The table's data source and delegate.
    int numberOfRows(platform::TableView& table) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    double heightForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView& table, int row) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void _initUI();
    void toast(const std::string& text);
    // The add and rename alerts: one field, "取消" and "确认"; a valid name goes to `send`.
    void showNameAlert(const std::string& title, std::function<void(CVSuSubNameVC&, const std::string&)> send);

    std::shared_ptr<const PageServices> m_services;
};

} // namespace ostrel::channel
