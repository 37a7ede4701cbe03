/*
 * Manages the sub-accounts of the logged-in user: lists them in rows that unfold, adds and renames
 * them, and offers logout. loadData() fills dataSource with shared models that rows, cells and an
 * open rename dialog all point to, and each model remembers whether its row is unfolded. Adding
 * and renaming share one name dialog, post the checked name, and on success call loadData() again,
 * so the list shows what the server holds. Each request is skipped when the services offer no
 * postCoupon.
 */
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/UiLog.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::Rect;

std::span<const ReplyField<CVSuSubNameModel>> CVSuSubNameModel::fields()
{
    // Pairs each reply key with the member it fills. The array is static because the returned span
    // only points to it. isShow is absent, being state of the screen and not of the reply.
    static const ReplyField<CVSuSubNameModel> kFields[] = {
        {"rolename", &CVSuSubNameModel::rolename, &textOf},   {"zonename", &CVSuSubNameModel::zonename, &textOf},
        {"rolelevel", &CVSuSubNameModel::rolelevel, &textOf}, {"lasttime", &CVSuSubNameModel::lasttime, &textOf},
        {"nickname", &CVSuSubNameModel::nickname, &textOf},   {"username", &CVSuSubNameModel::username, &textOf},
    };
    return kFields;
}

CVSuSuNameCell::CVSuSuNameCell()
    : TableViewCell(Rect {0, 0, 345, CVSuSuNameCell::kCollapsedHeight})
{
}

std::shared_ptr<CVSuSuNameCell> CVSuSuNameCell::make()
{
    // awakeFromNib() runs after construction because it calls weak_from_this(), which yields an
    // empty pointer until a shared_ptr owns the cell; the arrow would then do nothing.
    auto cell = std::make_shared<CVSuSuNameCell>();
    cell->awakeFromNib();
    return cell;
}

void CVSuSuNameCell::awakeFromNib()
{
    bgView = std::make_shared<platform::View>(Rect {10, 5, 325, 86});
    addSubview(bgView);
    nameL = std::make_shared<platform::Label>(Rect {15, 10, 200, 20});
    lastL = std::make_shared<platform::Label>(Rect {220, 10, 80, 20});
    lastL->setText("上次登录");
    bgView->addSubview(nameL);
    bgView->addSubview(lastL);
    titlesView = std::make_shared<platform::View>(Rect {15, 34, 260, 50});
    roleL = std::make_shared<platform::Label>(Rect {0, 0, 260, 16});
    levelL = std::make_shared<platform::Label>(Rect {0, 17, 260, 16});
    serverL = std::make_shared<platform::Label>(Rect {0, 34, 260, 16});
    titlesView->addSubview(roleL);
    titlesView->addSubview(levelL);
    titlesView->addSubview(serverL);
    bgView->addSubview(titlesView);
    btn = std::make_shared<platform::Button>(Rect {290, 10, 25, 25});
    btn->setImage(sdkImageNamed("cv_login_subArrow.png"));
    bgView->addSubview(btn);

    setLayerBorderWidth(*bgView, 1, colorWithHexString("#6137E7"));
    btn->setImage(sdkImageNamed("cv_login_subArrow.png"), platform::Button::State::Selected);
    std::weak_ptr<View> weak = weak_from_this();
    btn->addTouchUpInside([weak] {
        if (auto self = std::static_pointer_cast<CVSuSuNameCell>(weak.lock()))
            self->doBtnClick();
    });
}

// Binds the cell to a model it shares with the controller's list. A null model is stored, but the
// texts of the former one stay.
void CVSuSuNameCell::setModel(std::shared_ptr<CVSuSubNameModel> model)
{
    m_model = std::move(model);
    if (!m_model)
        return;
    nameL->setText(m_model->nickname);
    // The time itself is not shown; it only decides whether the "上次登录" mark appears.
    lastL->setHidden(!boolValueOf(m_model->lasttime));
    roleL->setText("角色名：" + m_model->rolename);
    levelL->setText("等级：" + m_model->rolelevel);
    serverL->setText("区服：" + m_model->zonename);
    // The fold state is restored from the model because a reused cell still carries that of its
    // former row.
    setBtnIsShow(m_model->isShow);
}

// Changes only the look of the cell. Storing the state in the model and resizing the row are left
// to doBtnClick().
void CVSuSuNameCell::setBtnIsShow(bool show)
{
    btn->setSelected(show);
    btnBottom = show ? 40 : 10;
    titlesView->setHidden(!show);
}

void CVSuSuNameCell::doBtnClick()
{
    const bool show = !btn->isSelected();
    btn->setSelected(show);
    setBtnIsShow(show);
    // The model is updated before the refresh block runs, because the reload it triggers takes the
    // row's height and fold state from the model.
    if (m_model)
        m_model->isShow = show;
    if (doRefreshBlock)
        doRefreshBlock(indexPath);
}

// Null services are replaced by an empty set, so m_services can be used without a null check
// throughout the class; its single callbacks still need one.
CVSuSubNameVC::CVSuSubNameVC(std::shared_ptr<const PageServices> services)
    : m_services(services ? std::move(services) : std::make_shared<const PageServices>())
{
}

