/*
 * Drives the guides tab from end to end: taps, swipes and row selections go in, and the forms
 * sent, the answers fed back and the resulting views are checked. The container holds the guide
 * list and the comment page as child controllers, and selecting a comment pushes a detail page
 * that shares the comment's model. Requests stay pending until a test answers or fails them by
 * path, so each answer must follow the action that sends its form. The JSON replies are chosen so
 * that one field at a time decides what a row shows.
 */
#include "platform/text/TextLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/ucenter/guides/CVPingCell.h"
#include "sdk/channel/ucenter/guides/CVPingTwoCell.h"
#include "sdk/channel/ucenter/guides/CVPingTwoVC.h"
#include "sdk/channel/ucenter/guides/CVPingVC.h"
#include "sdk/channel/ucenter/guides/CVStrategyVC.h"
#include "sdk/channel/ucenter/guides/CVSuStrategyVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"
#include "tests/sdk/channel/ucenter/PagedPagesFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ostrel::channel {
namespace {

using platform::TestDriver;

constexpr std::size_t kGuidesTab = 3;

// A first page of comments: one per level, with the badges the test needs.
constexpr const char* kComments = R"({"a":1,"b":"","c":{"now_page":1,"total_page":2,"lists":[
    {"id":1,"full_name":"甲","content":"<b>粗</b>","createtime":"1分钟前","good":3,"isgood":0,"level":0,"goldcoin":0,
     "vippic":"","paypic":{}},
    {"id":2,"full_name":"乙","content":"好","good":5,"isgood":1,"level":1,"goldcoin":10,
     "vippic":"http://v/1.png","paypic":{"pic":"http://p/1.png"}},
    {"id":3,"full_name":"丙","content":"赞","good":0,"isgood":0,"level":3,"goldcoin":30,
     "vippic":"","paypic":{"pic":"http://p/2.png"}}]}})";

class GuidesTest : public test::PagedPagesFixture {
protected:
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. A null
    // container is still returned, so callers have to check it before going on.
    std::shared_ptr<CVSuStrategyVC> openGuides()
    {
        auto container = openTab<CVSuStrategyVC>(kGuidesTab);
        EXPECT_TRUE(container);
        return container;
    }
    // Dereferences the container, so it must not be null. The result is null if the second child
    // is not a comment page, and the page's first request is still unanswered on return.
    std::shared_ptr<CVPingVC> openComments(const std::shared_ptr<CVSuStrategyVC>& container)
    {
        tapSegment(container, 1);
        return std::dynamic_pointer_cast<CVPingVC>(container->childViewControllers().at(1));
    }
    // Gives null when the table has no cell for the index or the cell has another type, so rows
    // can be read only after a page of comments has been answered.
    std::shared_ptr<CVPingCell> row(const std::shared_ptr<CVPingVC>& comments, int index)
    {
        return std::dynamic_pointer_cast<CVPingCell>(comments->tableView()->cellForRow(index));
    }
};

