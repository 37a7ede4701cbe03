/*
 * Drives the sub-account list from request to pick. Replies go through setModels into
 * m_dataSource, which the table reads back through numberOfRows and cellForRow. A tap runs
 * didSelectRow, then checkLoginDataWithModel, and ends in loginBlock or an alert; addSub leads
 * through addSubNameWithName back to setModels. The owner creates the view with make, sets myVC
 * and loginBlock, then calls loadData. Replies come later, so handlers look the view up again
 * through a weak pointer, except in loadData.
 */
#include "sdk/channel/core/login/CVSubView.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressIndicator.h"
#include "sdk/channel/core/state/ChannelLog.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/UiLog.h"

namespace ostrel::channel {

namespace {

constexpr const char* kPlaceholderIcon = "cv_noPic.png";
constexpr const char* kIncompleteSubAccount = "登录信息不完整，请重试";

// A sub-account id is the leading digits of its text.
long long idOf(const Value& id)
{
    return integerValueOf(textOf(id));
}

} // namespace

// Each entry ties a reply key to a member and the function that converts it. The table is static,
// so the returned span stays valid after the call.
std::span<const ReplyField<CVSubViewModel>> CVSubViewModel::fields()
{
    static const ReplyField<CVSubViewModel> kFields[] = {
        {"id", &CVSubViewModel::xiaohao_id, &idOf},           {"nickname", &CVSubViewModel::nickname, &textOf},
        {"username", &CVSubViewModel::username, &textOf},     {"sign", &CVSubViewModel::sign, &textOf},
        {"login_time", &CVSubViewModel::login_time, &textOf}, {"lasttime", &CVSubViewModel::lasttime, &textOf},
    };
    return kFields;
}

// The name covers x 15 to 215 and the second label 220 to 290, so they do not overlap in the 300
// wide row. The second label's text is fixed here; cellForRow only shows or hides it.
CVSubViewCell::CVSubViewCell()
    : TableViewCell(platform::Rect {0, 0, 300, CVSubView::kRowHeight})
{
    nameL = std::make_shared<platform::Label>(platform::Rect {15, 0, 200, CVSubView::kRowHeight});
    addSubview(nameL);
    lastL = std::make_shared<platform::Label>(platform::Rect {220, 0, 70, CVSubView::kRowHeight});
    lastL->setText("上次登录");
    addSubview(lastL);
}

// Leaves the child views null, so go through make before calling anything else. The height of 310
// is the 60 above the table plus its 250.
CVSubView::CVSubView(std::shared_ptr<const PageServices> services)
    : View(platform::Rect {0, 0, 300, 310})
    , m_services(std::move(services))
{
}

// Two steps, because weak_from_this yields nothing inside a constructor: _initUI needs a view
// already owned by a shared_ptr for its button handler.
std::shared_ptr<CVSubView> CVSubView::make(std::shared_ptr<const PageServices> services)
{
    auto chooser = std::make_shared<CVSubView>(std::move(services));
    chooser->_initUI();
    return chooser;
}

void CVSubView::_initUI()
{
    m_iconView = std::make_shared<platform::ImageView>(platform::Rect {15, 10, 40, 40});
    addSubview(m_iconView);
    m_nameL = std::make_shared<platform::Label>(platform::Rect {65, 10, 160, 40});
    addSubview(m_nameL);
    m_addBtn = std::make_shared<platform::Button>(platform::Rect {230, 15, 60, 30});
    m_addBtn->setTitle("添加小号");
    // The view owns the button and the button owns its handler, so a strong pointer here would
    // form a cycle and the view would never be freed.
    std::weak_ptr<View> weak = weak_from_this();
    m_addBtn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVSubView>(weak.lock()))
            self->addSub();
    });
    addSubview(m_addBtn);
    m_tableView = std::make_shared<platform::TableView>(platform::Rect {0, 60, 300, 250});
    m_tableView->setBackgroundColor(platform::Color::clearColor());
    // cellForRow casts what it dequeues to CVSubViewCell without a check, so this factory must
    // keep making that type.
    m_tableView->registerCell(CVSubViewCell::kIdentifier, [] { return std::make_shared<CVSubViewCell>(); });
    m_tableView->setRowHeight(kRowHeight);
    // The table gets a bare pointer, so it must not ask for rows once this view is gone.
    m_tableView->setDataSource(this);
    addSubview(m_tableView);
}

