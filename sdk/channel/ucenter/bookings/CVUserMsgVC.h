#pragma once

// The message centre ("消息中心"): the messages the operator sent to the account, a dot on
// the unread ones. Opening an unread message marks it read on the server and then runs the
// opener's `refreshBlock`.

#include "sdk/channel/core/login/PageServices.h"
#include "sdk/channel/core/ui/CVRefreshViewController.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

#include <functional>
#include <memory>

namespace ostrel::channel {

class CVUserMsgVC : public CVRefreshViewController<CVUserMsgModel> {
public:
    static constexpr const char* kClassName = "CVUserMsgVC";

    explicit CVUserMsgVC(std::shared_ptr<const PageServices> services);

    // Runs once for each message the server confirmed read.
    std::function<void()> refreshBlock;

    void tableViewDidTriggerHeaderRefresh() override;
    void tableViewDidTriggerFooterRefresh() override;
    int numberOfRows(platform::TableView&) override { return static_cast<int>(dataSource().size()); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    // Opens the message's page; an unread one is marked read.
    void didSelectRow(platform::TableView&, int row) override;
    void viewWillLayoutSubviews() override;

    void readNewsWithModel(const CVUserMsgModel& model, int row);

protected:
    void viewDidLoad() override;

private:
    void request(int pagecode, bool isHeader);

    std::shared_ptr<const PageServices> m_services;
};

} // namespace ostrel::channel
