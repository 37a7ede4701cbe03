/*
 * Drives the sub-account chooser through fake page services: a test loads a list by answering the
 * recorded post itself, then picks a row or adds a name and checks the views, the toasts and the
 * requests. The fixture lays the chooser over the view of a login controller in a key window, and
 * alerts are looked up on that controller. Recorded requests stay in m_fake with their callbacks,
 * so one request can be given a failure first and a success afterwards. The last test needs no
 * screen and checks how the row model reads JSON.
 */
#include "platform/ui/AlertController.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "tests/sdk/channel/core/FakePageServices.h"
#include "tests/sdk/channel/core/ScreenKitFixture.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

namespace ostrel::channel {
namespace {

using platform::TestDriver;
using platform::View;

// Text that does not parse becomes a default Value instead of stopping the test, so a typo in a
// literal shows up only as failed expectations further on.
Value reply(const char* json)
{
    return Value::fromJson(json).value_or(Value {});
}

// Holds three rows. The ids come as numbers and once as the text "12", and lasttime runs through
// "1", "0" and empty, of which only "1" gives the last-used mark.
constexpr const char* kTwoSubs = R"({"code":1,"msg":"ok","headimage":"https://img.example/a.png","data":[
    {"id":11,"nickname":"小号一","username":"sub_a","sign":"s1","login_time":"1700000000","lasttime":"1"},
    {"id":"12","nickname":"小号二","username":"sub_b","sign":"s2","login_time":"1700000001","lasttime":"0"},
    {"id":13,"nickname":"小号三","username":"sub_c","sign":"s3","login_time":"1700000002","lasttime":""}]})";

class SubAccountChooserTest : public test::ScreenKitFixture {
protected:
    void SetUp() override
    {
        ScreenKitFixture::SetUp();
        m_fake.storedName = "player01";
        m_window = platform::Window::create();
        m_login = std::make_shared<platform::ViewController>();
        m_window->setRootViewController(m_login);
        m_window->makeKeyAndVisible();
        m_chooser = CVSubView::make(m_fake.make());
        m_chooser->myVC = m_login;
        // The tests tell an open chooser from a closed one by its superview, so it has to be
        // attached here.
        m_login->view()->addSubview(m_chooser);
    }
    // Loads the list and answers it.
    void loadWith(const char* json)
    {
        // Makes the new request number 0 even when a test loads more than once.
        m_fake.posts.clear();
        m_chooser->loadData();
        // A failed ASSERT leaves only this helper, not the calling test; it is here to keep
        // posts[0] from reading an empty list.
        ASSERT_EQ(m_fake.posts.size(), 1u);
        m_fake.posts[0].success(reply(json));
    }
    std::string lastToast(const std::shared_ptr<View>& view)
    {
        auto toasts = TestDriver::toastTexts(view);
        // Without this check back() would be called on an empty list when no toast has been shown.
        return toasts.empty() ? std::string() : toasts.back();
    }

    test::FakePageServices m_fake;
    std::shared_ptr<platform::Window> m_window;
    std::shared_ptr<platform::ViewController> m_login;
    std::shared_ptr<CVSubView> m_chooser;
};

TEST_F(SubAccountChooserTest, ListsTheSubAccountsWithTheLastUsedMark)
{
    loadWith(kTwoSubs);
    EXPECT_EQ(m_fake.posts[0].path, "loginxiao/xiaohao");
    // The value with a space and an ampersand is expected raw, so nothing above this level may
    // escape it.
    EXPECT_EQ(m_fake.posts[0].params,
              (PageServices::Params {{"z", "player01"}, {"c", "77"}, {"e", "ch 9&x"}, {"f", "1001"}, {"t", "ios"}}));
    EXPECT_EQ(m_chooser->nameL()->text(), "player01");
    EXPECT_EQ(m_chooser->iconView()->imageURL(), "https://img.example/a.png");
    auto table = m_chooser->tableView();
    ASSERT_EQ(table->numberOfRows(), 3);
    // This row's id came as the text "12" under the key "id" and must read as the number 12.
    EXPECT_EQ(m_chooser->dataSource()[1].xiaohao_id, 12) << "the id arrives renamed";
    const bool marks[] = {true, false, false};
    for (int row = 0; row < 3; ++row) {
        auto cell = std::dynamic_pointer_cast<CVSubViewCell>(table->cellForRow(row));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameL->text(), m_chooser->dataSource()[static_cast<std::size_t>(row)].nickname);
        EXPECT_EQ(!cell->lastL->isHidden(), marks[row]) << "row " << row;
        // Rows are 55 high with no gap or header offset, so row 2 starts at 110.
        EXPECT_EQ(cell->frame().y(), row * 55.0);
    }
    // Holding the pointer keeps this cell alive, so a newly made cell cannot get its address and
    // pass for a reused one. After the reload the cell may serve another row, hence the three
    // comparisons below.
    auto first = table->cellForRow(0);
    table->reloadData();
    EXPECT_EQ(table->numberOfRows(), 3);
    EXPECT_TRUE(table->cellForRow(0) == first || table->cellForRow(1) == first || table->cellForRow(2) == first)
        << "cells are reused";
}