// Built anew for each request, so it carries the account and game of that moment.
// addSubNameWithName extends the same set with the new name.
PageServices::Params CVSubView::listParams() const
{
    return {{"z", valueOf(m_services->userName)},
            {"c", valueOf(m_services->gameID)},
            {"e", valueOf(m_services->chanelid)},
            {"f", valueOf(m_services->appID)},
            {"t", "ios"}};
}

// Replaces the whole list rather than merging. The rows must be in place before reloadData, since
// the table then counts and draws from m_dataSource.
void CVSubView::setModels(const Value& data)
{
    // The id becomes the sub-account every later request names.
    m_dataSource = readModels<CVSubViewModel>(rowsWithIds(data, "id", "loginxiao/xiaohao"));
    m_tableView->reloadData();
}

// Uses shared_from_this, so the view must be owned by a shared_ptr.
void CVSubView::toast(const std::string& text)
{
    KVDMessage::showMessage(text, shared_from_this());
}

// The account name is set before the service check, so it shows even when no request can be sent.
void CVSubView::loadData()
{
    m_nameL->setText(valueOf(m_services->userName));
    if (!m_services->postCoupon)
        return;
    // Held strongly for the toast, as the original's block does.
    auto self = std::static_pointer_cast<CVSubView>(shared_from_this());
    m_services->postCoupon(
        "loginxiao/xiaohao", listParams(),
        [self](const Value& reply) {
            const Value& data = reply["data"];
            // An empty list is handled like a refusal: placeholder icon and the server's message.
            // Rows loaded earlier stay, since setModels is not called.
            if (data.isArray() && data.size() > 0) {
                // The icon's address sits beside "data" in the reply, not in its rows, so there is
                // one icon for the whole list.
                setGameIconWithUrlStr(*self->m_iconView, replyText(reply, "headimage"), kPlaceholderIcon);
                self->setModels(data);
                return;
            }
            self->m_iconView->setImage(sdkImageNamed(kPlaceholderIcon));
            self->toast(replyText(reply, "msg"));
        },
        [] {});
}

int CVSubView::numberOfRows(platform::TableView&)
{
    return static_cast<int>(m_dataSource.size());
}

std::shared_ptr<platform::TableViewCell> CVSubView::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::static_pointer_cast<CVSubViewCell>(table.dequeueReusableCell(CVSubViewCell::kIdentifier));
    // The row is not checked here; it must be below the count numberOfRows gave, which is why the
    // list and the table are always updated together.
    const CVSubViewModel& model = m_dataSource[static_cast<std::size_t>(row)];
    cell->nameL->setText(model.nickname);
    // Set on every pass, both ways, because a reused cell still has the state of the row it showed
    // before.
    cell->lastL->setHidden(!boolValueOf(model.lasttime));
    return cell;
}

void CVSubView::didSelectRow(platform::TableView&, int row)
{
    // With three rows, 0 to 2 pass; -1 and 3 are ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= m_dataSource.size())
        return;
    // A copy, so the pick stays whole even if the list is replaced or cleared while it is being
    // handled.
    const CVSubViewModel model = m_dataSource[static_cast<std::size_t>(row)];
    // A row without the account it logs in and its sign would log in nobody with an empty
    // token: the server's answer is unusable, as the login page treats one.
    if (model.username.empty() || model.sign.empty()) {
        channelLog("RVLog:loginxiao/xiaohao answered a sub-account without its account; refused");
        toast(kIncompleteSubAccount);
        return;
    }
    // Stored before the record is sent, so the nickname is already in place when loginBlock runs.
    if (m_services->setXiaohaoNickName)
        m_services->setXiaohaoNickName(model.nickname);
    checkLoginDataWithModel(model);
}

