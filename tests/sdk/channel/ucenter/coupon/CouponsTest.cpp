/*
 * Tests three coupon screens: the centre where coupons are claimed, the player's own coupons in
 * status tabs, and the panel that picks the sub-account to claim for. The fixture records list
 * requests in fake.forms and claims in fake.posts, and a test answers them by hand before it
 * checks rows, toasts and follow-up requests. Counts are checked as closely as contents, because a
 * claimed row or the selected tab must send nothing. Since the test chooses the moment of a reply,
 * it can also deliver one after the user has moved on to another tab.
 */
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponCell.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubView.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubViewCol.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponVC.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponCell.h"
#include "sdk/channel/ucenter/coupon/CVSuMyCouponVC.h"
#include "tests/sdk/channel/ucenter/PagedListFixture.h"

namespace ostrel::channel {
namespace {

using platform::Button;
using platform::RefreshFooter;
using platform::TestDriver;

// Covers the three forms of the claimed mark: "0", "1" and absent. Just "1" counts as claimed, so
// coupons 101 and 103 can still be claimed.
constexpr const char* kCentre = R"({"a":1,"b":"ok","c":{"data":[
    {"cid":101,"gamename":"剑影","time":"2026-12-31","coupon_money":"10","pay_money":"100","is_get":"0"},
    {"cid":102,"gamename":"剑影","coupon_money":"5","pay_money":"30","is_get":"1"},
    {"cid":103,"gamename":"剑影","coupon_money":"2","pay_money":"6"}]}})";

class CouponCentreTest : public test::PagedListFixture {
protected:
    // Expects a single request in total, so a test that opens the page repeatedly must clear
    // fake.forms in between. Afterwards fake.forms[0] is the first list request.
    std::shared_ptr<CVSuCouponVC> open()
    {
        auto page = show(std::make_shared<CVSuCouponVC>(fake.make()));
        EXPECT_EQ(fake.forms.size(), 1u);
        return page;
    }
};

