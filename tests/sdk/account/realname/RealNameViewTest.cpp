/*
 * Tests the real-name dialog as a user meets it: layout for several screens, typing and clearing,
 * input checks, submission to a fake server, and what remains on screen after each kind of answer.
 * Tests usually call show(), which creates the dialog, installs callbacks that append to m_events,
 * and attaches it to the window; fill() and confirm() then submit. Answers come through the run
 * loop, so tests wait for an event or for isSubmitting() to turn false. Replies queued on the
 * server are used up in order, after which it gives its default success.
 */
#include "platform/ui/Animation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "sdk/account/realname/VIZeriVURRealNameView.h"
#include "sdk/account/realname/VTTextField.h"
#include "sdk/account/values/CharacterTools.h"
#include "sdk/account/values/TokenStore.h"
#include "tests/sdk/account/AccountServerFixture.h"
#include "tests/support/TestDriver.h"

namespace ostrel::test {
namespace {

using platform::Rect;
using Reply = FakeOperatorServer::Reply;

class RealNameViewTest : public AccountServerFixture {
protected:
    // The keyboard is shared by the whole process, so it is reset here and in TearDown. The bundle
    // is copied before a dialog is built, so that its images can be found.
    void SetUp() override
    {
        AccountServerFixture::SetUp();
        std::filesystem::copy(sourceDirectory() + "/resources/bundle/VIZERIVUR.bundle", m_bundle + "/VIZERIVUR.bundle");
        platform::Keyboard::shared().resetForTesting();
        m_appDelegate->window()->setHidden(false);
    }
    void TearDown() override
    {
        platform::Keyboard::shared().resetForTesting();
        AccountServerFixture::TearDown();
    }

    std::shared_ptr<VIZeriVURRealNameView> show()
    {
        auto dialog = VIZeriVURRealNameView::create(m_server->url(FakeOperatorServer::RealNamePath), settings());
        // The callback is stored in the dialog, so it holds only a weak pointer; a strong one
        // would make the dialog keep itself alive. The recorded word tells whether the dialog was
        // still in a view at the moment of the call.
        dialog->setSuccess([this, weak = std::weak_ptr<VIZeriVURRealNameView>(dialog)](const JsonReply& reply) {
            auto dialog = weak.lock();
            m_events.push_back(std::string("success ") + (dialog && dialog->superview() ? "attached" : "removed") + " "
                               + reply.text("msg").value_or(""));
        });
        dialog->setFailure([this](const std::optional<JsonReply>& reply) {
            m_events.push_back("failure " + (reply ? reply->text("msg").value_or("") : std::string("not JSON")));
        });
        // Attaches and shows the dialog, so both callbacks are in place before anyone can press a
        // button.
        dialog->initWithView(m_appDelegate->window());
        return dialog;
    }
    void fill(VIZeriVURRealNameView& dialog, const std::string& name, const std::string& number)
    {
        dialog.NameField()->setText(name);
        dialog.payPwdField()->setText(number);
    }
    // Returns whether the button took the press; a disabled button gives false.
    bool confirm(VIZeriVURRealNameView& dialog) { return dialog.confirmButton()->press(); }
    bool waitForEvents(std::size_t count)
    {
        return runUntil([&] { return m_events.size() >= count; });
    }