// Three outcomes: a positive "a" hands the model to loginBlock, another value shows the alert that
// closes the chooser, and a failed request only toasts, so the player can pick again.
void CVSubView::checkLoginDataWithModel(const CVSubViewModel& model)
{
    if (!m_services->postForm)
        return;
    auto chooser = shared_from_this();
    // Shown only after the service check, since just the two reply handlers take it down again.
    platform::ProgressIndicator::showOn(chooser);
    PageServices::Params params {{"username", valueOf(m_services->userName)},
                                 {"cpsId", valueOf(m_services->chanelid)},
                                 {"gid", valueOf(m_services->gameID)},
                                 {"xh", model.username},
                                 {"login_device", valueOf(m_services->phoneType)},
                                 {"version", kSdkVersion},
                                 {"imeil", valueOf(m_services->advertisingIdentifier)}};
    // The strong pointer above ends with this call; the handlers keep only this weak one and a
    // copy of the model, so closing the chooser drops the reply.
    std::weak_ptr<View> weak = chooser;
    m_services->postForm(
        "Index/adddllog", params,
        [weak, model](const Value& reply) {
            auto self = std::static_pointer_cast<CVSubView>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self);
            // replyInt gives 0 for a missing key or a reply that is no object, so a malformed
            // answer counts as refused.
            if (replyInt(reply, "a") <= 0) {
                self->showAlterWithTitle(replyText(reply, "b"));
                return;
            }
            if (self->loginBlock)
                self->loginBlock(model);
        },
        [weak] {
            auto self = std::static_pointer_cast<CVSubView>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self);
            self->toast("服务器错误");
        });
}

// Confirming the alert runs doLogout. If myVC has expired, nothing is presented and the chooser
// stays open.
void CVSubView::showAlterWithTitle(const std::string& message)
{
    auto alert = platform::AlertController::make("提示", message, platform::AlertController::Style::Alert);
    std::weak_ptr<View> weak = weak_from_this();
    alert->addAction(
        platform::AlertAction("确定", platform::AlertAction::Style::Default, [weak](const platform::AlertAction&) {
            if (auto self = std::static_pointer_cast<CVSubView>(weak.lock()))
                self->doLogout();
        }));
    alertLog(alert->title(), alert->message());
    if (auto presenter = myVC.lock())
        presenter->presentViewController(alert, true);
}

void CVSubView::doLogout()
{
    // Leaving the superview may release the last other reference; this one keeps the object alive
    // until the method returns.
    auto keep = shared_from_this();
    // Cleared before the reload, so the table finds zero rows.
    m_dataSource.clear();
    m_tableView->reloadData();
    removeFromSuperview();
}

void CVSubView::addSub()
{
    auto alert = platform::AlertController::make("添加新小号", "", platform::AlertController::Style::Alert);
    alert->addTextField([](platform::TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
    alert->addAction(platform::AlertAction("取消", platform::AlertAction::Style::Destructive, nullptr));
    std::weak_ptr<View> weak = weak_from_this();
    // The alert owns its actions, so an action holding the alert strongly would keep both alive
    // forever.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    alert->addAction(platform::AlertAction("确认", platform::AlertAction::Style::Default,
                                           [weak, weakAlert](const platform::AlertAction&) {
                                               auto self = std::static_pointer_cast<CVSubView>(weak.lock());
                                               auto shown = weakAlert.lock();
                                               if (!self || !shown)
                                                   return;
                                               platform::Keyboard::shared().resignInside(*self);
                                               const std::string name = shown->textFields().empty()
                                                   ? std::string()
                                                   : shown->textFields()[0]->text();
                                               const std::size_t units = utf16Length(name);
                                               // Allows 1 to 8 UTF-16 units: eight Chinese
                                               // characters fit, but five emoji of two units each
                                               // make 10 and are turned down. An alert without a
                                               // text field yields an empty name and ends in the
                                               // same toast.
                                               if (units >= 1 && units <= kMaxNameUnits)
                                                   self->addSubNameWithName(name);
                                               else
                                                   self->toast("请输入有效字符");
                                           }));
    alertLog(alert->title(), alert->message());
    if (auto presenter = myVC.lock())
        presenter->presentViewController(alert, true);
}

// Does not check the length itself; addSub does that, so other callers must pass a name already
// within the limit.
void CVSubView::addSubNameWithName(const std::string& name)
{
    if (!m_services->postCoupon)
        return;
    auto chooser = shared_from_this();
    platform::ProgressIndicator::showOn(chooser);
    PageServices::Params params = listParams();
    params["x"] = name;
    std::weak_ptr<View> weak = chooser;
    m_services->postCoupon(
        "loginxiao/addxiaohao", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSubView>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self);
            // On success "data" carries the list to show, so it goes straight to setModels with no
            // second loadData.
            if (replyInt(reply, "code") == 1) {
                self->setModels(reply["data"]);
                return;
            }
            KVDMessage::showMessage(replyText(reply, "msg"));
        },
        [weak] {
            // A failed request only takes the indicator down; the list stays and no message is
            // shown.
            if (auto self = std::static_pointer_cast<CVSubView>(weak.lock()))
                platform::ProgressIndicator::hideOn(self);
        });
}

} // namespace ostrel::channel