TEST_F(CouponCentreTest, ListsCouponsWithClaimedRowsClosed)
{
    auto page = open();
    EXPECT_EQ(fake.forms[0].path, "Sdkdetailxiao/couponlists");
    // There is no page number among the parameters, because one reply carries the whole list.
    EXPECT_EQ(fake.forms[0].params,
              (PageServices::Params {{"username", "player01"},
                                     {"type", "ios"},
                                     {"cpsId", "ch 9&x"},
                                     {"gid", "77"},
                                     {"xiaohao_id", "55"}}));
    answer(fake.forms[0], kCentre);
    auto table = page->tableView();
    ASSERT_EQ(table->numberOfRows(), 3);
    EXPECT_EQ(table->cellForRow(0)->frame().height(), 110);
    // A claimed coupon stays in the table as a row of height 0. Row numbers therefore still match
    // the reply, and row 2 begins at 110, right below row 0.
    EXPECT_EQ(table->cellForRow(1)->frame().height(), 0);
    EXPECT_TRUE(table->cellForRow(1)->isHidden());
    EXPECT_EQ(table->cellForRow(2)->frame().y(), 110);
    EXPECT_EQ(table->refreshFooter()->displayedText(), "已全部加载完毕") << "one page holds every coupon";

    auto cell = std::dynamic_pointer_cast<CVSuCouponCell>(table->cellForRow(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->moneyL()->text(), "10");
    EXPECT_EQ(cell->manL()->text(), "满100元可用");
    EXPECT_EQ(cell->showL()->text(), "适用于《剑影》");
    EXPECT_EQ(cell->timeL()->text(), "2026-12-31");
    ASSERT_TRUE(cell->bgPic()->image());
    // The insets run top, left, bottom, right: 36 points on the left and 179 on the right keep
    // their width, and the part between them stretches.
    EXPECT_EQ(cell->bgPic()->image()->capInsets(), (platform::EdgeInsets {0, 36, 0, 179}));
    EXPECT_EQ(cell->bgPic()->image()->resizingMode(), platform::Image::ResizingMode::Stretch);
}

TEST_F(CouponCentreTest, ClaimingOneClosesItsRowWithoutReadingTheList)
{
    auto page = open();
    answer(fake.forms[0], kCentre);
    auto table = page->tableView();

    ASSERT_TRUE(table->selectRowForTesting(0));
    ASSERT_EQ(fake.posts.size(), 1u);
    EXPECT_EQ(fake.posts[0].path, "Sdkdetailxiao/getcoupon");
    EXPECT_EQ(fake.posts[0].params,
              (PageServices::Params {{"cid", "101"}, {"username", "player01"}, {"xiaohao_id", "55"}}));
    // On success the page shows its own text and not the server's "done"; on a refusal further
    // down it shows the server's message.
    answer(fake.posts[0], R"({"a":1,"b":"done"})");
    EXPECT_EQ(lastToast(page->view()), "领取成功");
    // Rows 0 and 1 now both have height 0, so row 2 moves from 110 to 0.
    EXPECT_EQ(table->cellForRow(0)->frame().height(), 0);
    EXPECT_EQ(table->cellForRow(2)->frame().y(), 0) << "the rows below move up at once";
    EXPECT_EQ(table->cellForRow(2)->frame().height(), 110);
    EXPECT_EQ(fake.forms.size(), 1u) << "no list request";

    // The selection itself goes through; it is the claim that must not be sent.
    ASSERT_TRUE(table->selectRowForTesting(1));
    EXPECT_EQ(fake.posts.size(), 1u) << "a closed row claims nothing";

    ASSERT_TRUE(table->selectRowForTesting(2));
    // This is the second post, at index 1, because the closed row sent none.
    answer(fake.posts[1], R"({"a":0,"b":"已领完"})");
    EXPECT_EQ(lastToast(page->view()), "已领完");
    EXPECT_EQ(table->cellForRow(2)->frame().height(), 110);
    // A refused claim leaves the row open, so the same coupon can be tried again and makes a third
    // post.
    ASSERT_TRUE(table->selectRowForTesting(2));
    fail(fake.posts[2]);
    EXPECT_EQ(lastToast(page->view()), "服务器错误");
}

TEST_F(CouponCentreTest, ClaimAllReadsTheListAgain)
{
    auto page = open();
    answer(fake.forms[0], kCentre);
    ASSERT_TRUE(TestDriver::tap(page->allBtn()));
    ASSERT_EQ(fake.posts.size(), 1u);
    EXPECT_EQ(fake.posts[0].path, "Sdkdetailxiao/getcouponall");
    // A claim for the whole list names the game through gid, where a single claim names its coupon
    // through cid.
    EXPECT_EQ(fake.posts[0].params,
              (PageServices::Params {{"gid", "77"}, {"username", "player01"}, {"xiaohao_id", "55"}}));

    // A refusal changes nothing on the server's list, so it is not read again.
    answer(fake.posts[0], R"({"a":0,"b":"稍后再试"})");
    EXPECT_EQ(lastToast(page->view()), "稍后再试");
    EXPECT_EQ(fake.forms.size(), 1u);

    page->getAllCoupons();
    answer(fake.posts[1], R"({"a":1,"b":"ok"})");
    EXPECT_EQ(lastToast(page->view()), "领取成功");
    // Success reads the list again instead of closing the rows locally, because the server may
    // have left some coupons unclaimed.
    ASSERT_EQ(fake.forms.size(), 2u);
    EXPECT_EQ(fake.forms[1].path, "Sdkdetailxiao/couponlists");
    // The server refused one claim: that coupon is still there to claim.
    answer(fake.forms[1], R"({"a":1,"c":{"data":[{"cid":103,"is_get":"0"}]}})");
    // The new list replaces the three old rows rather than adding to them.
    EXPECT_EQ(page->tableView()->numberOfRows(), 1);

    // Answers the same list request once more, this time with a refusal.
    answer(fake.forms[1], R"({"a":0,"b":"列表繁忙"})");
    EXPECT_EQ(lastToast(page->view()), "列表繁忙");
    EXPECT_EQ(page->tableView()->numberOfRows(), 1) << "a refused list leaves the rows";
}

TEST_F(CouponCentreTest, BarButtonsOpenMyCouponsAndTheBox)
{
    auto page = open();
    EXPECT_EQ(page->navTitleL()->text(), "抵扣券领取");
    ASSERT_TRUE(TestDriver::tap(page->navBtn()));
    EXPECT_TRUE(std::dynamic_pointer_cast<CVSuMyCouponVC>(navigation->topViewController()));
    ASSERT_TRUE(TestDriver::tap(page->boxBtn()));
    EXPECT_EQ(TestDriver::openedURLs(), (std::vector<std::string> {"https://box.example/wap"}));
}

TEST_F(CouponCentreTest, TheListSitsBetweenTheScenesBands)
{
    for (double inset : {0.0, 34.0}) {
        // Set before the page opens, so that its first layout already uses the inset.
        window->setSafeAreaInsetsForTesting({0, 0, inset, 0});
        auto page = open();
        // Empties the record so that the count of one inside open() holds again in the next round.
        fake.forms.clear();
        // The bottom band grows by the inset itself (72 + 34 = 106). The top grows by 24 (131 + 24
        // = 155) although the top inset stays 0, so it depends on whether there is a bottom inset.
        const double top = inset > 0 ? 155 : 131;
        const double bottomBand = inset > 0 ? 106 : 72;
        EXPECT_EQ(page->tableView()->frame().y(), top);
        EXPECT_EQ(page->tableView()->frame().height(), page->view()->bounds().height() - top - bottomBand);
    }
}

class MyCouponsTest : public test::PagedListFixture {
protected:
    // The tabs carry the tags 10, 11 and 12 from left to right. The cast gives null if no button
    // has the tag.
    std::shared_ptr<Button> tab(CVSuMyCouponVC& page, int index)
    {
        return std::dynamic_pointer_cast<Button>(TestDriver::findViewWithTag(page.topView(), 10 + index));
    }
};

TEST_F(MyCouponsTest, TabsSendTheirStatusAndTheSelectedTabSendsNothing)
{
    auto page = show(std::make_shared<CVSuMyCouponVC>(fake.make()));
    ASSERT_EQ(fake.forms.size(), 1u);
    EXPECT_EQ(fake.forms[0].path, "Sdkhomexiao/mycoupon");
    EXPECT_EQ(fake.forms[0].params,
              (PageServices::Params {{"username", "player01"},
                                     {"gid", "77"},
                                     {"cpsId", "ch 9&x"},
                                     {"appid", "1001"},
                                     {"status", "1"},
                                     {"xiaohao_id", "55"},
                                     {"pagecode", "1"}}));
    EXPECT_EQ(page->topView()->frame().y(), 64);
    EXPECT_EQ(page->tableView()->frame().y(), 64 + 45);
    EXPECT_FALSE(tab(*page, 0)->isEnabled());
    EXPECT_EQ(page->indicator()->center().x, tab(*page, 0)->center().x);

    EXPECT_FALSE(TestDriver::tap(tab(*page, 0))) << "the selected tab is disabled";
    // Calls the handler directly, past the disabled state, to show that the handler itself ignores
    // the selected tab.
    page->btnClick(tab(*page, 0));
    EXPECT_EQ(fake.forms.size(), 1u);

    // The status is not the tab's index: tabs 0, 1 and 2 send "1", "2" and "0".
    const char* statuses[] = {"1", "2", "0"};
    // Starts with tab 1 because tab 0 is already selected, so that each tap is a real change.
    // Ending on tab 0 also shows that the first tab can be tapped again.
    for (int index : {1, 2, 0}) {
        ASSERT_TRUE(TestDriver::tap(tab(*page, index)));
        EXPECT_EQ(fake.forms.back().params.at("status"), statuses[index]);
        EXPECT_EQ(fake.forms.back().params.at("pagecode"), "1");
        EXPECT_EQ(page->nowBtn(), tab(*page, index));
        EXPECT_EQ(page->indicator()->center().x, tab(*page, index)->center().x);
        EXPECT_EQ(tab(*page, index)->titleFont().pointSize, 16);
    }
    // The first load and three tab changes make four requests.
    EXPECT_EQ(fake.forms.size(), 4u);
    // A tab that is left becomes tappable again and its font goes back from 16 to 15.
    EXPECT_TRUE(tab(*page, 1)->isEnabled());
    EXPECT_EQ(tab(*page, 1)->titleFont().pointSize, 15);
}

TEST_F(MyCouponsTest, RowsShowStatusBackgroundsAndALateReplyOfAnotherTabIsDropped)
{
    auto page = show(std::make_shared<CVSuMyCouponVC>(fake.make()));
    // Here the lists and page numbers stand at the top level, without the status and wrapper of
    // the coupon centre's reply. Three pages in total leave the footer something to ask for.
    const char* rows =
        R"({"lists":[{"cid":1,"gamename":"剑影","coupon_money":"10","pay_money":"100","end_time":"12-31"}],
                          "now_page":1,"total_page":3})";
    answer(fake.forms[0], rows);
    auto cell = std::dynamic_pointer_cast<CVSuMyCouponCell>(page->tableView()->cellForRow(0));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->moneyL()->text(), "¥10");
    EXPECT_EQ(cell->moneyL()->attributedText().fontSizeAt(0), 20);
    // Size 20 is set at the start of the text, on the currency sign. Position 2 falls within the
    // amount and has no size of its own.
    EXPECT_FALSE(cell->moneyL()->attributedText().fontSizeAt(2));
    EXPECT_EQ(cell->manL()->text(), "满100可用");
    EXPECT_EQ(cell->showL()->text(), "满100减10");
    EXPECT_EQ(cell->nameL()->text(), "剑影可用");
    EXPECT_EQ(cell->timeL()->text(), "12-31到期");
    ASSERT_TRUE(cell->image1());
    // If both images were the same, the background checks below would prove nothing.
    ASSERT_NE(cell->image0(), cell->image1());
    EXPECT_EQ(cell->bgPic()->image(), cell->image1()) << "usable";
    EXPECT_EQ(cell->image0()->capInsets(), (platform::EdgeInsets {0, 226, 0, 18}));

    ASSERT_TRUE(page->tableView()->scrollToBottomForTesting());
    EXPECT_EQ(fake.forms.back().params.at("pagecode"), "2");
    // Remembers the position of the page 2 request, because the tab change adds another one behind
    // it.
    auto lateFooter = fake.forms.size() - 1;
    ASSERT_TRUE(TestDriver::tap(tab(*page, 1)));
    answer(fake.forms.back(), rows);
    // The reply for the old tab arrives last. Had it been accepted, the table would hold 1 + 2 = 3
    // rows.
    answer(fake.forms[lateFooter], R"({"lists":[{"cid":2},{"cid":3}],"now_page":2})");
    EXPECT_EQ(page->tableView()->numberOfRows(), 1) << "rows of the usable tab stay out of the used tab";
    // The row data is the same as under the first tab, so the changed background comes from the
    // tab and not from the reply.
    cell = std::dynamic_pointer_cast<CVSuMyCouponCell>(page->tableView()->cellForRow(0));
    EXPECT_EQ(cell->bgPic()->image(), cell->image0()) << "used";
}