    std::vector<std::string> m_events;
};

TEST_F(RealNameViewTest, LayoutFollowsTheScreenModeAndOrientation)
{
    // The bounds are in points and mode is the size of the screen's current mode, empty where none
    // is set. The row and card heights depend on the mode, the card's position on the orientation.
    struct Case {
        Rect bounds;
        platform::Size mode;
        std::int64_t row;
        std::int64_t card;
        Rect cardFrame;
    };
    // Only the portrait modes 640 x 1136 and 640 x 960 get the small rows of 35; turned to 1136 x
    // 640, the same screen gets 50. A portrait card has margins of 20 and sits 20 above the
    // centre, (667 - 340) / 2 - 20 = 143.5. A landscape card takes the middle three fifths of the
    // width and is centred, which on a height of 320 puts its top at -10.
    const Case cases[] = {
        {{0, 0, 375, 667}, {}, 50, 340, {20, (667 - 340) / 2.0 - 20, 335, 340}},
        {{0, 0, 320, 568}, {640, 1136}, 35, 290, {20, (568 - 290) / 2.0 - 20, 280, 290}},
        {{0, 0, 320, 480}, {640, 960}, 35, 290, {20, (480 - 290) / 2.0 - 20, 280, 290}},
        {{0, 0, 568, 320}, {1136, 640}, 50, 340, {568 / 5.0, (320 - 340) / 2.0, 568 * 3 / 5.0, 340}},
        {{0, 0, 667, 375}, {}, 50, 340, {667 / 5.0, (375 - 340) / 2.0, 667 * 3 / 5.0, 340}},
    };
    for (const Case& c : cases) {
        platform::Screen::main().setBoundsForTesting(c.bounds);
        platform::Screen::main().setCurrentModeSizeForTesting(c.mode);
        auto dialog = VIZeriVURRealNameView::create("", settings());
        SCOPED_TRACE(std::to_string(c.bounds.size.width) + "x" + std::to_string(c.bounds.size.height));
        EXPECT_EQ(dialog->view_height(), c.row);
        EXPECT_EQ(dialog->NameView_height(), c.card);
        EXPECT_EQ(dialog->frame(), c.bounds);
        EXPECT_EQ(dialog->alpha(), 0);
        EXPECT_EQ(dialog->backView()->frame(), c.bounds);
        EXPECT_EQ(dialog->RealNameView()->frame(), c.cardFrame);
        const double cw = c.cardFrame.size.width;
        const double r = static_cast<double>(c.row);
        EXPECT_EQ(dialog->closeButton()->frame(), (Rect {cw - r, 0, r, r}));
        // The division is done on integers: a row of 35 gives an inset of 7, not 7.5, and a row of
        // 50 gives 15.
        const double inset = static_cast<double>((c.row - 20) / 2);
        EXPECT_EQ(dialog->closeButton()->subviews().at(0)->frame(), (Rect {inset, inset, 20, 20}));
        // Title 15+25, notice +5 and 45, box 50, then rows of r with 10 between.
        const double nameRowY = 15 + 25 + 5 + 45 + 50 + 10;
        EXPECT_EQ(dialog->NameField()->superview()->frame(), (Rect {20, nameRowY, cw - 40, r}));
        EXPECT_EQ(dialog->NameField()->frame(), (Rect {10, 0, cw - 40 - 10, r}));
        EXPECT_EQ(dialog->payPwdField()->superview()->frame(), (Rect {20, nameRowY + r + 10, cw - 40, r}));
        EXPECT_EQ(dialog->payPwdField()->frame(), (Rect {10, 0, cw - 40 - 20, r}));
        EXPECT_EQ(dialog->confirmButton()->frame(), (Rect {20, nameRowY + 2 * (r + 10), cw - 40, r}));
        EXPECT_EQ(dialog->confirmButton()->tag(), 2);
        EXPECT_EQ(dialog->confirmButton()->titleForState(platform::Button::State::Normal), "确认");
    }
    // The loop left a landscape screen behind; the checks below expect the default one, with rows
    // of 50.
    platform::Screen::main().resetForTesting();
    auto dialog = show();
    EXPECT_EQ(dialog->alpha(), 1);
    EXPECT_TRUE(platform::TestDriver::findViewWithText(dialog, "实名认证"));
    EXPECT_TRUE(platform::TestDriver::findViewWithText(dialog, "请输入姓名"));
    EXPECT_TRUE(platform::TestDriver::findViewWithText(dialog, "请输入证件号码"));
    EXPECT_TRUE(
        platform::TestDriver::findViewWithText(dialog, "信息仅用于认证且绝对保密\n未成年人游戏支付及游戏时间有限制"));
    ASSERT_TRUE(dialog->backView()->image());
    EXPECT_NE(dialog->backView()->image()->path().find("VIZERIVUR.bundle/bg_help@2x"), std::string::npos);
    ASSERT_TRUE(dialog->NameField()->leftView());
    EXPECT_EQ(dialog->NameField()->leftView()->frame(), (Rect {5, 0, 30, 30}));
    // The rule is the lowest point of the field: 50 - 1 = 49, across its full width.
    EXPECT_EQ(dialog->NameField()->bottomRule(), (Rect {0, 49, dialog->NameField()->frame().size.width, 1}));
    EXPECT_EQ(VTTextField::kRuleColor, (platform::Color {238 / 255.0f, 111 / 255.0f, 45 / 255.0f, 1}));
    EXPECT_EQ(dialog->RealNameView()->layer().cornerRadius, 8);
    EXPECT_TRUE(dialog->RealNameView()->layer().masksToBounds);
    EXPECT_EQ(dialog->confirmButton()->layer().cornerRadius, 5);
    auto title = std::dynamic_pointer_cast<platform::Label>(platform::TestDriver::findViewWithText(dialog, "实名认证"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textAlignment(), 1) << "centred";
    EXPECT_EQ(title->font(), platform::Font::fontWithName("Helvetica-Bold", 20));
}

TEST_F(RealNameViewTest, TheClearButtonShowsWhileEditingATextAndEmptiesIt)
{
    auto dialog = show();
    auto field = dialog->NameField();
    EXPECT_TRUE(field->clearButton()->isHidden());
    // The button needs both conditions, a text in the field and the field being edited. The steps
    // below take away first the text and then the editing.
    ASSERT_TRUE(platform::TestDriver::type(field, "张三"));
    EXPECT_FALSE(field->clearButton()->isHidden());
    ASSERT_TRUE(platform::TestDriver::tap(field->clearButton()));
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->clearButton()->isHidden()) << "nothing left to clear";
    ASSERT_TRUE(platform::TestDriver::type(field, "李四"));
    field->resignFirstResponder();
    EXPECT_TRUE(field->clearButton()->isHidden()) << "only while editing";
    EXPECT_EQ(field->text(), "李四");
}

TEST_F(RealNameViewTest, InputIsCheckedInOrderBeforeAnythingIsSent)
{
    struct Case {
        std::string name;
        std::string number;
        std::string toast;
    };
    // The rows fix the order of the checks. A missing name is reported before anything about the
    // number, and illegal characters, here a control character and an emoji, have their own
    // message. The last row is U+4E01, the first character the format check refuses.
    const Case refused[] = {
        {"", "110101", "请输入姓名"},
        {"", "", "请输入姓名"},
        {"张三", "1101\x01", "证件号含有非法字符"},
        {"张三", "\xF0\x9F\x98\x80", "证件号含有非法字符"},
        {"张三", "", "请输入证件号"},
        {"张三", "1101\xE4\xB8\x81", "证件号格式错误"},
    };
    auto dialog = show();
    for (const Case& c : refused) {
        fill(*dialog, c.name, c.number);
        EXPECT_TRUE(confirm(*dialog));
        auto toasts = m_appDelegate->toasts();
        ASSERT_FALSE(toasts.empty());
        EXPECT_EQ(toasts.back(), c.toast) << c.name << " / " << c.number;
    }
    // Gives a request sent by mistake time to reach the server before the count is read.
    runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::RealNamePath), 0u);

