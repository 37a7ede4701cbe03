#pragma once

// The sub-account chooser, the last step of a login: lists the account's sub-accounts for
// this game, adds one, and on a pick sends the login record; an accepted record hands the
// sub-account to loginBlock, a refused one explains itself in an alert and closes the
// chooser, leaving the login pages usable.

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

struct CVSubViewModel {
    long long xiaohao_id = 0;
    std::string nickname;
    std::string username;
    std::string sign;
    std::string login_time;
    std::string lasttime;

    // Texts of numbers and booleans by "%@"; xiaohao_id from "id", read as a text's leading
    // digits.
    static std::span<const ReplyField<CVSubViewModel>> fields();
};

class CVSubViewCell : public platform::TableViewCell {
public:
    static constexpr const char* kIdentifier = "CVSubViewCell";
    CVSubViewCell();
    std::shared_ptr<platform::Label> nameL;
    std::shared_ptr<platform::Label> lastL;
};

class CVSubView : public platform::View, public platform::TableViewDataSource {
public:
    static constexpr const char* kClassName = "CVSubView";
    static constexpr double kRowHeight = 55;
    static constexpr std::size_t kMaxNameUnits = 8;
    static constexpr const char* kSdkVersion = "4";

    static std::shared_ptr<CVSubView> make(std::shared_ptr<const PageServices> services);
    explicit CVSubView(std::shared_ptr<const PageServices> services);

    std::weak_ptr<platform::ViewController> myVC;
    std::function<void(const CVSubViewModel&)> loginBlock;

    const std::vector<CVSubViewModel>& dataSource() const { return m_dataSource; }
    std::shared_ptr<platform::TableView> tableView() const { return m_tableView; }
    std::shared_ptr<platform::Label> nameL() const { return m_nameL; }
    std::shared_ptr<platform::ImageView> iconView() const { return m_iconView; }
    std::shared_ptr<platform::Button> addBtn() const { return m_addBtn; }

    void loadData();
    void addSub();
    void addSubNameWithName(const std::string& name);
    void checkLoginDataWithModel(const CVSubViewModel& model);
    void showAlterWithTitle(const std::string& message);
    void doLogout();

    int numberOfRows(platform::TableView&) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    void didSelectRow(platform::TableView&, int row) override;

private:
    void _initUI();
    PageServices::Params listParams() const;
    void setModels(const Value& data);
    void toast(const std::string& text);

    std::shared_ptr<const PageServices> m_services;
    std::vector<CVSubViewModel> m_dataSource;
    std::shared_ptr<platform::TableView> m_tableView;
    std::shared_ptr<platform::Label> m_nameL;
    std::shared_ptr<platform::ImageView> m_iconView;
    std::shared_ptr<platform::Button> m_addBtn;
};

} // namespace ostrel::channel