TEST_F(GuidesTest, GuideListAndTheCommentPageBuiltOnItsFirstTap)
{
    auto container = openGuides();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->navigationItem().title, "攻略");
    EXPECT_EQ(container->topView()->frame().width(), 240);
    EXPECT_EQ(container->topView()->frame().y(), 85);
    auto guides = std::dynamic_pointer_cast<CVStrategyVC>(container->childViewControllers().at(0));
    ASSERT_TRUE(guides && guides->isViewLoaded());
    auto* first = lastForm(CVStrategyVC::kPath);
    ASSERT_TRUE(first);
    // Comparing the whole map also catches an extra or missing field, which lookups by key would
    // let through.
    EXPECT_EQ(first->params,
              (PageServices::Params {{"username", "player01"},
                                     {"gid", "77"},
                                     {"cpsId", "ch 9&x"},
                                     {"type", "ios"},
                                     {"appid", "1001"},
                                     {"pagecode", "1"}}));
    EXPECT_FALSE(guides->showRefreshHeader());

    // An empty first page puts the placeholder view on screen. The refresh below has to send a new
    // form before the filled answer can be given, and that answer must take the placeholder away
    // again.
    answer(CVStrategyVC::kPath, R"({"lists":[],"now_page":1,"total_page":1})");
    EXPECT_EQ(guides->tempView()->superview(), guides->view());
    EXPECT_TRUE(TestDriver::findViewWithText(guides->view(), CVStrategyVC::kEmptyText));
    guides->tableViewDidTriggerHeaderRefresh();
    answer(CVStrategyVC::kPath, R"({"lists":[{"post_title":"入门","post_date":"12-01","openurl":"https://g.example/1"}],
        "now_page":1,"total_page":3})");
    EXPECT_FALSE(guides->tempView()->superview());
    EXPECT_EQ(guides->tableView()->refreshFooter()->state(), platform::RefreshFooter::State::Idle)
        << "1 of 3: more to come";
    ASSERT_TRUE(guides->tableView()->selectRowForTesting(0));
    auto web = std::dynamic_pointer_cast<CVSuWebVC>(container->navigationController()->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->url, "https://g.example/1");
    container->navigationController()->popViewControllerAnimated(false);

    // A half swipe settles back on the guides and leaves the highlight where it was.
    const double width = container->scrollView()->bounds().width();
    // The swipe covers 30% of the width, short of the halfway point, so the offset returns to 0
    // and the second page must stay unloaded.
    ASSERT_TRUE(container->scrollView()->swipeForTesting({-width * 0.3, 0}));
    EXPECT_EQ(container->scrollView()->contentOffset().x, 0);
    EXPECT_EQ(container->nowBtn(), container->segmentButton(0));
    EXPECT_FALSE(container->childViewControllers()[1]->isViewLoaded());

    // The shown segment does nothing; the first "评论" tap builds the comment page one width on.
    ASSERT_TRUE(TestDriver::tap(container->segmentButton(0)));
    // Without this check a tap on the current segment could start a scroll to the place already
    // shown and go unnoticed.
    EXPECT_FALSE(container->scrollView()->isScrollAnimating());
    EXPECT_FALSE(container->childViewControllers()[1]->isViewLoaded());
    auto comments = openComments(container);
    ASSERT_TRUE(comments && comments->isViewLoaded());
    EXPECT_EQ(comments->view()->frame().x(), width);
    // Building the page sends exactly one list request; a second would mean that loading the view
    // and showing it both fetch.
    EXPECT_EQ(formsTo(CVPingVC::kPath), 1u);
}

TEST_F(GuidesTest, SortMenuSendsPxAndReloadsFromTheFirstPage)
{
    auto comments = openComments(openGuides());
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->menu()->title(), "按热度");
    auto* first = lastForm(CVPingVC::kPath);
    ASSERT_TRUE(first);
    // px is "1" before any choice is made, which matches the menu title checked above.
    EXPECT_EQ(first->params,
              (PageServices::Params {{"appid", "1001"},
                                     {"gid", "77"},
                                     {"username", "player01"},
                                     {"cpsId", "ch 9&x"},
                                     {"px", "1"},
                                     {"pagecode", "1"}}));
    answer(CVPingVC::kPath, kComments);
    ASSERT_EQ(comments->tableView()->numberOfRows(), 3);

    // The first answer was page 1 of 2, so reaching the bottom asks for page 2.
    ASSERT_TRUE(comments->tableView()->scrollToBottomForTesting());
    EXPECT_EQ(lastForm(CVPingVC::kPath)->params.at("pagecode"), "2");
    // The answer carries no "a" at all, yet its single row joins the three already there, giving
    // 4.
    answer(CVPingVC::kPath, R"({"c":{"now_page":2,"lists":[{"id":9,"content":"再"}]}})");
    EXPECT_EQ(comments->tableView()->numberOfRows(), 4) << "next pages are appended without looking at the status";

    // Choosing the other order must also take the page number from 2 back to 1; otherwise the
    // newly sorted list would begin in the middle.
    ASSERT_TRUE(comments->menu()->selectOptionForTesting(0));
    EXPECT_EQ(comments->flag, 0);
    EXPECT_EQ(lastForm(CVPingVC::kPath)->params.at("px"), "0");
    EXPECT_EQ(lastForm(CVPingVC::kPath)->params.at("pagecode"), "1");
    // Unlike a later page, a first page is checked for its status. With "a" at 0 the text in "b"
    // is shown as a toast and the four old rows stay.
    answer(CVPingVC::kPath, R"({"a":0,"b":"评论已关闭"})");
    EXPECT_EQ(TestDriver::toastTexts(comments->view()).back(), "评论已关闭");
    EXPECT_EQ(comments->tableView()->numberOfRows(), 4) << "a refused first page keeps the rows";
}