TEST_F(SubAccountChooserTest, AnAccountWithoutSubAccountsGetsThePlaceholderAndTheMessage)
{
    loadWith(R"({"code":0,"msg":"暂无小号","data":[]})");
    EXPECT_EQ(lastToast(m_chooser), "暂无小号");
    EXPECT_EQ(m_chooser->tableView()->numberOfRows(), 0);
    EXPECT_TRUE(m_chooser->iconView()->imageURL().empty());
    // Fills the list first, so that the reply without a code has rows it could wrongly clear; its
    // message is still shown.
    loadWith(kTwoSubs);
    loadWith(R"({"msg":"稍后再试"})");
    EXPECT_EQ(m_chooser->tableView()->numberOfRows(), 3) << "the list stays as it was";
    // Done by hand because loadWith can only answer with a success.
    m_fake.posts.clear();
    m_chooser->loadData();
    m_fake.posts[0].failure();
    EXPECT_EQ(lastToast(m_chooser), "稍后再试") << "a failure shows nothing new";
}

TEST_F(SubAccountChooserTest, PickSendsTheLoginRecordAndAnAcceptanceReachesLoginBlock)
{
    loadWith(kTwoSubs);
    std::vector<std::string> picked;
    m_chooser->loginBlock = [&](const CVSubViewModel& model) { picked.push_back(model.username); };
    ASSERT_TRUE(m_chooser->tableView()->selectRowForTesting(1));
    // The nickname is what gets recorded here, while the request below carries the username
    // "sub_b" of the same row.
    EXPECT_EQ(m_fake.nickNames, std::vector<std::string> {"小号二"});
    ASSERT_EQ(m_fake.forms.size(), 1u);
    EXPECT_TRUE(platform::ProgressIndicator::shownOn(m_chooser)) << "a wait shows the indicator";
    EXPECT_EQ(m_fake.forms[0].path, "Index/adddllog");
    EXPECT_EQ(m_fake.forms[0].params,
              (PageServices::Params {{"username", "player01"},
                                     {"cpsId", "ch 9&x"},
                                     {"gid", "77"},
                                     {"xh", "sub_b"},
                                     {"login_device", "iPhone12,1"},
                                     {"version", "4"},
                                     {"imeil", "00000000-1111-2222-3333-444444444444"}}));
    // Fails the request and later lets the same one succeed. The block must stay silent after the
    // failure and run once after the success.
    m_fake.forms[0].failure();
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(m_chooser));
    EXPECT_EQ(lastToast(m_chooser), "服务器错误");
    EXPECT_EQ(m_chooser->superview(), m_login->view()) << "a transport failure keeps the chooser";
    EXPECT_TRUE(picked.empty());

    // The number 1 in "a" means accepted; the refusal in the next test sends the text "0".
    m_fake.forms[0].success(reply(R"({"a":1,"b":"ok"})"));
    EXPECT_EQ(picked, std::vector<std::string> {"sub_b"});
}

TEST_F(SubAccountChooserTest, RefusedRecordExplainsInAnAlertThatClosesTheChooser)
{
    loadWith(kTwoSubs);
    m_chooser->loginBlock = [](const CVSubViewModel&) { FAIL() << "a refused record logs nobody in"; };
    m_chooser->tableView()->selectRowForTesting(0);
    m_fake.forms[0].success(reply(R"({"a":"0","b":"该小号已被封禁"})"));
    auto alerts = TestDriver::shownAlerts(m_login);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "提示");
    EXPECT_EQ(alerts[0]->message(), "该小号已被封禁");
    EXPECT_TRUE(m_login->lastTransitionAnimated());
    // The refusal alone does not close the chooser; that waits for the tap on the alert's button,
    // which also empties the list.
    EXPECT_EQ(m_chooser->superview(), m_login->view());
    ASSERT_TRUE(TestDriver::tapAlertAction(m_login, "确定"));
    EXPECT_FALSE(m_chooser->superview()) << "the login pages are uncovered";
    EXPECT_TRUE(m_chooser->dataSource().empty());
    EXPECT_EQ(m_chooser->tableView()->numberOfRows(), 0);
}

