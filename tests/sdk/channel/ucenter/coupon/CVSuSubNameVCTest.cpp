/*
 * Exercises the sub-account page: listing, expanding a row, adding, renaming and logging out.
 * SetUp shows the page, which sends the list request, so tests begin by answering it with
 * answerList(). That helper takes the newest post and insists that it is a list request, so it has
 * to follow directly on the step that sends one. A recorded post can be answered more than once,
 * which lets a test try a refusal and then a success on the same request. Expanded state lives in
 * the page's dataSource, and a reread of the list resets it.
 */
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "tests/sdk/channel/ucenter/UserCentreFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

// The rows differ in form on purpose: the level comes as a string and as a number, the last-used
// mark is "1", "0" and absent, and the third row has no role fields.
constexpr const char* kList = R"({"a":1,"c":[
  {"rolename":"剑客","zonename":"一区","rolelevel":"30","lasttime":"1","nickname":"小号一","username":"u1"},
  {"rolename":"法师","zonename":"二区","rolelevel":12,"lasttime":"0","nickname":"小号二","username":"u2"},
  {"nickname":"小号三","username":"u3"}]})";

// Counts what the table asks its data source for, and passes it on.
struct CountingSource : platform::TableViewDataSource {
    // Holds a plain reference, so the page must outlive this object.
    explicit CountingSource(platform::TableViewDataSource& page)
        : page(page)
    {
    }
    int numberOfRows(platform::TableView& table) override { return page.numberOfRows(table); }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, int row) override
    {
        // Rows are noted in call order with repeats kept, so reloading row 1 twice gives {1, 1}.
        asked.push_back(row);
        return page.cellForRow(table, row);
    }
    double heightForRow(platform::TableView& table, int row) override { return page.heightForRow(table, row); }
    void didSelectRow(platform::TableView& table, int row) override { page.didSelectRow(table, row); }
    platform::TableViewDataSource& page;
    std::vector<int> asked;
};

class CVSuSubNameVCTest : public test::UserCentreFixture {
protected:
    void SetUp() override
    {
        UserCentreFixture::SetUp();
        m_page = SceneFactory::shared().scene<CVSuSubNameVC>(CVSuSubNameVC::kStoryboard);
        ASSERT_TRUE(m_page);
        // Set before the page goes on screen, so that the icon view can be filled from it.
        m_page->iconUrl = "https://img.example/a.png";
        m_page->logoutBlock = [this] { ++m_logouts; };
        m_navigation = std::make_shared<CVNavigationController>();
        m_navigation->setRootViewController(std::make_shared<platform::ViewController>());
        m_navigation->pushViewController(m_page, true);
        ASSERT_TRUE(m_presenter->presentViewController(m_navigation, false));
    }

    // Runs the page's success callback directly, so the table can be checked as soon as this
    // returns. A failed ASSERT leaves this helper but not the calling test.
    void answerList(const char* json)
    {
        ASSERT_FALSE(m_fake.posts.empty());
        ASSERT_EQ(m_fake.posts.back().path, "Sdkhome/myxiaohao");
        m_fake.posts.back().success(test::jsonReply(json));
    }
    // Tests ask for the cell anew after each change instead of keeping a pointer, since a reload
    // may put another cell in the row.
    std::shared_ptr<CVSuSuNameCell> cell(int row)
    {
        return std::dynamic_pointer_cast<CVSuSuNameCell>(m_page->tableView->cellForRow(row));
    }
    // An empty string means that no toast is showing, which some tests rely on as a result of its
    // own.
    std::string lastToast()
    {
        auto toasts = TestDriver::toastTexts(m_page->view());
        return toasts.empty() ? std::string() : toasts.back();
    }
    // Types the name into the shown alert and confirms it.
    void confirmName(const std::string& name)
    {
        // The caller must have opened the alert. Insisting on exactly one also catches an alert
        // left over from an earlier step.
        auto alerts = TestDriver::shownAlerts(m_page);
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_EQ(alerts[0]->textFields().size(), 1u);
        EXPECT_EQ(alerts[0]->textFields()[0]->placeholder(), "名称不能超过8个字符");
        alerts[0]->textFields()[0]->setText(name);
        ASSERT_TRUE(TestDriver::tapAlertAction(m_page, "确认"));
    }

    std::shared_ptr<CVSuSubNameVC> m_page;
    std::shared_ptr<CVNavigationController> m_navigation;
    int m_logouts = 0;
};