    // Not refused: a name of one space, a number of spaces, U+4E00 (outside the open range).
    const std::pair<std::string, std::string> accepted[] = {{" ", "   "}, {"张三", "\xE4\xB8\x80"}};
    std::size_t sent = 0;
    for (const auto& [name, number] : accepted) {
        // The reply is a refusal on purpose: it keeps the dialog open, so the same one can be
        // filled again for the next pair.
        m_server->queueReply(FakeOperatorServer::RealNamePath, Reply::json(R"({"code":"0","msg":"no"})"));
        fill(*dialog, name, number);
        EXPECT_TRUE(confirm(*dialog));
        ++sent;
        ASSERT_TRUE(runUntil([&] { return m_events.size() == sent; }));
        auto request = m_server->lastRequest(FakeOperatorServer::RealNamePath);
        ASSERT_TRUE(request);
        // The form must carry the typed text unchanged apart from the Base64, spaces included, so
        // nothing is trimmed on the way.
        EXPECT_EQ(request->formValue("realName"), CharacterTools::encodeBase64(name));
        EXPECT_EQ(request->formValue("cardId"), CharacterTools::encodeBase64(number));
        EXPECT_EQ(request->signatureValid, true);
    }
}

TEST_F(RealNameViewTest, SuccessRemovesTheDialogBeforeTellingTheCaller)
{
    TokenStore::setToken("tok>~?>>>");
    auto dialog = show();
    fill(*dialog, "张三", "11010119900307123X");
    ASSERT_TRUE(confirm(*dialog));
    ASSERT_TRUE(waitForEvents(1));
    // The word "removed" proves the order, since the callback looked at the superview when it ran.
    // The message in the event is the server's; the toast below is the dialog's own wording.
    EXPECT_EQ(m_events, std::vector<std::string> {"success removed 认证成功"});
    EXPECT_FALSE(dialog->superview());
    EXPECT_EQ(m_appDelegate->toasts(), std::vector<std::string> {"实名认证成功"});
    auto request = m_server->lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->formValue("token"), "dG9rPn4/Pj4+");
    EXPECT_TRUE(request->formValue("timestamp"));
    std::string all = allLines();
    EXPECT_EQ(all.find("张三"), std::string::npos) << "typed texts are never logged";
    EXPECT_EQ(all.find("11010119900307123X"), std::string::npos);
    // The encoded number is looked for as well, because logging the request body would reveal it
    // in that form.
    EXPECT_EQ(all.find(CharacterTools::encodeBase64("11010119900307123X")), std::string::npos);
}