void CVSuSubNameVC::loadView()
{
    // With a screen of 375 by 800 the table is 345 wide, the width of a cell, and spans 80 to 680.
    // The add button follows at 690 and the logout button at 740, each 40 high.
    const Rect bounds = platform::Screen::main().bounds();
    auto content = std::make_shared<platform::View>(bounds);
    content->setBackgroundColor(platform::Color::whiteColor());
    iconView = std::make_shared<platform::ImageView>(Rect {15, 15, 50, 50});
    nameL = std::make_shared<platform::Label>(Rect {75, 30, 200, 20});
    tableView = std::make_shared<platform::TableView>(Rect {15, 80, bounds.width() - 30, bounds.height() - 200});
    content->addSubview(iconView);
    content->addSubview(nameL);
    content->addSubview(tableView);
    // Makes a button, wires it to a member function and adds it to the content view. The handler
    // holds the controller weakly, since the controller owns the button.
    auto button = [&](const Rect& frame, const std::string& title, void (CVSuSubNameVC::*action)()) {
        auto made = std::make_shared<platform::Button>(frame);
        made->setTitle(title);
        std::weak_ptr<ViewController> weak = weak_from_this();
        made->addTouchUpInside([weak, action] {
            if (auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock()))
                ((*self).*action)();
        });
        content->addSubview(made);
        return made;
    };
    addBtn = button({15, bounds.height() - 110, bounds.width() - 30, 40}, "添加小号", &CVSuSubNameVC::addSubName);
    logoutBtn = button({15, bounds.height() - 60, bounds.width() - 30, 40}, "退出登录", &CVSuSubNameVC::doLogout);
    setView(content);
}

void CVSuSubNameVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    _initUI();
}

void CVSuSubNameVC::_initUI()
{
    navigationItem().title = "小号管理";
    setGameIconWithUrlStr(*iconView, iconUrl, "cv_noPic.png");
    nameL->setText(valueOf(m_services->userName));
    // The cell class is registered before the data source is attached, so that a first request for
    // rows can already get a cell.
    tableView->registerCell(CVSuSuNameCell::kClassName, [] { return CVSuSuNameCell::make(); });
    tableView->setDataSource(this);
    loadData();
}

void CVSuSubNameVC::toast(const std::string& message)
{
    KVDMessage::showMessage(message, view());
}

void CVSuSubNameVC::loadData()
{
    if (!m_services->postCoupon)
        return;
    PageServices::Params params {{"username", valueOf(m_services->userName)},
                                 {"gid", valueOf(m_services->gameID)},
                                 {"cpsId", valueOf(m_services->chanelid)},
                                 {"appid", valueOf(m_services->appID)}};
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/myxiaohao", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock());
            // A refusal ends silently and keeps the present rows; only a failed request shows a
            // toast.
            if (!self || replyInt(reply, "a") != 1)
                return;
            const Value& list = reply["c"];
            // A list that is no array leaves the rows as they were, like a refusal.
            if (!list.isArray())
                return;
            // Models are built anew on each load, so rows unfolded before do not keep that state.
            // An old model lives on while a cell or an open dialog still holds it.
            std::vector<std::shared_ptr<CVSuSubNameModel>> models;
            // The user name is what a rename names the sub-account by.
            for (CVSuSubNameModel& model :
                 readModels<CVSuSubNameModel>(rowsWithIds(list, "username", "Sdkhome/myxiaohao")))
                models.push_back(std::make_shared<CVSuSubNameModel>(std::move(model)));
            // The rows are replaced before the reload, as the table asks numberOfRows() and
            // cellForRow() for the new ones.
            self->dataSource = std::move(models);
            self->tableView->reloadData();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock()))
                self->toast("服务器错误");
        });
}

int CVSuSubNameVC::numberOfRows(platform::TableView&)
{
    return static_cast<int>(dataSource.size());
}

std::shared_ptr<platform::TableViewCell> CVSuSubNameVC::cellForRow(platform::TableView& table, int row)
{
    auto cell = std::dynamic_pointer_cast<CVSuSuNameCell>(table.dequeueReusableCell(CVSuSuNameCell::kClassName));
    if (!cell || row < 0 || static_cast<std::size_t>(row) >= dataSource.size())
        return cell;
    cell->setModel(dataSource[static_cast<std::size_t>(row)]);
    // Set on each binding because a reused cell would otherwise report its former row to the
    // refresh block.
    cell->indexPath = row;
    // The controller owns the table and thereby its cells, so a strong pointer in the block would
    // close a cycle.
    std::weak_ptr<ViewController> weak = weak_from_this();
    cell->doRefreshBlock = [weak](int indexPath) {
        auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock());
        if (self && self->tableView)
            self->tableView->reloadRow(indexPath);
    };
    return cell;
}

double CVSuSubNameVC::heightForRow(platform::TableView&, int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= dataSource.size())
        return CVSuSuNameCell::kCollapsedHeight;
    // Read from the model and not from a cell, as a height may be needed for a row that has no
    // cell.
    return dataSource[static_cast<std::size_t>(row)]->isShow ? CVSuSuNameCell::kExpandedHeight
                                                             : CVSuSuNameCell::kCollapsedHeight;
}

