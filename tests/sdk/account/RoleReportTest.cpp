/*
 * Reports a game role through the facade and checks the form that reaches a fake operator server,
 * then what the reply leaves in the log and on screen. SetUp signs a user in through the
 * aggregation SDK and sets a logon model, because the form takes its user identifiers from both.
 * Replies arrive asynchronously on the main loop, so the tests pump it with runUntil before they
 * look at log counts or toasts.
 */
#include "tests/sdk/account/AccountServerFixture.h"

namespace ostrel::test {
namespace {

using Reply = FakeOperatorServer::Reply;
using Form = std::vector<std::pair<std::string, std::string>>;

class RoleReportTest : public AccountServerFixture {
protected:
    // The base SetUp comes first because the steps after it use what it prepares. The game info
    // supplies vtGameId and vtGameName for the form, and the "data" value of the logon reply
    // becomes vtUserId.
    void SetUp() override
    {
        AccountServerFixture::SetUp();
        writeGameInfo("<key>vtGameId</key><string>7</string><key>gameName</key><string>Demo</string>");
        signInChannel();
        VIZeriVURLogonModel model = VIZeriVURLogonModel::modelWithReply(JsonReply::parse(R"({"data":"10001"})"));
        facade()->setLogonModel(model);
    }
    // The channel's user "u100" of channel type 9, signed in through the aggregation SDK.
    void signInChannel()
    {
        channel().setChannelCode("9");
        channel().setUser("u100", "nick", "agg");
        relvo().initWithConfig({}, platform::Application::shared(), nullptr);
        relvo().login();
        // Login may finish on a later turn; a report sent before the user id is known could not
        // carry it as thirdMemId.
        ASSERT_TRUE(runUntil([&] { return relvo().userId().has_value(); }));
    }
    static VIZeriVURGameRoleInfo role()
    {
        VIZeriVURGameRoleInfo role;
        role.setServerId("s1");
        role.setServerName("一区");
        role.setGameRoleName("勇者");
        role.setGameRoleID("r9");
        role.setGameUserLevel("30");
        role.setFightPower("12345");
        role.setAttach("never sent");
        role.setGameAreaId("a1");
        role.setVipLevel("2");
        return role;
    }
    // Counts requests that reached the server, not replies that were handled, so a check on the
    // log needs a further wait.
    bool waitForRequests(std::size_t count)
    {
        return runUntil([&] { return m_server->requestCount(FakeOperatorServer::RoleInfoPath) >= count; });
    }
};

TEST_F(RoleReportTest, TheFormCarriesTheRoleAsTheServerNamesIt)
{
    facade()->updateWithRoleInfo(role());
    ASSERT_TRUE(relvo().lastRole());
    EXPECT_TRUE(relvo().lastRole()->isCreate);
    EXPECT_EQ(relvo().lastRole()->role.vipLevel, "2");
    // Starts the aggregation SDK afresh, hence the second sign-in; the second report is then
    // checked for isCreate again.
    relvo().resetForTesting();
    signInChannel();
    facade()->updateWithRoleInfo(role());
    ASSERT_TRUE(relvo().lastRole());
    EXPECT_TRUE(relvo().lastRole()->isCreate) << "every report is a new role";

    ASSERT_TRUE(waitForRequests(2));
    auto request = m_server->lastRequest(FakeOperatorServer::RoleInfoPath);
    // The form is a vector of pairs, so order counts as well as content. "RV" and channel code "9"
    // give thirdType "RV9", the fight power travels as experience, and attach is empty although
    // the role sets one.
    EXPECT_EQ(request->form,
              (Form {{"thirdType", "RV9"},
                     {"vtGameId", "7"},
                     {"vtGameName", "Demo"},
                     {"roleId", "r9"},
                     {"roleName", "勇者"},
                     {"serverId", "s1"},
                     {"serverName", "一区"},
                     {"experience", "12345"},
                     {"attach", ""},
                     {"vtUserId", "10001"},
                     {"thirdMemId", "u100"},
                     {"level", "30"}}));
    // The server has both requests; their replies reach the log on the main loop, later under a
    // slow build than any fixed wait.
    ASSERT_TRUE(runUntil([] { return logged("VIZeriVUR同步角色数据成功") >= 2; }));
    // runUntil stops as soon as two lines exist; the extra 50 ms give a surplus third line time to
    // appear before the exact count.
    runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(logged("VIZeriVUR同步角色数据成功"), 2u);
    EXPECT_TRUE(m_appDelegate->toasts().empty());
}

TEST_F(RoleReportTest, MissingValuesAreLeftOut)
{
    VIZeriVURGameRoleInfo partial = role();
    // Unset fields lose their keys altogether instead of being sent as empty text, and without a
    // logon model vtUserId goes the same way.
    partial.setGameUserLevel(std::nullopt);
    partial.setFightPower(std::nullopt);
    facade()->setLogonModel(std::nullopt);
    facade()->updateWithRoleInfo(partial);
    ASSERT_TRUE(waitForRequests(1));
    auto request = m_server->lastRequest(FakeOperatorServer::RoleInfoPath);
    EXPECT_FALSE(request->hasFormKey("level"));
    EXPECT_FALSE(request->hasFormKey("experience"));
    EXPECT_FALSE(request->hasFormKey("vtUserId"));
    EXPECT_EQ(request->formValue("attach"), "");
}

TEST_F(RoleReportTest, RefusalsToastTheirMsgAndTransportFailuresAreOnlyLogged)
{
    struct Case {
        Reply reply;
        std::vector<std::string> toasts;
    };
    // A msg is toasted when the code is 0 or absent. Code "1" means success, so its "ok" stays off
    // screen, and the array and the HTML page hold no msg to show.
    const Case cases[] = {
        {Reply::json(R"({"code":0,"msg":"角色无效"})"), {"角色无效"}},
        {Reply::json(R"({"msg":"无代码"})"), {"无代码"}},
        {Reply::json(R"({"code":"1","msg":"ok"})"), {}},
        {Reply::json(R"([1,2])"), {}},
        {Reply::text("<html>500</html>", 500), {}},
    };
    std::size_t failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.body);
        // Each case starts with no toast on screen.
        for (const auto& view : m_appDelegate->window()->subviews()) {
            if (std::dynamic_pointer_cast<platform::Toast>(view))
                view->removeFromSuperview();
        }
        m_server->queueReply(FakeOperatorServer::RoleInfoPath, c.reply);
        // This text begins both the success and the failure line, so a higher count means the
        // reply was handled, whichever way it went.
        std::size_t before = logged("VIZeriVUR同步角色数据");
        facade()->updateWithRoleInfo(role());
        ASSERT_TRUE(runUntil([&] { return logged("VIZeriVUR同步角色数据") > before; }));
        EXPECT_EQ(m_appDelegate->toasts(), c.toasts);
        // The comparison adds 1 unless the body contains "1" in quotes. One of the five cases
        // does, so failures ends at 4.
        failures += c.reply.body.find("\"1\"") == std::string::npos;
    }
    EXPECT_EQ(logged("VIZeriVUR同步角色数据失败"), failures);

    // With the server gone the next report fails in transport, which adds a failure line but no
    // toast.
    m_server.reset();
    facade()->updateWithRoleInfo(role());
    ASSERT_TRUE(runUntil([&] { return logged("VIZeriVUR同步角色数据失败") > failures; }));
    EXPECT_TRUE(m_appDelegate->toasts().empty());
}

} // namespace
} // namespace ostrel::test