TEST_F(RealNameViewTest, ARefusalKeepsTheDialogForAnotherTry)
{
    // Two replies are queued for three attempts; the third gets the server's default answer, which
    // accepts.
    m_server->queueReply(FakeOperatorServer::RealNamePath, Reply::json(R"({"code":"0","msg":"证件号不正确"})"));
    m_server->queueReply(FakeOperatorServer::RealNamePath, Reply::text("<html>oops</html>", 500));
    auto dialog = show();
    fill(*dialog, "张三", "110101");
    ASSERT_TRUE(confirm(*dialog));
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_events.back(), "failure 证件号不正确");
    EXPECT_TRUE(dialog->superview());
    EXPECT_EQ(dialog->NameField()->text(), "张三");
    EXPECT_EQ(m_appDelegate->toasts().back(), "证件号不正确");

    // Pressed again without filling in anything, so this attempt relies on the texts having
    // survived the refusal.
    ASSERT_TRUE(confirm(*dialog));
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_events.back(), "failure not JSON");
    EXPECT_TRUE(dialog->superview());

    ASSERT_TRUE(confirm(*dialog));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(m_events.back(), "success removed 认证成功");
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::RealNamePath), 3u);
}

// A submission that fails for a reason the server does not name (an error page, a body that is
// no JSON, a refusal without a message, no reply at all) tells the person so, and the log names
// the request's path and the cause, never the typed texts or the signature.
TEST_F(RealNameViewTest, AFailureTheServerDoesNotNameIsToldAndLoggedByItsCause)
{
    // One kind of failure per row. Without a reply the request goes to an address where no answer
    // is expected; a null cause means that no failure line may be logged, and a null event that
    // the failure callback must not run.
    struct Case {
        const char* name;
        std::optional<Reply> reply;
        const char* cause;
        const char* event;
    };
    const Case cases[] = {
        {"error page", Reply::text("<html><body><h1>500 Internal Server Error</h1></body></html>", 500, "text/html"),
         "the server answered with HTTP status 500", "failure not JSON"},
        {"no JSON", Reply::text("upstream gone"), "the reply could not be read", "failure not JSON"},
        {"refusal without a message", Reply::json(R"({"code":"0"})"), nullptr, "failure "},
        {"no reply", std::nullopt, "no reply came: ", nullptr},
    };
    const std::string name = "李四名";
    const std::string number = "11010119900307001X";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        // The log and the toasts grow over the whole loop, so their sizes are noted here and only
        // what this row adds is judged.
        const std::size_t linesBefore = allLines().size();
        const std::size_t toastsBefore = m_appDelegate->toasts().size();
        std::string url = m_server->url(FakeOperatorServer::RealNamePath);
        if (c.reply)
            m_server->queueReply(FakeOperatorServer::RealNamePath, *c.reply);
        else
            url = "http://127.0.0.1:1" + std::string(FakeOperatorServer::RealNamePath);
        // Built by hand instead of with show(), because one row needs a different address.
        auto dialog = VIZeriVURRealNameView::create(url, settings());
        dialog->setFailure([this](const std::optional<JsonReply>& reply) {
            m_events.push_back("failure " + (reply ? reply->text("msg").value_or("") : std::string("not JSON")));
        });
        dialog->initWithView(m_appDelegate->window());
        fill(*dialog, name, number);
        ASSERT_TRUE(confirm(*dialog));
        // Waits for the submission to end rather than for an event, since the row without a reply
        // produces none. The short run afterwards would let a stray callback show itself.
        ASSERT_TRUE(runUntil([&] { return !dialog->isSubmitting(); }));
        runFor(std::chrono::milliseconds(20));
        EXPECT_EQ(m_events, c.event ? std::vector<std::string> {c.event} : std::vector<std::string> {});
        ASSERT_GT(m_appDelegate->toasts().size(), toastsBefore) << "the person saw nothing";
        EXPECT_EQ(m_appDelegate->toasts().back(), VIZeriVURRealNameView::kSubmitFailed);
        EXPECT_TRUE(dialog->superview()) << "the dialog stays for another try";
        const std::string lines = allLines().substr(linesBefore);
        const std::string prefix = "VIZeriVUR: request /api/member/realName failed: ";
        if (c.cause)
            EXPECT_NE(lines.find(prefix + c.cause), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find(prefix), std::string::npos) << lines;
        std::vector<std::string> secrets {name, number, CharacterTools::encodeBase64(name),
                                          CharacterTools::encodeBase64(number)};
        // The row without a reply never reaches the server, whose last request would then be that
        // of an earlier row; hence the check on c.reply.
        if (auto request = m_server->lastRequest(FakeOperatorServer::RealNamePath); request && c.reply)
            secrets.push_back(request->formValue("sign").value_or("no sign"));
        for (const std::string& secret : secrets)
            EXPECT_EQ(lines.find(secret), std::string::npos) << secret << "\n" << lines;
        // Takes this row's dialog off the window, so that the next one does not lie on top of it.
        dialog->removeFromSuperview();
    }
}

