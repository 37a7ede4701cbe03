#pragma once

// The message centre ("消息中心"): the messages the operator sent to the account, a dot on
// the unread ones. Opening an unread message marks it read on the server and then runs the
// opener's `refreshBlock`.

#include "sdk/channel/ucenter/PagedList.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgModel.h"

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::channel {

class CVUserMsgVC : public PagedList<CVUserMsgModel> {
public:
    static constexpr const char* kClassName = "CVUserMsgVC";

    explicit CVUserMsgVC(std::shared_ptr<const PageServices> services);

    // Runs once for each message the server confirmed read.
    std::function<void()> refreshBlock;

    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override;
    // Opens the message's page; an unread one is marked read.
    void didSelectRow(platform::TableView&, int row) override;
    void viewWillLayoutSubviews() override;

    void readNewsWithModel(const CVUserMsgModel& model, int row);

protected:
    void viewDidLoad() override;
    PageServices::Params pageParams(int pagecode) const override;
    std::vector<CVUserMsgModel> modelsFromPage(const Value* lists) const override;
};

} // namespace ostrel::channel