class CouponPickerTest : public test::PagedListFixture {
protected:
    // The panel sits in a cover of its own, as the panel takes that cover away after a claim. The
    // coupon id must be set before loadData(), which chooses the endpoint by it.
    std::shared_ptr<CVSuCouponSubView> showPicker(const std::string& cid)
    {
        auto panel = CVSuCouponSubView::create(fake.make());
        m_cover = std::make_shared<platform::View>(window->bounds());
        window->addSubview(m_cover);
        m_cover->addSubview(panel);
        panel->cid = cid;
        panel->loadData();
        return panel;
    }
    // Keeps the cover alive after it has left the window, so that a test can still ask for its
    // superview.
    std::shared_ptr<platform::View> m_cover;
};

TEST_F(CouponPickerTest, EndpointsFollowTheCouponId)
{
    struct Case {
        const char* cid;
        const char* list;
        const char* claim;
        bool sendsGid;
    };
    // An id of "0" and an empty one both lead to the endpoints for the whole set, whose claim
    // needs gid; "101" leads to those for a single coupon.
    const Case cases[] = {
        {"0", "Sdkdetailxiao/allRecord", "Sdkdetailxiao/getcouponall", true},
        {"", "Sdkdetailxiao/allRecord", "Sdkdetailxiao/getcouponall", true},
        {"101", "Sdkdetailxiao/record", "Sdkdetailxiao/getcoupon", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cid);
        fake.forms.clear();
        // Both records are emptied, so that index 0 below belongs to the current case.
        fake.posts.clear();
        auto panel = showPicker(c.cid);
        ASSERT_EQ(fake.forms.size(), 1u);
        EXPECT_EQ(fake.forms[0].path, c.list);
        // The list request has the same three parameters in each case and sends the id even when
        // it is empty; just the path differs.
        EXPECT_EQ(fake.forms[0].params,
                  (PageServices::Params {{"username", "player01"}, {"cid", c.cid}, {"gid", "77"}}));
        answer(fake.forms[0], R"({"a":1,"c":[{"id":31,"nickname":"小号一","status":"未领"},
                                             {"id":32,"nickname":"小号二","status":"已领"}]})");
        ASSERT_EQ(panel->collectionView()->numberOfItems(), 2);
        // Picks the second item, so that the id 32 in the claim shows the pick and not merely the
        // first entry. Its status text does not prevent the selection.
        ASSERT_TRUE(panel->collectionView()->selectItemForTesting(1));
        panel->doGet();
        ASSERT_EQ(fake.posts.size(), 1u);
        EXPECT_EQ(fake.posts[0].path, c.claim);
        EXPECT_EQ(fake.posts[0].params.at("xiaohao_id"), "32");
        EXPECT_EQ(fake.posts[0].params.count("gid"), c.sendsGid ? 1u : 0u);
        answer(fake.posts[0], R"({"a":1,"b":"领取成功"})");
        EXPECT_FALSE(m_cover->superview()) << "the cover goes";
        EXPECT_FALSE(panel->superview());
        // The panel drops its rows and its pick together with the cover, so neither outlasts the
        // claim.
        EXPECT_TRUE(panel->dataSource().empty());
        EXPECT_FALSE(panel->selectDic());
        // The toast is looked for on the window, since the panel has already been taken off it.
        EXPECT_EQ(lastToast(window), "领取成功");
    }
}