TEST_F(RealNameViewTest, ADoubleTapSendsOneRequest)
{
    // The delay keeps the first request pending while the second tap is made.
    m_server->setReply(FakeOperatorServer::RealNamePath,
                       Reply::json(R"({"code":"0","msg":"慢"})").after(std::chrono::milliseconds(200)));
    auto dialog = show();
    fill(*dialog, "张三", "110101");
    EXPECT_TRUE(confirm(*dialog));
    EXPECT_FALSE(confirm(*dialog)) << "disabled while pending";
    EXPECT_TRUE(dialog->isSubmitting());
    ASSERT_TRUE(waitForEvents(1));
    // Longer than the server's delay, so a second request would have been answered and counted by
    // now.
    runFor(std::chrono::milliseconds(300));
    EXPECT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::RealNamePath), 1u);
    EXPECT_TRUE(dialog->confirmButton()->isEnabled()) << "open again after the answer";
}

TEST_F(RealNameViewTest, NoReplyLeavesTheDialogAsItIsAndCallsNothing)
{
    auto dialog = show();
    fill(*dialog, "张三", "110101");
    // The dialog already holds the server's address, so the request goes to a port that no longer
    // answers.
    m_server.reset();
    ASSERT_TRUE(confirm(*dialog));
    // No callback is made in this case, so the end of the submission is the only thing to wait
    // for.
    ASSERT_TRUE(runUntil([&] { return !dialog->isSubmitting(); }));
    runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_events.empty());
    EXPECT_TRUE(dialog->superview());
    EXPECT_EQ(dialog->payPwdField()->text(), "110101");
    EXPECT_TRUE(dialog->confirmButton()->isEnabled());
}