// A tap on the row opens the rename dialog; unfolding belongs to the arrow button alone.
void CVSuSubNameVC::didSelectRow(platform::TableView&, int row)
{
    if (row >= 0 && static_cast<std::size_t>(row) < dataSource.size())
        showEditSubnameAlterWithModel(dataSource[static_cast<std::size_t>(row)]);
}

// Shared by adding and renaming: `send` receives the typed name only after confirmation and only
// if its length is valid. Cancelling has no handler, and an invalid name closes the attempt with a
// toast.
void CVSuSubNameVC::showNameAlert(const std::string& title,
                                  std::function<void(CVSuSubNameVC&, const std::string&)> send)
{
    auto alert = platform::AlertController::make(title, "", platform::AlertController::Style::Alert);
    alert->addTextField([](platform::TextField& field) { field.setPlaceholder("名称不能超过8个字符"); });
    alert->addAction(platform::AlertAction("取消", platform::AlertAction::Style::Destructive, nullptr));
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The alert keeps its actions, so an action that held the alert strongly would never let it
    // go.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    alert->addAction(platform::AlertAction("确认", platform::AlertAction::Style::Default,
                                           [weak, weakAlert, send](const platform::AlertAction&) {
                                               auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock());
                                               auto shown = weakAlert.lock();
                                               if (!self || !shown)
                                                   return;
                                               platform::Keyboard::shared().resignInside(*self->view());
                                               const std::string name = shown->textFields().empty()
                                                   ? std::string()
                                                   : shown->textFields()[0]->text();
                                               // Length is counted in UTF-16 units, not bytes or
                                               // visible characters: "小号" counts 2, while an emoji
                                               // outside the basic plane counts 2 by itself. An
                                               // empty name has 0 units and is rejected.
                                               const std::size_t units = utf16Length(name);
                                               if (units >= 1 && units <= kMaxNameUnits)
                                                   send(*self, name);
                                               else
                                                   self->toast("请输入有效字符");
                                           }));
    alertLog(alert->title(), alert->message());
    presentViewController(alert, true);
}

void CVSuSubNameVC::addSubName()
{
    showNameAlert("添加新小号", [](CVSuSubNameVC& self, const std::string& name) { self.addSubNameWithName(name); });
}

void CVSuSubNameVC::addSubNameWithName(const std::string& name)
{
    if (!m_services->postCoupon)
        return;
    // Shown only after the check above, since an early return would leave it spinning; both
    // handlers below take it away again.
    platform::ProgressIndicator::showOn(view());
    // This request has its own one-letter keys, and its reply uses "code" and "msg" where the
    // other requests here use "a" and "b".
    PageServices::Params params {{"z", valueOf(m_services->userName)},
                                 {"c", valueOf(m_services->gameID)},
                                 {"e", valueOf(m_services->chanelid)},
                                 {"f", valueOf(m_services->appID)},
                                 {"x", name}};
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postCoupon(
        "loginxiao/addxiaohao", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock());
            if (!self)
                return;
            platform::ProgressIndicator::hideOn(self->view());
            // The new sub-account is not added to the rows by hand; loading the list again brings
            // it in with its server-side fields.
            if (replyInt(reply, "code") == 1)
                self->loadData();
            else
                self->toast("小号" + replyText(reply, "msg"));
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock()))
                platform::ProgressIndicator::hideOn(self->view());
        });
}

void CVSuSubNameVC::showEditSubnameAlterWithModel(const std::shared_ptr<CVSuSubNameModel>& model)
{
    // The lambda shares ownership of the model, so the rename still has its target if the list is
    // reloaded while the dialog is open.
    showNameAlert("修改小号昵称",
                  [model](CVSuSubNameVC& self, const std::string& name) { self.doEditSubNameWithModel(model, name); });
}

void CVSuSubNameVC::doEditSubNameWithModel(const std::shared_ptr<CVSuSubNameModel>& model, const std::string& nickname)
{
    if (!m_services->postCoupon || !model)
        return;
    // "username" is the logged-in account, while "xiaohao" is the user name of the sub-account
    // being renamed. The nickname is what changes, so it cannot serve to identify the row.
    PageServices::Params params {{"username", valueOf(m_services->userName)},
                                 {"gid", valueOf(m_services->gameID)},
                                 {"appid", valueOf(m_services->appID)},
                                 {"xiaohao", model->username},
                                 {"nickname", nickname}};
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postCoupon(
        "Sdkhome/editxiaohao", params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock());
            if (!self)
                return;
            // The model keeps its old nickname until the reload, so a refused rename leaves
            // nothing to undo.
            if (replyInt(reply, "a") == 1)
                self->loadData();
            else
                self->toast(replyText(reply, "b"));
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuSubNameVC>(weak.lock()))
                self->toast("服务器错误");
        });
}

void CVSuSubNameVC::doLogout()
{
    // Calling an empty std::function throws, so without a block set by the owner the button does
    // nothing.
    if (logoutBlock)
        logoutBlock();
}

} // namespace ostrel::channel
