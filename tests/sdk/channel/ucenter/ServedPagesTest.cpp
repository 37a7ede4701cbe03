// Every user-centre page once through the application's page services and transports, against
// the operator's stand-in server answering with the reply shape the page's server gives: the
// request reaches the server on its transport with its path and fields, and the page shows
// what the answer brought. The pages' own tests play their requests through fakes; this is
// the path a person's tap takes.
#include "platform/loop/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ChannelPageServices.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/ucenter/coins/CVSuBillCell.h"
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponCell.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponVC.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponCell.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/guides/CVPingCell.h"
#include "sdk/channel/ucenter/guides/CVPingVC.h"
#include "sdk/channel/ucenter/guides/CVStrategyCell.h"
#include "sdk/channel/ucenter/guides/CVStrategyVC.h"
#include "sdk/channel/ucenter/guides/CommentList.h"
#include "sdk/channel/ucenter/guides/CommentParts.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/mine/CVSuRzView.h"
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"
#include "sdk/channel/ucenter/tabbar/UserCentreScenes.h"
#include "sdk/channel/ucenter/welfare/CVActivityCell.h"
#include "sdk/channel/ucenter/welfare/CVActivityVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftCell.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "sdk/channel/ucenter/welfare/CVServerCell.h"
#include "sdk/channel/ucenter/welfare/CVServerVC.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/support/ShowOnStack.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test {
namespace {

using platform::TestDriver;

// The mine page's overview: a player without a bound phone and without a real name.
constexpr const char* kServedOverview = R"({"a":1,"b":"","c":{"uinfo":{"avatar":"","vippic":"","paypic":"",
    "nicename":"<b>侠</b>","user_login":"player01","money":"1000","djq":"0","starcoin":"0","ismobile":false,
    "id_card":false,"mobile":"","weidu":0},"coupon":{"money":"0","count":"0"}}})";
// The same player with a bound phone.
constexpr const char* kServedBoundOverview = R"({"a":1,"b":"","c":{"uinfo":{"user_login":"player01",
    "ismobile":true,"id_card":true,"mobile":"138****5678","weidu":0},"coupon":{"money":"0","count":"0"}}})";

// Its helpers are public: the table's rows call them.
class ServedPagesTest : public OperatorServerTest {
public:
    using OperatorServerTest::requestsFor;
    using OperatorServerTest::runUntil;
    using OperatorServerTest::services;

protected:
    // The base fixture goes first because services() is used to build the page services, and those
    // must exist before the scenes that receive them are registered. The window comes last, when a
    // page could already be opened in it.
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        channel::ShareVale& share = channel::ShareVale::sharedInstance();
        // The player name and the sub-account 55 are what the table expects back as username and
        // xiaohao_id; the number is sent as the text "55". Changing either means changing the rows
        // too.
        share.setUserName("player01");
        share.xiaohao_id = channel::Value(static_cast<std::int64_t>(55));
        pages = channel::channelPageServices(services());
        // Rows that take the sub-account page from the scene factory depend on this registration,
        // and get pages that share the same services.
        channel::registerUserCentreScenes(services().scenes, pages);
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
    // Releases things in the reverse order of their making: the stack, its window, the page
    // services, and then the base fixture whose services they were built from.
    void TearDown() override
    {
        navigation.reset();
        window.reset();
        pages.reset();
        OperatorServerTest::TearDown();
    }

public:
    // The page on a new navigation stack in the window; its view loads.
    template<typename Page>
    std::shared_ptr<Page> show(std::shared_ptr<Page> page)
    {
        // Keeping the stack in a member holds it past this call, while the row waits for its
        // answer. A second show in the same row replaces it.
        navigation = showOnNewStack(*window, page);
        return page;
    }
    // A panel on a cover in the window, as the mine page shows them.
    template<typename Panel>
    std::shared_ptr<Panel> cover(std::shared_ptr<Panel> panel)
    {
        // The cover fills the window and becomes the panel's superview, so a panel that closes
        // itself can take the cover away as well; the coupon picker row checks exactly that.
        auto cover = std::make_shared<platform::View>(window->bounds());
        window->addSubview(cover);
        cover->addSubview(panel);
        return panel;
    }
    // The mine page with its overview shown.
    std::shared_ptr<channel::CVSuUserVC> minePage()
    {
        // Needs an answer for sdkhomexiao/index registered beforehand, since the name label is
        // filled from it. Waiting here matters because the panels opened next depend on whether
        // the overview says the phone is bound. A timeout is recorded as a failure, but the page
        // is still handed back.
        auto page = show(std::make_shared<channel::CVSuUserVC>(pages));
        EXPECT_TRUE(runUntil([&] { return page->nameL->text() == "账号：player01"; }));
        return page;
    }
    bool toastShown(const std::shared_ptr<platform::View>& root, const std::string& text)
    {
        // Looks through all toasts under the root for an exact match, so a later toast does not
        // hide the expected one.
        auto toasts = TestDriver::toastTexts(root);
        return std::find(toasts.begin(), toasts.end(), text) != toasts.end();
    }
    template<typename Cell>
    static std::shared_ptr<Cell> rowOf(const std::shared_ptr<platform::TableView>& table, int row)
    {
        // Gives null while the row does not exist yet or when its cell is of another class. That
        // lets a check be polled before the answer has arrived: it simply stays false until the
        // table fills.
        return table->numberOfRows() > row ? std::dynamic_pointer_cast<Cell>(table->cellForRow(row)) : nullptr;
    }