TEST_F(CVSuSubNameVCTest, ListsTheSubAccountsWithTheirMarks)
{
    EXPECT_EQ(m_page->navigationItem().title, "小号管理");
    EXPECT_EQ(m_page->nameL->text(), "player01");
    EXPECT_EQ(m_page->iconView->imageURL(), "https://img.example/a.png");
    ASSERT_EQ(m_fake.posts.size(), 1u);
    EXPECT_EQ(m_fake.posts[0].params,
              (PageServices::Params {{"username", "player01"}, {"gid", "77"}, {"cpsId", "ch 9&x"}, {"appid", "1001"}}));
    answerList(kList);
    ASSERT_EQ(m_page->tableView->numberOfRows(), 3);
    EXPECT_EQ(cell(0)->nameL->text(), "小号一");
    EXPECT_FALSE(cell(0)->lastL->isHidden());
    EXPECT_TRUE(cell(1)->lastL->isHidden());
    EXPECT_TRUE(cell(2)->lastL->isHidden()) << "a missing mark reads false";
    // The reply gives this level as the number 12, and it reads the same as a string would.
    EXPECT_EQ(cell(1)->levelL->text(), "等级：12");
    EXPECT_EQ(cell(0)->roleL->text(), "角色名：剑客");
    EXPECT_EQ(cell(0)->serverL->text(), "区服：一区");
    EXPECT_TRUE(cell(0)->titlesView->isHidden());
    EXPECT_EQ(cell(0)->frame().height(), 66);

    // Refusals, failures and lists that are no array leave the rows.
    m_page->loadData();
    answerList(R"({"a":0,"b":"no"})");
    m_page->loadData();
    answerList(R"({"a":1,"c":{"0":{}}})");
    EXPECT_EQ(m_page->tableView->numberOfRows(), 3);
    EXPECT_EQ(lastToast(), "") << "a refused list shows nothing";
    m_page->loadData();
    // A transport failure does show a message, unlike the refused list above, but it leaves the
    // rows alone too.
    m_fake.posts.back().failure();
    EXPECT_EQ(lastToast(), "服务器错误");
    EXPECT_EQ(m_page->tableView->numberOfRows(), 3);
}

TEST_F(CVSuSubNameVCTest, ArrowExpandsAndCollapsesOnlyItsRow)
{
    answerList(kList);
    // Put in place after the list has arrived, so that cells built for the first display are not
    // counted.
    CountingSource counting(*m_page);
    m_page->tableView->setDataSource(&counting);
    ASSERT_TRUE(TestDriver::tap(cell(1)->btn));
    EXPECT_EQ(counting.asked, (std::vector<int> {1})) << "only that row reloads";
    EXPECT_TRUE(m_page->dataSource[1]->isShow);
    EXPECT_EQ(cell(1)->frame().height(), 96);
    EXPECT_FALSE(cell(1)->titlesView->isHidden());
    EXPECT_TRUE(cell(1)->btn->isSelected());
    // The row grows by 30 and so does this value: 96 - 40 and 66 - 10 both give 56, so the button
    // stays put while the row opens.
    EXPECT_EQ(cell(1)->btnBottom, 40);
    // Row 0 is closed at 66 and row 1 is open at 96, so row 2 starts at 162.
    EXPECT_EQ(cell(2)->frame().y(), 66 + 96) << "the rows below move down";
    EXPECT_EQ(cell(0)->frame().height(), 66);

    ASSERT_TRUE(TestDriver::tap(cell(1)->btn));
    EXPECT_EQ(counting.asked, (std::vector<int> {1, 1}));
    EXPECT_EQ(cell(1)->frame().height(), 66);
    EXPECT_TRUE(cell(1)->titlesView->isHidden());
    EXPECT_EQ(cell(1)->btnBottom, 10);
    // The counting source is a local while the table lives on in the fixture, so the page is put
    // back before the local goes away.
    m_page->tableView->setDataSource(m_page.get());
}

TEST_F(CVSuSubNameVCTest, NamesOfOneToEightUnitsAreSentOthersRefused)
{
    answerList(kList);
    // The limit is eight UTF-16 units, not bytes or characters. Eight Chinese characters take 24
    // bytes in UTF-8 and pass, while seven letters and an emoji are eight characters but 7 + 2 = 9
    // units and are refused.
    struct Case {
        std::string name;
        bool sent;
    } cases[] = {{"", false},
                 {"一二三四五六七八", true},
                 {"一二三四五六七八九", false},
                 {"abcdefgh", true},
                 {"abcdefg\xF0\x9F\x98\x80", false}};
    for (const Case& c : cases) {
        const std::size_t before = m_fake.posts.size();
        ASSERT_TRUE(TestDriver::tap(m_page->addBtn));
        EXPECT_EQ(TestDriver::shownAlerts(m_page)[0]->title(), "添加新小号");
        confirmName(c.name);
        EXPECT_EQ(m_fake.posts.size(), before + (c.sent ? 1 : 0)) << c.name;
        if (!c.sent)
            EXPECT_EQ(lastToast(), "请输入有效字符") << c.name;
        else
            m_fake.posts.back().failure();
        // Moves the clock on so that this round's toast is gone before the next round reads the
        // latest one.
        advanceSeconds(3);
    }
}