TEST_F(CouponPickerTest, ClaimNeedsAPickAndRefusalsKeepThePanel)
{
    auto panel = showPicker("101");
    answer(fake.forms[0], R"({"a":1,"c":[{"id":31,"nickname":"小号一","status":"未领"},
                                         {"id":32,"nickname":"小号二","status":"已领"}]})");
    // Without a pick the claim stops at a message, and no request is made.
    ASSERT_TRUE(TestDriver::tap(panel->getBtn()));
    EXPECT_EQ(lastToast(panel), "请选择要领取的小号");
    EXPECT_TRUE(fake.posts.empty());

    // Both cells are fetched before a selection is made, so the checks below follow the same two
    // objects as their borders change.
    auto first = std::dynamic_pointer_cast<CVSuCouponSubViewCol>(panel->collectionView()->cellForItem(0));
    auto second = std::dynamic_pointer_cast<CVSuCouponSubViewCol>(panel->collectionView()->cellForItem(1));
    EXPECT_EQ(first->subL()->text(), "小号一");
    EXPECT_EQ(first->statusL()->backgroundColor(), platform::Color::clearColor());
    EXPECT_EQ(second->statusL()->textColor(), colorWithHexString("#4958A7"));
    panel->collectionView()->selectItemForTesting(0);
    EXPECT_EQ(first->subL()->layer().borderColor, colorWithHexString("#4958A7"));
    panel->collectionView()->selectItemForTesting(1);
    EXPECT_NE(first->subL()->layer().borderColor, colorWithHexString("#4958A7")) << "the earlier pick is let go";

    panel->doGet();
    answer(fake.posts[0], R"({"a":0,"b":"该小号已领取"})");
    // The server's answer to a claim shows on the window even when the panel stays, while the
    // missing pick and the transport failure show on the panel.
    EXPECT_EQ(lastToast(window), "该小号已领取");
    EXPECT_TRUE(panel->superview()) << "a refused claim keeps the panel";
    // The refusal kept the pick too, so the claim can be sent again without choosing anew.
    panel->doGet();
    fail(fake.posts[1]);
    EXPECT_EQ(lastToast(panel), "服务器错误");

    panel->loadData();
    // This answers the reload, the second list request. A refused list leaves the two earlier
    // items in place.
    answer(fake.forms[1], R"({"a":0,"b":"没有小号"})");
    EXPECT_EQ(lastToast(panel), "没有小号");
    EXPECT_EQ(panel->collectionView()->numberOfItems(), 2);
}

} // namespace
} // namespace ostrel::channel