    // Shared by the pages a row makes itself and those the scene factory makes.
    std::shared_ptr<const channel::PageServices> pages;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
};

// One page: the answers the server gives, what the person does, the request that must reach
// the server, and what the page must show once the answer is back.
struct ServedPage {
    // Put in the trace, so a failure inside the loop tells which row it belongs to.
    const char* name;
    // Pairs of server path and JSON reply. A row lists the replies its page needs on the way as
    // well, such as the overview behind the mine page's panels.
    std::vector<std::pair<std::string, std::string>> answers;
    // The request being tested, which may come after others: a claim, for example, follows the
    // list it was picked from.
    std::string path;
    // How the request must have travelled, "coded" or "form", compared with what the server
    // recorded.
    const char* transport;
    // Only the fields listed here are compared; others in the request are not looked at.
    std::vector<std::pair<std::string, std::string>> fields;
    // Opens the page, does what the person does and returns the check of what it shows.
    std::function<std::function<bool()>(ServedPagesTest&)> open;
};

// Runs the rows one after another against the same server: register the answers, open the page and
// act, wait for the request, wait for the page to show the result, then compare the request's
// transport and fields. The table is the place to add a page; the loop below knows nothing of
// individual pages.
TEST_F(ServedPagesTest, EachPageSendsItsRequestAndShowsTheAnswer)
{
    // Serves the three comment rows. The like count of 3 is the starting point for the like row,
    // which expects 4.
    const char* comments = R"({"a":1,"b":"","c":{"now_page":1,"total_page":1,"lists":[
        {"id":1,"full_name":"甲","content":"<b>粗</b>","createtime":"1分钟前","good":3,"isgood":0,"level":0,
         "goldcoin":0,"vippic":"","paypic":{}}]}})";
    // Used by the list row and the claim row: coupon 101 is not yet claimed, and its pay_money of
    // 100 appears in the cell's condition text.
    const char* couponCentre = R"({"a":1,"b":"ok","c":{"data":[
        {"cid":101,"gamename":"剑影","time":"2026-12-31","coupon_money":"10","pay_money":"100","is_get":"0"}]}})";
    const char* subAccounts = R"({"a":1,"c":[{"rolename":"剑客","zonename":"一区","rolelevel":"30","lasttime":"1",
        "nickname":"小号一","username":"u1"}]})";
    // This reply is a bare array without the a, b and c wrapper. The gift's id is a number here
    // and is expected back as the text "12".
    const char* gifts = R"([{"id":12,"name":"VIP礼包","status":false,"end_time":"2027-01-01","excerpt":"钻石x100"}])";
    // Rows that share a path can still differ in the reply: sdkhomexiao/index describes an unbound
    // player in some and a bound one in others, and the loop registers a row's own version before
    // opening its page.
    const std::vector<ServedPage> table = {
        {"bind from the mine page",
         {{"sdkhomexiao/index", kServedOverview}, {"Sdkhome/bdtel", R"({"a":1,"b":"ok"})"}},
         "Sdkhome/bdtel",
         "coded",
         {{"username", "player01"}, {"tel", "13812345678"}, {"newcode", "1234"}, {"appid", "app-7"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             // Starts from a player whose phone is not bound, which is why showBangView brings up
             // the binding panel.
             auto page = t.minePage();
             page->showBangView();
             auto panel = page->bangView();
             // The null test sits inside the expectation, so a panel that did not open is reported
             // as a failure instead of being dereferenced.
             EXPECT_TRUE(panel && TestDriver::type(panel->numF(), "13812345678"));
             EXPECT_TRUE(panel && TestDriver::type(panel->codeF(), "1234"));
             if (panel)
                 panel->doCommit();
             // The number cannot come from the server, as the overview's mobile is empty and the
             // bind reply has none. It is the typed 13812345678 with its first three and last four
             // digits kept: 138****5678.
             return [page] { return page->mobileL->text() == "138****5678" && page->isBang(); };
         }},
        {"unbind from the mine page",
         {{"sdkhomexiao/index", kServedBoundOverview}, {"Sdkhome/jiebang", R"({"a":"1"})"}},
         "Sdkhome/jiebang",
         "coded",
         {{"code", "5678"}, {"username", "player01"}, {"appid", "app-7"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.minePage();
             // The same call as in the binding row, but with ismobile true it leads to the
             // unbinding panel, read through jieView.
             page->showBangView();
             auto panel = page->jieView();
             EXPECT_TRUE(panel && TestDriver::type(panel->codeF(), "5678"));
             if (panel)
                 panel->doCommit();
             // The page began as bound, so this cannot hold before the reply is handled. That
             // reply carries its success code as the text "1", which has to count like the number
             // 1.
             return [page] { return page->mobileL->text() == "去绑定" && !page->isBang(); };
         }},
        {"password reset from the mine page",
         {{"sdkhomexiao/index", kServedBoundOverview}, {"Sdkhome/forgetpassword", R"({"a":1,"b":"修改成功"})"}},
         "Sdkhome/forgetpassword",
         "coded",
         {{"phone", "13812345678"}, {"yzm", "1234"}, {"password", "123456"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.minePage();
             page->showForgetView();
             auto panel = page->forgetView();
             EXPECT_TRUE(panel && TestDriver::type(panel->numF(), "13812345678"));
             EXPECT_TRUE(panel && TestDriver::type(panel->pwdF(), "123456"));
             EXPECT_TRUE(panel && TestDriver::type(panel->codeF(), "1234"));
             if (panel)
                 panel->doCommit();
             // The toast's words are the reply's b field and are looked for on the panel itself.
             // Capturing the fixture by reference works because the loop uses the check while the
             // test is still running.
             return [&t, panel] { return panel && t.toastShown(panel, "修改成功"); };
         }},
        {"real name from the mine page",
         {{"sdkhomexiao/index", kServedOverview}, {"login/idcheck", R"({"z":1,"x":"认证成功","nrz":"1"})"}},
         "login/idcheck",
         "coded",
         {{"r", "王五"}, {"id", "110105194912310021"}, {"i", "player01"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.minePage();
             // Opened for a player whose id_card is false, so the page starts out without a
             // verified name.
             page->goToRz();
             auto panel = page->rzView();
             EXPECT_TRUE(TestDriver::type(panel->nameF(), "王五"));
             EXPECT_TRUE(TestDriver::type(panel->codeF(), "110105194912310021"));
             // Goes through the button, unlike the panels above whose doCommit is called directly,
             // so the button's wiring is covered as well.
             EXPECT_TRUE(TestDriver::tap(panel->rzBtn()));
             return [page] { return page->rzL->text() == "已认证"; };
         }},
        {"real-name panel",
         {{"login/idcheck", R"({"z":1,"x":"认证成功","nrz":"2","frz":0,"lmit":"0"})"}},
         "login/idcheck",
         "coded",
         {{"r", "张三"}, {"id", "11010519491231002X"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             // The panel stands alone on a cover here, without the mine page, so its callback and
             // login data have to be supplied by the row.
             auto panel = t.cover(channel::makePanel<channel::CVSuRzView>(t.pages));
             // Counter and login values are held by shared pointers because the callback and the
             // check both outlive this function's locals.
             auto told = std::make_shared<int>(0);
             auto login = std::make_shared<channel::RealNameValues>();
             panel->setLoginData(login);
             panel->rzBlock = [told] { ++*told; };
             EXPECT_TRUE(TestDriver::type(panel->nameF(), "张三"));
             EXPECT_TRUE(TestDriver::type(panel->codeF(), "11010519491231002X"));
             panel->doCommit();
             // The callback must have run exactly once, and the reply's nrz of "2" must have
             // reached the login values given to the panel.
             return [told, login] { return *told == 1 && login->rzStatus == "2"; };
         }},
        {"coupon centre",
         {{"Sdkdetailxiao/couponlists", couponCentre}},
         "Sdkdetailxiao/couponlists",
         "form",
         {{"username", "player01"}, {"type", "ios"}, {"gid", "game-8"}, {"xiaohao_id", "55"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVSuCouponVC>(t.pages));
             return [page] {
                 // Looked up again at each poll, since the table has no such row until the list
                 // has arrived.
                 auto cell = rowOf<channel::CVSuCouponCell>(page->tableView(), 0);
                 return cell && cell->manL()->text() == "满100元可用";
             };
         }},
        {"coupon centre claim",
         {{"Sdkdetailxiao/couponlists", couponCentre}, {"Sdkdetailxiao/getcoupon", R"({"a":1,"b":"done"})"}},
         "Sdkdetailxiao/getcoupon",
         "coded",
         {{"cid", "101"}, {"username", "player01"}, {"xiaohao_id", "55"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVSuCouponVC>(t.pages));
             // The coupon has to be in the table before it can be selected; selecting it is what
             // sends the claim.
             EXPECT_TRUE(t.runUntil([&] { return page->tableView()->numberOfRows() == 1; }));
             EXPECT_TRUE(page->tableView()->selectRowForTesting(0));
             return [&t, page] {
                 // The server's message is "done", so the toast text must be the page's own. The
                 // claimed coupon's cell is hidden while its row remains.
                 return t.toastShown(page->view(), "领取成功") && page->tableView()->cellForRow(0)->isHidden();
             };
         }},
        {"my coupons",
         {{"Sdkhomexiao/mycoupon", R"({"lists":[{"cid":1,"coupon_money":"10","pay_money":"100","gamename":"剑影",
             "end_time":"12-31"}],"now_page":1,"total_page":1})"}},
         "Sdkhomexiao/mycoupon",
         "form",
         {{"username", "player01"}, {"status", "1"}, {"xiaohao_id", "55"}, {"pagecode", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVSuMyCouponVC>(t.pages));
             return [page] {
                 auto cell = rowOf<channel::CVSuMyCouponCell>(page->tableView(), 0);
                 // Both labels add a fixed ending to a served value: the game name gets 可用 and the
                 // end time 12-31 gets 到期. The list reply has lists at its top level, without a
                 // wrapper.
                 return cell && cell->nameL()->text() == "剑影可用" && cell->timeL()->text() == "12-31到期";
             };
         }},
        {"claim in the coupon picker",
         {{"Sdkdetailxiao/record", R"({"a":1,"c":[{"id":31,"nickname":"小号一","status":"未领"},
             {"id":32,"nickname":"小号二","status":"已领"}]})"},
          {"Sdkdetailxiao/getcoupon", R"({"a":1,"b":"领取成功"})"}},
         "Sdkdetailxiao/getcoupon",
         "coded",
         {{"cid", "101"}, {"username", "player01"}, {"xiaohao_id", "32"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto panel = t.cover(channel::CVSuCouponSubView::create(t.pages));
             // Taken before the claim, because the panel has no superview to ask once it has
             // closed.
             auto shownOn = panel->superview();
             // The coupon's id is set before the claim, which sends it as cid.
             panel->cid = "101";
             panel->loadData();
             EXPECT_TRUE(t.runUntil([&] { return panel->collectionView()->numberOfItems() == 2; }));
             // Index 1 is the sub-account with id 32, so the request must carry 32 and not the 55
             // set in SetUp.
             EXPECT_TRUE(panel->collectionView()->selectItemForTesting(1));
             panel->doGet();
             return [&t, panel, shownOn] {
                 // Success removes both the cover and the panel, so the toast is looked for on the
                 // window, which outlasts them.
                 return !shownOn->superview() && !panel->superview() && t.toastShown(t.window, "领取成功");
             };
         }},
        {"sub-account management",
         {{"Sdkhome/myxiaohao", subAccounts}},
         "Sdkhome/myxiaohao",
         "coded",
         {{"username", "player01"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             // Built through the scene factory by its storyboard name, which also proves that
             // SetUp registered the scene.
             auto page = t.services().scenes.scene<channel::CVSuSubNameVC>(channel::CVSuSubNameVC::kStoryboard);
             EXPECT_TRUE(page);
             t.show(page);
             return [page] {
                 auto cell = rowOf<channel::CVSuSuNameCell>(page->tableView, 0);
                 return cell && cell->nameL->text() == "小号一" && cell->roleL->text() == "角色名：剑客";
             };
         }},
        {"adding in sub-account management",
         {{"Sdkhome/myxiaohao", subAccounts}, {"loginxiao/addxiaohao", R"({"code":"1","msg":"ok"})"}},
         "loginxiao/addxiaohao",
         "coded",
         {{"z", "player01"}, {"c", "game-8"}, {"f", "app-7"}, {"x", "新号"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.services().scenes.scene<channel::CVSuSubNameVC>(channel::CVSuSubNameVC::kStoryboard);
             t.show(page);
             // The first list has to be in before the add button is tapped, so the two requests do
             // not overlap.
             EXPECT_TRUE(t.runUntil([&] { return page->tableView->numberOfRows() == 1; }));
             EXPECT_TRUE(TestDriver::tap(page->addBtn));
             auto alerts = TestDriver::shownAlerts(page);
             EXPECT_EQ(alerts.size(), 1u);
             // Guards the index below: a wrong alert count has been recorded by then, and the row
             // carries on without typing.
             if (!alerts.empty()) {
                 // The name typed here is the x field of the expected request, which goes out when
                 // the confirm action is tapped.
                 alerts[0]->textFields()[0]->setText("新号");
                 EXPECT_TRUE(TestDriver::tapAlertAction(page, "确认"));
             }
             // The list is read again after the addition.
             return [&t] { return t.requestsFor("Sdkhome/myxiaohao") >= 2; };
         }},
        {"adding in the sub-account chooser",
         {{"loginxiao/xiaohao", R"({"code":1,"data":[{"id":31,"nickname":"小号一","username":"sub-31","sign":"s"}]})"},
          {"loginxiao/addxiaohao", R"({"code":1,"data":[{"id":31,"nickname":"小号一","username":"sub-31","sign":"s"},
             {"id":32,"nickname":"新号","username":"sub-32","sign":"s"}]})"}},
         "loginxiao/addxiaohao",
         "coded",
         {{"z", "player01"}, {"c", "game-8"}, {"f", "app-7"}, {"x", "新号"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto chooser = channel::CVSubView::make(t.pages);
             // Placed straight in the window, without a cover or a navigation stack, so it stays
             // there until the loop swaps the window.
             t.window->addSubview(chooser);
             chooser->loadData();
             // One row before the addition makes the later count of two meaningful.
             EXPECT_TRUE(t.runUntil([&] { return chooser->tableView()->numberOfRows() == 1; }));
             chooser->addSubNameWithName("新号");
             // The list path answers with one sub-account, while the reply to the addition holds
             // two. Reaching two rows therefore means that the chooser took its list from that
             // reply.
             return [chooser] { return chooser->tableView()->numberOfRows() == 2; };
         }},
        {"platform-coin bills",
         {{"Userexpand/getptblog", R"({"a":1,"b":"","c":{"lists":[
             {"time":"2026-12-01 10:00","money":"6.00","remark":"充值"}],"now_page":1,"total_page":1}})"}},
         "Userexpand/getptblog",
         "form",
         {{"username", "player01"}, {"appid", "app-7"}, {"type", "ios"}, {"screen", "0"}, {"pagecode", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = std::make_shared<channel::CVSuBillVC>(t.pages);
             // Must be set before show, which loads the view and with it starts the request for
             // the bills.
             page->isPtb = true;
             t.show(page);
             return [page] {
                 auto cell = rowOf<channel::CVSuBillCell>(page->tableView(), 0);
                 // The served amount is 6.00; the plus sign is added by the cell.
                 return cell && cell->numL()->text() == "+6.00";
             };
         }},
        {"activities",
         {{channel::CVActivityVC::kPath, R"({"lists":[{"flag":"热","flag_color":"#FF0000","post_title":"双倍",
             "post_date":"12-01","openurl":"https://act.example/1"}],"now_page":1,"total_page":1})"}},
         channel::CVActivityVC::kPath,
         "form",
         {{"pagecode", "1"}, {"type", "ios"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVActivityVC>(t.pages));
             return [page] {
                 auto cell = rowOf<channel::CVActivityCell>(page->tableView(), 0);
                 // The label is a fixed prefix followed by the served post_date.
                 return cell && cell->timeL->text() == "发布时间：12-01";
             };
         }},
        {"server openings",
         {{channel::CVServerVC::kPath, R"({"auto":true,"lists":[{"servername":"S1","day":"12-01","hour":"10:00",
             "status":true}],"now_page":1,"total_page":1})"}},
         channel::CVServerVC::kPath,
         "form",
         {{"gid", "game-8"}, {"pagecode", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVServerVC>(t.pages));
             return [page] {
                 auto cell = rowOf<channel::CVServerCell>(page->tableView(), 0);
                 // A true status becomes the text for an opened server, and day and hour are
                 // joined by a space.
                 return cell && cell->statusL->text() == "已开服" && cell->timeL->text() == "12-01 10:00";
             };
         }},
        {"gift claim",
         {{channel::CVGiftVC::kPath, gifts}, {channel::CVGiftCell::kClaimPath, R"({"a":1,"b":"领取成功"})"}},
         channel::CVGiftCell::kClaimPath,
         "coded",
         {{"cardid", "12"}, {"username", "player01"}, {"xiaohao_id", "55"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = std::make_shared<channel::CVGiftVC>(t.pages);
             // This page is the window's root itself instead of sitting on a stack, so navigation
             // stays empty in this row.
             t.window->setRootViewController(page);
             // Asking for the view makes it load, which starts the request for the gift list.
             page->view();
             EXPECT_TRUE(t.runUntil([&] { return page->tableView->numberOfRows() == 1; }));
             auto cell = rowOf<channel::CVGiftCell>(page->tableView, 0);
             // The claim is sent from the cell's own button, so the cell must already have been
             // filled with gift 12.
             EXPECT_TRUE(cell && TestDriver::tap(cell->btn));
             // A granted claim reads the list again.
             return [&t] { return t.requestsFor(channel::CVGiftVC::kPath) >= 2; };
         }},
        {"guides",
         {{channel::CVStrategyVC::kPath, R"({"lists":[{"post_title":"入门","post_date":"12-01",
             "openurl":"https://g.example/1"}],"now_page":1,"total_page":1})"}},
         channel::CVStrategyVC::kPath,
         "form",
         {{"username", "player01"}, {"gid", "game-8"}, {"type", "ios"}, {"pagecode", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVStrategyVC>(t.pages));
             return [page] {
                 auto cell = rowOf<channel::CVStrategyCell>(page->tableView(), 0);
                 return cell && cell->nameL->text() == "入门";
             };
         }},
        {"comments",
         {{channel::CVPingVC::kPath, comments}},
         channel::CVPingVC::kPath,
         "form",
         {{"username", "player01"}, {"px", "1"}, {"pagecode", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVPingVC>(t.pages));
             // A name with markup shows as typed.
             return [page] {
                 auto cell = rowOf<channel::CVPingCell>(page->tableView(), 0);
                 // The tags must reach the label as literal characters; a label that interpreted
                 // them would hold just the one character between them.
                 return cell && cell->parts().showL->text() == "<b>粗</b>";
             };
         }},
        {"comment like",
         {{channel::CVPingVC::kPath, comments}, {channel::CommentParts::kLikePath, R"({"a":1})"}},
         channel::CommentParts::kLikePath,
         "form",
         {{"username", "player01"}, {"comments_id", "1"}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVPingVC>(t.pages));
             // The like button belongs to a cell, so the comment list has to arrive first.
             EXPECT_TRUE(t.runUntil([&] { return page->tableView()->numberOfRows() == 1; }));
             auto cell = rowOf<channel::CVPingCell>(page->tableView(), 0);
             EXPECT_TRUE(cell && TestDriver::tap(cell->parts().goodBtn));
             // The reply has no count, so the cell itself must go from 3 to 4. The check keeps the
             // tapped cell and does not look the row up again.
             return [cell] { return cell && cell->parts().numberL->text() == "4"; };
         }},
        {"comment",
         {{channel::CVPingVC::kPath, comments},
          {channel::CommentList::kCommitPath, R"({"a":1,"b":"评论成功，审核后显示"})"}},
         channel::CommentList::kCommitPath,
         "form",
         {{"username", "player01"}, {"content", ""}},
         [](ServedPagesTest& t) -> std::function<bool()> {
             auto page = t.show(std::make_shared<channel::CVPingVC>(t.pages));
             EXPECT_TRUE(t.runUntil([&] { return page->tableView()->numberOfRows() == 1; }));
             // Nothing is typed first, which is why the expected content field is empty.
             EXPECT_TRUE(TestDriver::tap(page->inputView()->sendButton()));
             // The toast repeats the message from the server's reply.
             return [&t, page] { return t.toastShown(page->view(), "评论成功，审核后显示"); };
         }},
    };
    for (const ServedPage& row : table) {
        SCOPED_TRACE(row.name);
        // Registered before the page opens, because a page may send its first request as soon as
        // its view loads.
        for (const auto& [path, json] : row.answers)
            server->answerJson(path, json);
        // Several rows use the same path and the server's counts run on across them. After the
        // coupon centre claim, for instance, the picker's claim is a further request to getcoupon,
        // so each row counts from where it starts.
        const std::size_t before = requestsFor(row.path);
        // By the time this returns, the person's part is done; what is left is a check that can be
        // asked repeatedly.
        auto shows = row.open(*this);
        // Ends the whole test when the request does not arrive, since what follows would have
        // nothing of this row's to inspect.
        ASSERT_TRUE(requestsArrived(row.path, before + 1, std::chrono::milliseconds(100)));
        // The page changes when the reply is handled on the loop, so the check is polled while the
        // loop runs, not asked once.
        EXPECT_TRUE(runUntil(shows)) << "the page shows the answer";
        // Read after the page has shown its answer; earlier rows may have used the same path, and
        // the latest request is the one wanted.
        auto request = server->lastRequest(row.path);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->transport, row.transport);
        for (const auto& [key, value] : row.fields)
            EXPECT_EQ(request->field(key), value) << key;
        // A fresh window leaves behind the covers, panels, toasts and root controllers of this
        // row, so the next one cannot find them. The signed-in player, the page services and the
        // server carry over.
        navigation.reset();
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
}

} // namespace
} // namespace ostrel::test