TEST_F(GuidesTest, RowBadgesFollowLevelVipAndPay)
{
    auto comments = openComments(openGuides());
    ASSERT_TRUE(comments);
    answer(CVPingVC::kPath, kComments);
    struct Case {
        int row;
        bool gold;
        const char* goldText;
        const char* goldColor;
        bool vip;
        bool pay;
        double payLeft;
    };
    // Row 0 has no coins and no pictures, so nothing shows. Rows 1 and 2 both have coins but
    // differ in level, 1 and 3, which changes the text colour. The pay badge sits at 60 when a VIP
    // badge precedes it and at 5 when there is none.
    const Case cases[] = {
        {0, false, "", "", false, false, 0},
        {1, true, "奖励10金币", "#6137E7", true, true, 60},
        {2, true, "奖励30金币", "#e6a04d", false, true, 5},
    };
    // The row index is streamed into the messages because the same expectations run for three rows
    // and a bare failure would not tell which one broke.
    for (const Case& c : cases) {
        auto cell = row(comments, c.row);
        ASSERT_TRUE(cell) << c.row;
        CommentParts& parts = cell->parts();
        EXPECT_EQ(TestDriver::isShown(*parts.goldView), c.gold) << c.row;
        if (c.gold) {
            EXPECT_EQ(parts.goldL->text(), c.goldText);
            EXPECT_EQ(parts.goldL->textColor(), colorWithHexString(c.goldColor));
        }
        EXPECT_EQ(TestDriver::isShown(*parts.vipPic), c.vip) << c.row;
        EXPECT_EQ(TestDriver::isShown(*parts.payPic), c.pay) << c.row;
        if (c.pay) {
            EXPECT_EQ(parts.payPicLeft.constant, c.payLeft) << c.row;
        }
        // The ribbon and its label are turned by the same 45 degrees, so the text stays parallel
        // to its background. This holds for row 0 as well, where both are hidden. The tolerance
        // allows for floating-point rounding.
        EXPECT_NEAR(parts.goldPicView->transform().rotationAngle(), -std::numbers::pi / 4, 1e-12);
        EXPECT_NEAR(parts.goldL->transform().rotationAngle(), -std::numbers::pi / 4, 1e-12);
    }
    EXPECT_EQ(row(comments, 0)->parts().showL->text(), "<b>粗</b>") << "shown as typed, never as markup";
    EXPECT_EQ(row(comments, 1)->parts().payPic->imageURL(), "http://p/1.png");
    // Row 1 arrives with isgood at 1, so the button is disabled from the start, without any tap.
    EXPECT_FALSE(row(comments, 1)->parts().goodBtn->isEnabled()) << "already liked";
    EXPECT_EQ(row(comments, 1)->parts().numberL->text(), "5");

    // The pay badge opens the title-level page on the tab's stack.
    ASSERT_TRUE(std::dynamic_pointer_cast<platform::TapGestureRecognizer>(
                    row(comments, 2)->parts().payPic->gestureRecognizers().at(0))
                    ->tapForTesting());
    // The page is looked up on the comment page's own navigation controller, which shows that it
    // was pushed there and not presented elsewhere.
    auto web = std::dynamic_pointer_cast<CVSuWebVC>(comments->navigationController()->topViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->name, "用户头衔等级说明");
    EXPECT_EQ(web->url, "http://api.example/sdkapicoupon2/Agreement/tx");
}

TEST_F(GuidesTest, ALikeRaisesTheCountAndDisablesTheButton)
{
    auto comments = openComments(openGuides());
    ASSERT_TRUE(comments);
    answer(CVPingVC::kPath, kComments);
    auto cell = row(comments, 0);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(TestDriver::tap(cell->parts().goodBtn));
    // The like names the comment by comments_id, taken from the id of the tapped row.
    EXPECT_EQ(lastForm(CommentParts::kLikePath)->params,
              (PageServices::Params {{"username", "player01"}, {"appid", "1001"}, {"comments_id", "1"}}));
    answer(CommentParts::kLikePath, R"({"a":0})");
    EXPECT_EQ(cell->parts().numberL->text(), "3") << "a refused like changes nothing";
    EXPECT_TRUE(cell->parts().goodBtn->isEnabled());
    // No second tap comes before this, so the failure handler runs for the like that was just
    // refused. Neither outcome may touch the count or lock the button, or the user could not try
    // again.
    fail(CommentParts::kLikePath);
    EXPECT_EQ(cell->parts().numberL->text(), "3");

    ASSERT_TRUE(TestDriver::tap(cell->parts().goodBtn));
    answer(CommentParts::kLikePath, R"({"a":1})");
    // The count goes from 3 to 4 on the client; the reply holds only a status and no new number.
    EXPECT_EQ(cell->parts().numberL->text(), "4");
    EXPECT_FALSE(cell->parts().goodBtn->isEnabled());
    // The model has to change along with the cell, because a cell filled again from an old model
    // would offer the like a second time.
    EXPECT_EQ(cell->model()->isgood.intValue(), 1);
    EXPECT_EQ(formsTo(CVPingVC::kPath), 1u) << "no reload";
}

