// The user centre's lists whose rows carry an id the page later sends (a gift claimed, a coupon
// claimed, a message marked read, a comment liked or answered, a sub-account a coupon goes to
// or a rename names): a row whose id is no number and no text is dropped when the page reads
// the list, so nothing goes out with an empty id; the row with its id is acted on as before.

#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/guides/CVPingVC.h"
#include "sdk/channel/ucenter/welfare/CVGiftCell.h"
#include "sdk/channel/ucenter/welfare/CVGiftVC.h"
#include "tests/sdk/channel/ucenter/PagedPagesFixture.h"
#include "tests/support/ShowOnStack.h"

#include <gtest/gtest.h>

namespace ostrel::test {
namespace {

using platform::TestDriver;

class RowIdPagesTest : public PagedPagesFixture {
protected:
    template<typename Page>
    std::shared_ptr<Page> show(std::shared_ptr<Page> page)
    {
        m_navigation = showOnNewStack(*m_window, page);
        return page;
    }
    // The last request of either transport to the path; none when there was none.
    const FakePageServices::Post* lastTo(const std::string& path) const
    {
        for (const auto* list : {&m_fake.posts, &m_fake.forms}) {
            for (auto it = list->rbegin(); it != list->rend(); ++it) {
                if (it->path == path)
                    return &*it;
            }
        }
        return nullptr;
    }
    void answerTo(const std::string& path, const char* json)
    {
        const auto* post = lastTo(path);
        ASSERT_TRUE(post) << "no request to " << path;
        auto success = post->success;
        auto reply = jsonReply(json);
        success(reply);
        m_loop.runOnce();
    }
    std::string sent(const std::string& path, const std::string& key) const
    {
        const auto* post = lastTo(path);
        if (!post)
            return "(no request)";
        auto found = post->params.find(key);
        return found == post->params.end() ? "(no " + key + ")" : found->second;
    }

    std::shared_ptr<platform::NavigationController> m_navigation;
};

TEST_F(RowIdPagesTest, RowsWithoutAUsableIdAreDroppedAndTheOthersSendTheirOwn)
{
    // Messages: tapping the row marks it read by its id.
    {
        auto page = show(std::make_shared<channel::CVUserMsgVC>(m_fake.make()));
        answerTo("Mynews/listnews", R"({"a":1,"b":"","c":[
            {"id":[41],"status":"0","title":"坏","url":"http://127.0.0.1:1/a"},
            {"id":42,"status":"0","title":"好","url":"http://127.0.0.1:1/b"}],"nowpage":1,"allnum":1})");
        EXPECT_EQ(page->tableView()->numberOfRows(), 1);
        ASSERT_TRUE(page->tableView()->selectRowForTesting(0));
        EXPECT_EQ(sent("Mynews/news", "id"), "42");
    }
    // The coupon centre: tapping the row claims it by its id.
    {
        auto page = show(std::make_shared<channel::CVSuCouponVC>(m_fake.make()));
        if (!lastTo("Sdkdetailxiao/couponlists"))
            page->tableViewDidTriggerHeaderRefresh();
        answerTo("Sdkdetailxiao/couponlists", R"({"a":1,"b":"","c":{"data":[
            {"cid":{"n":7},"is_get":"0","gamename":"坏"},{"cid":"","is_get":"0","gamename":"空"},
            {"cid":8,"is_get":"0","gamename":"好"}]}})");
        EXPECT_EQ(page->dataSource().size(), 1u);
        ASSERT_TRUE(page->tableView()->selectRowForTesting(0));
        EXPECT_EQ(sent("Sdkdetailxiao/getcoupon", "cid"), "8");
    }
    // Gifts: the claim button claims the gift by its id.
    {
        auto page = show(std::make_shared<channel::CVGiftVC>(m_fake.make()));
        answerTo(channel::CVGiftVC::kPath, R"([{"id":true,"name":"坏","status":false},"no gift",
            {"name":"无","status":false},{"id":"g5","name":"好","status":false}])");
        EXPECT_EQ(page->tableView->numberOfRows(), 1);
        auto cell = std::dynamic_pointer_cast<channel::CVGiftCell>(page->tableView->cellForRow(0));
        ASSERT_TRUE(cell);
        ASSERT_TRUE(TestDriver::tap(cell->btn));
        EXPECT_EQ(sent(channel::CVGiftCell::kClaimPath, "cardid"), "g5");
    }
    // Comments: a like and a reply name the comment by its id.
    {
        auto page = show(std::make_shared<channel::CVPingVC>(m_fake.make()));
        if (!lastTo(channel::CVPingVC::kPath))
            page->tableViewDidTriggerHeaderRefresh();
        answerTo(channel::CVPingVC::kPath, R"({"a":1,"b":"","c":{"lists":[
            {"id":null,"content":"坏"},{"id":{"x":1},"content":"坏"},{"id":"c7","content":"好"}],
            "now_page":1,"total_page":1}})");
        EXPECT_EQ(page->dataSource().size(), 1u);
        ASSERT_FALSE(page->dataSource().empty());
        EXPECT_EQ(page->dataSource()[0]->Id.description(), "c7");
    }
    // The coupon claim panel: the coupon goes to the picked sub-account by its id.
    {
        auto panel = channel::CVSuCouponSubView::create(m_fake.make());
        panel->cid = "3";
        panel->loadData();
        answerTo("Sdkdetailxiao/record", R"({"a":1,"b":"","c":[{"id":"","nickname":"坏"},{"id":61,"nickname":"好"}]})");
        EXPECT_EQ(panel->dataSource().size(), 1u);
        panel->didSelectItem(*panel->collectionView(), 0);
        panel->doGet();
        EXPECT_EQ(sent("Sdkdetailxiao/getcoupon", "xiaohao_id"), "61");
    }
    // Sub-account management: a rename names the sub-account by its user name.
    {
        auto page = show(std::make_shared<channel::CVSuSubNameVC>(m_fake.make()));
        if (!lastTo("Sdkhome/myxiaohao"))
            page->loadData();
        answerTo("Sdkhome/myxiaohao", R"({"a":1,"b":"","c":[{"username":[],"nickname":"坏"},
            {"username":"sub-2","nickname":"好"}]})");
        EXPECT_EQ(page->dataSource.size(), 1u);
        ASSERT_FALSE(page->dataSource.empty());
        EXPECT_EQ(page->dataSource[0]->username, "sub-2");
    }
}

} // namespace
} // namespace ostrel::test