TEST_F(CVSuSubNameVCTest, AddRereadsTheListAndCollapsesEveryRow)
{
    answerList(kList);
    // Opens a row first, so that the collapse checked at the end has something to undo.
    ASSERT_TRUE(TestDriver::tap(cell(0)->btn));
    ASSERT_TRUE(TestDriver::tap(m_page->addBtn));
    confirmName("新号");
    auto& add = m_fake.posts.back();
    EXPECT_EQ(add.path, "loginxiao/addxiaohao");
    EXPECT_EQ(add.params,
              (PageServices::Params {{"z", "player01"}, {"c", "77"}, {"e", "ch 9&x"}, {"f", "1001"}, {"x", "新号"}}));
    EXPECT_TRUE(platform::ProgressIndicator::shownOn(m_page->view()));
    add.success(test::jsonReply(R"({"code":0,"msg":"名称重复"})"));
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(m_page->view()));
    // The page puts 小号 in front of the server's message 名称重复.
    EXPECT_EQ(lastToast(), "小号名称重复");

    const std::size_t before = m_fake.posts.size();
    // Answers the same add request again, now with success. The code is a string here and was a
    // number in the refusal, and both are understood. Success sends one new list request, which
    // answerList() then answers.
    m_fake.posts.back().success(test::jsonReply(R"({"code":"1","msg":"ok"})"));
    ASSERT_EQ(m_fake.posts.size(), before + 1);
    answerList(kList);
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(m_page->dataSource[static_cast<std::size_t>(row)]->isShow);
        EXPECT_EQ(cell(row)->frame().height(), 66);
    }

    // A transport failure only takes the indicator down.
    ASSERT_TRUE(TestDriver::tap(m_page->addBtn));
    confirmName("再来");
    // Lets the earlier toast run out, so that the empty result below shows that the failure added
    // none.
    advanceSeconds(3);
    m_fake.posts.back().failure();
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(m_page->view()));
    EXPECT_EQ(lastToast(), "");
}

TEST_F(CVSuSubNameVCTest, RenameSendsTheRowsAccountAndRereads)
{
    answerList(kList);
    // Row 2 is opened but row 1 is renamed, so the test can tell the tapped row from the expanded
    // one.
    ASSERT_TRUE(TestDriver::tap(cell(2)->btn));
    ASSERT_TRUE(m_page->tableView->selectRowForTesting(1));
    EXPECT_EQ(TestDriver::shownAlerts(m_page)[0]->title(), "修改小号昵称");
    confirmName("改名");
    auto& rename = m_fake.posts.back();
    EXPECT_EQ(rename.path, "Sdkhome/editxiaohao");
    // "u2" is the username of the tapped row; the list's nickname for it is not sent, just the new
    // one.
    EXPECT_EQ(rename.params,
              (PageServices::Params {{"username", "player01"},
                                     {"gid", "77"},
                                     {"appid", "1001"},
                                     {"xiaohao", "u2"},
                                     {"nickname", "改名"}}));
    // The server's message is shown as it stands, without the prefix that adding puts in front.
    rename.success(test::jsonReply(R"({"a":0,"b":"昵称已存在"})"));
    EXPECT_EQ(lastToast(), "昵称已存在");
    advanceSeconds(3);
    // Here a transport failure shows a message, whereas a failed add stays silent.
    m_fake.posts.back().failure();
    EXPECT_EQ(lastToast(), "服务器错误");

    const std::size_t before = m_fake.posts.size();
    // The same rename request now succeeds, which sends exactly one list request.
    m_fake.posts.back().success(test::jsonReply(R"({"a":1})"));
    ASSERT_EQ(m_fake.posts.size(), before + 1);
    answerList(kList);
    EXPECT_FALSE(m_page->dataSource[2]->isShow) << "the reread collapses every row";

    ASSERT_TRUE(TestDriver::tapButtonWithText(m_page->view(), "退出登录"));
    EXPECT_EQ(m_logouts, 1);
    // Logging out without a block must do nothing, so the count stays at 1.
    m_page->logoutBlock = nullptr;
    m_page->doLogout();
    EXPECT_EQ(m_logouts, 1);
}

} // namespace
} // namespace ostrel::channel