TEST_F(SubAccountChooserTest, NewNamesTakeOneToEightUnits)
{
    loadWith(kTwoSubs);
    struct Case {
        const char* name;
        bool sent;
    };
    // Length counts UTF-16 units, where the emoji takes two: six characters plus the emoji make 8
    // and pass, seven plus the emoji make 9 and are refused.
    const Case cases[] = {
        {"", false},
        {"a", true},
        {"一二三四五六七八", true},
        {"一二三四五六七八九", false},
        {"一二三四五六😀", true},
        {"一二三四五六七😀", false},
    };
    for (const Case& c : cases) {
        // Starting each round empty lets the size check below count only this name's request.
        m_fake.posts.clear();
        ASSERT_TRUE(TestDriver::tap(m_chooser->addBtn()));
        auto alerts = TestDriver::shownAlerts(m_login);
        // Finding exactly one alert in every round also shows that the previous round's alert was
        // dismissed.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0]->title(), "添加新小号");
        ASSERT_EQ(alerts[0]->textFields().size(), 1u);
        EXPECT_EQ(alerts[0]->textFields()[0]->placeholder(), "名称不能超过8个字符");
        EXPECT_EQ(alerts[0]->actions()[0].style(), platform::AlertAction::Style::Destructive);
        // The empty name is tested by leaving the field untouched.
        if (*c.name) {
            ASSERT_TRUE(TestDriver::type(alerts[0]->textFields()[0], c.name));
        }
        ASSERT_TRUE(TestDriver::tapAlertAction(m_login, "确认"));
        EXPECT_EQ(m_fake.posts.size(), c.sent ? 1u : 0u) << c.name;
        if (c.sent) {
            EXPECT_EQ(m_fake.posts[0].path, "loginxiao/addxiaohao");
            EXPECT_EQ(m_fake.posts[0].params.at("x"), c.name);
            EXPECT_EQ(m_fake.posts[0].params.at("t"), "ios");
        } else {
            EXPECT_EQ(lastToast(m_chooser), "请输入有效字符") << c.name;
        }
    }
    // The add answers: a refusal's message goes on the top window, a success replaces the list.
    m_fake.posts.clear();
    // Goes straight to the request without the alert, so that its answers can be tested alone.
    m_chooser->addSubNameWithName("新号");
    EXPECT_TRUE(platform::ProgressIndicator::shownOn(m_chooser));
    m_fake.posts[0].success(reply(R"({"code":0,"msg":"小号数量已达上限"})"));
    EXPECT_FALSE(platform::ProgressIndicator::shownOn(m_chooser));
    EXPECT_NE(lastToast(m_chooser), "小号数量已达上限");
    auto onWindow = TestDriver::toastTexts(m_window);
    EXPECT_EQ(onWindow.back(), "小号数量已达上限");
    // Answers the same request again; the single row takes the place of the three loaded at the
    // start.
    m_fake.posts[0].success(reply(R"({"code":1,"data":[{"id":1,"nickname":"新号","username":"n","lasttime":"1"}]})"));
    EXPECT_EQ(m_chooser->tableView()->numberOfRows(), 1);

    ASSERT_TRUE(TestDriver::tap(m_chooser->addBtn()));
    ASSERT_TRUE(TestDriver::tapAlertAction(m_login, "取消"));
    EXPECT_TRUE(TestDriver::shownAlerts(m_login).empty());
}

TEST(SubAccountModelTest, ReadsTheIdRenamedNumbersAsTextsAndTextBooleans)
{
    Value row = reply(R"({"id":5,"nickname":true,"username":"x","sign":{"a":1},"login_time":null,"lasttime":1.5,
        "xiaohao_id":9})");
    // The row has both "id" 5 and "xiaohao_id" 9, and 5 must win: the field is filled from the
    // renamed key, not from its own name.
    auto model = readModel<CVSubViewModel>(row);
    EXPECT_EQ(model.xiaohao_id, 5);
    EXPECT_EQ(model.nickname, "1");
    EXPECT_EQ(model.username, "x");
    EXPECT_EQ(model.sign, "") << "nested values are left out";
    EXPECT_EQ(model.login_time, "") << "null is left out";
    EXPECT_EQ(model.lasttime, "1.5");
    // Leading spaces, a sign and zeros do not decide the result: " +007" is true because of the 7,
    // whereas "000" and " -0" never reach a nonzero digit.
    for (const char* yes : {"1", " +007", "Y", "true", "t"})
        EXPECT_TRUE(boolValueOf(yes)) << yes;
    for (const char* no : {"", "0", "000", "no", "false", " -0"})
        EXPECT_FALSE(boolValueOf(no)) << no;
}

} // namespace
} // namespace ostrel::channel