TEST_F(GuidesTest, CommitsAndRepliesDifferOnlyByPid)
{
    auto comments = openComments(openGuides());
    ASSERT_TRUE(comments);
    answer(CVPingVC::kPath, kComments);

    // An empty input still posts, with an empty content.
    ASSERT_TRUE(TestDriver::tap(comments->inputView()->sendButton()));
    auto* commit = lastForm(CommentList::kCommitPath);
    ASSERT_TRUE(commit);
    EXPECT_EQ(commit->params.at("content"), "");
    // The server's text is shown on success too, since a new comment does not appear in the list
    // by itself.
    answer(CommentList::kCommitPath, R"({"a":1,"b":"评论成功，审核后显示"})");
    EXPECT_EQ(TestDriver::toastTexts(comments->view()).back(), "评论成功，审核后显示");
    EXPECT_EQ(formsTo(CVPingVC::kPath), 1u) << "the list is not reloaded";

    // The emoji keyboard has to be opened before its keys can be found. Tags count up from the
    // first emoji, so adding 36 reaches the 37th and last one, the wink U+1F609.
    ASSERT_TRUE(TestDriver::tap(comments->inputView()->emojiButton()));
    ASSERT_TRUE(TestDriver::tap(TestDriver::findViewWithTag(comments->inputView()->emojiKeyboard(),
                                                            platform::EmojiInputView::kFirstEmojiTag + 36)));
    ASSERT_TRUE(TestDriver::tap(comments->inputView()->sendButton()));
    // Copied by value because it is compared with the reply's form after another commit has been
    // sent.
    const PageServices::Params commentParams = lastForm(CommentList::kCommitPath)->params;
    EXPECT_EQ(commentParams.at("content"), "\U0001F609");
    // The input is already empty here, before the request is answered, so the failure below does
    // not bring the text back.
    EXPECT_EQ(comments->inputView()->plainText(), "") << "sending clears the input";
    fail(CommentList::kCommitPath);
    EXPECT_EQ(TestDriver::toastTexts(comments->view()).back(), "服务器错误");

    ASSERT_TRUE(comments->tableView()->selectRowForTesting(1));
    auto detail = std::dynamic_pointer_cast<CVPingTwoVC>(comments->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    // The detail page gets the same model object, not a copy, so what it stores on the model is
    // visible to the list as well.
    EXPECT_EQ(detail->headModel, comments->dataSource()[1]);
    // The same emoji is set directly so that the contents match and cannot hide or cause a
    // difference in the comparison below.
    detail->inputView()->textView()->setText("\U0001F609");
    ASSERT_TRUE(TestDriver::tap(detail->inputView()->sendButton()));
    PageServices::Params replyParams = lastForm(CommentList::kCommitPath)->params;
    EXPECT_EQ(replyParams.at("pid"), "2");
    // pid is "2", the id of the selected comment. Once it is removed, the two forms must be equal,
    // which proves that no other field separates a reply from a comment.
    replyParams.erase("pid");
    EXPECT_EQ(replyParams, commentParams);
}

TEST_F(GuidesTest, DetailShowsTheCommentHeadAndRepliesWithoutLikes)
{
    auto comments = openComments(openGuides());
    ASSERT_TRUE(comments);
    answer(
        CVPingVC::kPath,
        R"({"a":1,"c":{"now_page":1,"total_page":1,"lists":[{"id":7,"content":"","good":2,"level":2,"goldcoin":5}]}})");
    // Kept so that the number of measurements can be read after two detail pages have used the
    // model.
    auto model = comments->dataSource().at(0);
    ASSERT_TRUE(comments->tableView()->selectRowForTesting(0));
    auto detail = std::dynamic_pointer_cast<CVPingTwoVC>(comments->navigationController()->topViewController());
    ASSERT_TRUE(detail && detail->isViewLoaded());

    // The comment's content is empty, and an empty text is given the height of one line, so a
    // single measured character supplies the expected value.
    const double oneLine = std::ceil(platform::TextLayout::measure("无", 13, {343, 1e9}).height);
    EXPECT_EQ(detail->tableView()->tableHeaderView(), detail->headView());
    EXPECT_DOUBLE_EQ(detail->headView()->frame().height(), oneLine + 147.5);
    EXPECT_EQ(detail->headView()->goodL()->text(), "2");
    EXPECT_TRUE(TestDriver::isShown(*detail->headView()->parts().goldView));
    EXPECT_EQ(detail->tableView()->frame().y(), 64);
    // The input bar ends exactly at the bottom edge because this window has no bottom inset.
    EXPECT_EQ(detail->inputView()->frame().maxY(), detail->view()->bounds().height());

    auto* first = lastForm(CVPingTwoVC::kPath);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->params.at("comments_id"), "7");
    EXPECT_EQ(first->params.at("pagecode"), "1");
    EXPECT_FALSE(detail->showRefreshHeader());
    // The reply carries likes, a level and coins on purpose. Without them, the checks that no such
    // views exist would pass even if the cell were able to show them.
    answer(CVPingTwoVC::kPath, R"({"a":1,"c":{"now_page":1,"total_page":1,"lists":[
        {"id":70,"content":"回复","good":9,"isgood":0,"level":3,"goldcoin":50,"paypic":{"pic":"http://p/3.png"}}]}})");
    ASSERT_EQ(detail->tableView()->numberOfRows(), 1);
    auto reply = std::dynamic_pointer_cast<CVPingTwoCell>(detail->tableView()->cellForRow(0));
    ASSERT_TRUE(reply);
    // These parts must be null, not merely hidden, so code that works on a reply's parts has to
    // test them before use.
    EXPECT_FALSE(reply->parts().goodBtn);
    EXPECT_FALSE(reply->parts().numberL);
    EXPECT_FALSE(reply->parts().goldView);
    EXPECT_FALSE(TestDriver::findViewWithText(reply, "9"));
    EXPECT_FALSE(TestDriver::findViewWithText(reply, "奖励50金币"));
    // The reply has no VIP picture, so its pay badge takes the left position, 5, as in the comment
    // list.
    EXPECT_EQ(reply->parts().payPicLeft.constant, 5);
    EXPECT_EQ(detail->tableView()->refreshFooter()->displayedText(), "已全部加载完毕");

    // Opening the comment again does not measure its text again.
    comments->navigationController()->popViewControllerAnimated(false);
    // An empty text is one line high at any width, so the height alone could not reveal a second
    // measurement. The counter on the model is what proves that the stored value was used.
    platform::Screen::main().setBoundsForTesting({0, 0, 1000, 667});
    ASSERT_TRUE(comments->tableView()->selectRowForTesting(0));
    auto again = std::dynamic_pointer_cast<CVPingTwoVC>(comments->navigationController()->topViewController());
    // Each selection builds a new detail page, so the stored height has to live on the model and
    // not on the controller.
    ASSERT_TRUE(again && again != detail);
    EXPECT_DOUBLE_EQ(again->headView()->frame().height(), oneLine + 147.5);
    EXPECT_EQ(model->headMeasurements(), 1);
}

TEST_F(GuidesTest, DetailSitsAboveTheHomeIndicator)
{
    // The insets are 44 at the top and 34 at the bottom. Both top edges move down by 24 compared
    // with the plain window: the segment bar from 85 to 109 and the detail table from 64 to 88.
    m_window->setSafeAreaInsetsForTesting({44, 0, 34, 0});
    auto container = openGuides();
    ASSERT_TRUE(container);
    EXPECT_EQ(container->topView()->frame().y(), 109);
    // Laid out on the full-screen view it is built with, above the tall tab bar.
    EXPECT_EQ(container->scrollView()->frame().maxY(), platform::Screen::main().bounds().height() - 83);
    auto comments = openComments(container);
    ASSERT_TRUE(comments);
    answer(CVPingVC::kPath, kComments);
    ASSERT_TRUE(comments->tableView()->selectRowForTesting(0));
    auto detail = std::dynamic_pointer_cast<CVPingTwoVC>(comments->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->tableView()->frame().y(), 88);
    // The bar stops 34 above the edge, exactly the bottom inset.
    EXPECT_EQ(detail->inputView()->frame().maxY(), detail->view()->bounds().height() - 34);
}

} // namespace
} // namespace ostrel::channel