TEST_F(RealNameViewTest, WithoutAStoredTokenTheFieldIsLeftOut)
{
    auto dialog = show();
    fill(*dialog, "张三", "110101");
    ASSERT_TRUE(confirm(*dialog));
    ASSERT_TRUE(waitForEvents(1));
    auto request = m_server->lastRequest(FakeOperatorServer::RealNamePath);
    ASSERT_TRUE(request);
    EXPECT_FALSE(request->hasFormKey("token"));
    // Fields are sent sorted by key, and with no token stored cardId comes first, ahead of
    // realName and timestamp.
    EXPECT_EQ(request->form.front().first, "cardId");
}

TEST_F(RealNameViewTest, CloseCallsNothingAndNoViewShowsNothing)
{
    auto dialog = show();
    ASSERT_TRUE(dialog->closeButton()->press());
    EXPECT_FALSE(dialog->superview());
    runFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_server->requestCount(FakeOperatorServer::RealNamePath), 0u);

    // Without a parent view initWithView() does nothing visible: the dialog keeps the alpha of 0
    // it was created with.
    auto unattached = VIZeriVURRealNameView::create("", settings());
    unattached->initWithView(nullptr);
    EXPECT_FALSE(unattached->superview());
    EXPECT_EQ(unattached->alpha(), 0);
}

TEST_F(RealNameViewTest, EditingLiftsTheCardAndOnlyLandscapeMovesItBack)
{
    for (bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        // Set before show(), because the dialog takes its frame from the screen when it is
        // created.
        platform::Screen::main().setBoundsForTesting(landscape ? Rect {0, 0, 667, 375} : Rect {0, 0, 375, 667});
        auto dialog = show();
        const double W = dialog->frame().size.width;
        const double H = dialog->frame().size.height;
        // While editing, the card has the landscape width in both orientations, but it sits 20
        // above the centre. In portrait that is {75, 143.5, 225, 340}; in landscape the top is
        // (375 - 340) / 2 - 20 = -2.5.
        const Rect editingCard {W / 5, (H - 340) / 2 - 20, W * 3 / 5, 340};

        ASSERT_TRUE(dialog->NameField()->becomeFirstResponder());
        // The background moves up by 60 for the name and by 80 for the number, whose row is lower
        // on the card. Both are measured from the resting position, so moving from one field to
        // the other does not add up.
        EXPECT_EQ(dialog->backView()->frame(), (Rect {0, -60, W, H}));
        EXPECT_EQ(dialog->RealNameView()->frame(), editingCard);
        EXPECT_DOUBLE_EQ(platform::Animation::lastDuration(), 0.2);
        ASSERT_TRUE(dialog->payPwdField()->becomeFirstResponder());
        EXPECT_EQ(dialog->backView()->frame(), (Rect {0, -80, W, H}));

        // A touch outside the fields closes the keyboard. Only the background returns, and only in
        // landscape; the card keeps its editing frame in both orientations.
        dialog->touchesBegan();
        EXPECT_FALSE(platform::Keyboard::shared().isShown());
        EXPECT_EQ(dialog->backView()->frame(), (landscape ? Rect {0, 0, W, H} : Rect {0, -80, W, H}));
        EXPECT_EQ(dialog->RealNameView()->frame(), editingCard);
        dialog->removeFromSuperview();
    }
}

} // namespace
} // namespace ostrel::test
