// The user centre with the application's page services, against the operator's stand-in
// server: a list's page and a read mark reach the server on the form transport with their
// keys, and the server's answers fill the page.
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ChannelPageServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgCell.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "tests/sdk/channel/core/OperatorServerFixture.h"
#include "tests/support/ShowOnStack.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::test {
namespace {

using platform::TestDriver;

class UserCentreOverServerTest : public OperatorServerTest {
protected:
    void SetUp() override
    {
        OperatorServerTest::SetUp();
        channel::ShareVale::sharedInstance().setUserName("player01");
        window = platform::Window::create();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        navigation.reset();
        window.reset();
        OperatorServerTest::TearDown();
    }
    std::shared_ptr<channel::CVUserMsgVC> openMessages()
    {
        auto page = std::make_shared<channel::CVUserMsgVC>(channel::channelPageServices(services()));
        navigation = showOnNewStack(*window, page);
        return page;
    }
    std::shared_ptr<channel::CVUserMsgCell> row(channel::CVUserMsgVC& page, int index)
    {
        return std::dynamic_pointer_cast<channel::CVUserMsgCell>(page.tableView()->cellForRow(index));
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(UserCentreOverServerTest, MessagesLoadFromTheServerAndAReadMarkGoesBack)
{
    server->answerJson("Mynews/listnews", R"({"a":1,"b":"","c":[
        {"id":41,"status":"0","title":"维护公告","content":"今晚维护","addtime":"12-14","url":"http://127.0.0.1:1/m41"},
        {"id":42,"status":"1","title":"活动","content":"双倍","addtime":"12-13","url":"http://127.0.0.1:1/m42"}],
        "nowpage":1,"allnum":1})");
    server->answerJson("Mynews/news", R"({"a":1})");
    auto page = openMessages();
    ASSERT_TRUE(runUntil([&] { return page->tableView()->numberOfRows() == 2; }));
    auto list = server->lastRequest("Mynews/listnews");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->transport, "form");
    EXPECT_EQ(list->field("username"), "player01");
    EXPECT_EQ(list->field("pagecode"), "1");
    EXPECT_EQ(row(*page, 0)->nameL()->text(), "维护公告");
    EXPECT_TRUE(TestDriver::isShown(*row(*page, 0)->pointView()));

    ASSERT_TRUE(page->tableView()->selectRowForTesting(0));
    ASSERT_TRUE(runUntil([&] { return !TestDriver::isShown(*row(*page, 0)->pointView()); }));
    auto mark = server->lastRequest("Mynews/news");
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->field("id"), "41");
    EXPECT_EQ(mark->field("username"), "player01");
}

// The gift list is the one page whose reply is a list: it reaches the page whole through the
// application's page services, while a dictionary reply leaves the page as it was.
TEST_F(UserCentreOverServerTest, TheGiftListFillsFromAListReplyOnly)
{
    struct Case {
        std::string reply;
        int rows;
    };
    // A season's worth of gifts: three hundred rows, each an object with a list of its own.
    std::string many = "[";
    for (int i = 0; i < 300; ++i)
        many += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(100 + i)
            + R"(,"name":"礼包","status":false,"end_time":"2030-01-01","tags":["new",{"n":[]}]})";
    many += "]";
    const Case cases[] = {
        {many, 300},
        {R"([{"id":5,"name":"新手礼包","status":false,"end_time":"2030-01-01","excerpt":"金币x100"},
             {"id":6,"name":"VIP礼包","status":true,"code":"VIP-6","card_context":"已领取"}])",
         2},
        {R"({"a":1,"b":"","c":[{"id":5,"name":"新手礼包"}]})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        server->answerJson(channel::CVGiftVC::kPath, c.reply);
        const std::size_t before = requestsFor(channel::CVGiftVC::kPath);
        auto page = std::make_shared<channel::CVGiftVC>(channel::channelPageServices(services()));
        window->setRootViewController(page);
        page->view();
        ASSERT_TRUE(requestsArrived(channel::CVGiftVC::kPath, before + 1, std::chrono::milliseconds(500)));
        runUntil([&] { return page->tableView->numberOfRows() == c.rows; });
        EXPECT_EQ(page->tableView->numberOfRows(), c.rows);
        EXPECT_EQ(page->tableViewH.constant, channel::CVGiftVC::kRowHeight * c.rows);
        auto request = server->lastRequest(channel::CVGiftVC::kPath);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->transport, "form");
        EXPECT_EQ(request->field("username"), "player01");
        EXPECT_EQ(request->field("lx"), "0");
    }
}

} // namespace
} // namespace ostrel::test
