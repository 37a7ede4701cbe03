/*
 * Builds the account page in code, fills it from one overview request and leads its taps to other
 * pages or to panels on a shared dim cover. loadView makes the views, viewDidLoad sets their
 * starting state and asks for the data, and a good reply is stored in m_info before setUpUI copies
 * it to the labels. Panels are made on first use, kept, and report back through blocks that change
 * the page directly, without a new request. Callbacks hold the page weakly, so one that arrives
 * after the page is gone does nothing.
 */
#include "sdk/channel/ucenter/mine/CVSuUserVC.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/loop/Dispatch.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVLoginWebView.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/URLEncode.h"
#include "sdk/channel/core/ui/ButtonLayout.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/UiLog.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/bookings/CVUserMsgVC.h"
#include "sdk/channel/ucenter/coins/CVSuBillVC.h"
#include "sdk/channel/ucenter/coupon/CVSuSubNameVC.h"
#include "sdk/channel/ucenter/mine/CVSuBangView.h"
#include "sdk/channel/ucenter/mine/CVSuForgetView.h"
#include "sdk/channel/ucenter/mine/CVSuJieView.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrel::channel {

using platform::Button;
using platform::Label;
using platform::Rect;
using platform::View;

namespace {

// Colour of a bound number and of a verified status; the states still to be done use #999999.
const platform::Color kDarkGrey {1.0f / 3, 1.0f / 3, 1.0f / 3, 1};

} // namespace

// A null argument is replaced by an empty PageServices, so m_services can be used without a null
// check. Its callbacks may still be empty, which is why they are tested before each call.
CVSuUserVC::CVSuUserVC(std::shared_ptr<const PageServices> services)
    : m_services(services ? std::move(services) : std::make_shared<const PageServices>())
{
}

std::shared_ptr<Button> CVSuUserVC::addButton(const std::shared_ptr<View>& parent, const Rect& frame,
                                              const std::string& title,
                                              std::function<void(CVSuUserVC&, Button&)> action)
{
    auto button = std::make_shared<Button>(frame);
    button->setTitle(title);
    parent->addSubview(button);
    // An empty action attaches nothing; the four shortcuts are made this way and get theirs in
    // viewDidLayoutSubviews.
    if (action) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The button keeps this closure, so a strong pointer to the button inside it would keep
        // the button alive for good.
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton, action] {
            auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
            auto pressed = weakButton.lock();
            if (self && pressed)
                action(*self, *pressed);
        });
    }
    return button;
}

std::shared_ptr<Label> CVSuUserVC::addLabel(const std::shared_ptr<View>& parent, const Rect& frame)
{
    auto label = std::make_shared<Label>(frame);
    parent->addSubview(label);
    return label;
}

void CVSuUserVC::loadView()
{
    const Rect bounds = platform::Screen::main().bounds();
    const double width = bounds.width();
    auto content = std::make_shared<View>(bounds);
    content->setBackgroundColor(colorWithHexString("#F5F5F5"));
    scrollView = std::make_shared<platform::ScrollView>(bounds);
    // The lowest card starts at 540 and is 110 high, so it ends at 650 and 10 points stay free
    // below it. A card that is added or made taller needs this height raised too.
    scrollView->setContentSize({width, 660});
    content->addSubview(scrollView);

    onePic = std::make_shared<platform::ImageView>(Rect {0, 0, width, 150});
    twoPic = std::make_shared<platform::ImageView>(Rect {0, 150, width, 40});
    scrollView->addSubview(onePic);
    scrollView->addSubview(twoPic);
    addButton(scrollView, {10, 30, 30, 30}, "返回", [](CVSuUserVC& self, Button&) { self.goBack(); });

    // The user card.
    userView = std::make_shared<View>(Rect {15, 70, width - 30, 150});
    userView->setBackgroundColor(platform::Color::whiteColor());
    scrollView->addSubview(userView);
    iconView = std::make_shared<platform::ImageView>(Rect {15, 15, 60, 60});
    userView->addSubview(iconView);
    nickL = addLabel(userView, {85, 15, 150, 20});
    vipPic = std::make_shared<platform::ImageView>(Rect {85, 40, 55, 18});
    userView->addSubview(vipPic);
    payPic = std::make_shared<platform::ImageView>(Rect {85 + payPicLeft, 40, 55, 18});
    // setUpUI moves this picture once it knows whether there is a VIP picture to its left.
    userView->addSubview(payPic);
    nameL = addLabel(userView, {85, 62, 150, 18});
    addButton(userView, {240, 62, 50, 18}, "复制", [](CVSuUserVC& self, Button&) { self.doCopy(); });
    xiaohao_nickL = addLabel(userView, {85, 82, 200, 18});
    ptbL = addLabel(userView, {15, 110, 80, 18});
    djqL = addLabel(userView, {115, 110, 80, 18});
    xinL = addLabel(userView, {215, 110, 80, 18});
    addButton(userView, {15, 128, 80, 20}, "平台币", [](CVSuUserVC& self, Button&) { self.goToPtbVc(); });
    addButton(userView, {115, 128, 80, 20}, "代金券", [](CVSuUserVC& self, Button&) { self.goToBillVc(); });
    addButton(userView, {215, 128, 80, 20}, "星币", [](CVSuUserVC& self, Button&) { self.goToStarsVc(); });

    // Coupons.
    couponView = std::make_shared<View>(Rect {15, 230, width - 30, 60});
    couponView->setBackgroundColor(platform::Color::whiteColor());
    scrollView->addSubview(couponView);
    couponMoneyL = addLabel(couponView, {15, 10, 100, 20});
    couponNumL = addLabel(couponView, {15, 32, 100, 18});
    addButton(couponView, {width - 130, 15, 90, 30}, "我的优惠券",
              [](CVSuUserVC& self, Button&) { self.goToCouponVc(); });

    // The four shortcuts; their action is attached at the first layout.
    btnsView = std::make_shared<View>(Rect {15, 300, width - 30, 80});
    btnsView->setBackgroundColor(platform::Color::whiteColor());
    scrollView->addSubview(btnsView);
    const char* shortcuts[] = {"盒子", "消息", "客服", "预约"};
    // Four equal columns across the card: with a width of 375 the card is 345 wide, a step is
    // 86.25, and the buttons start at 0, 86.25, 172.5 and 258.75.
    const double step = (width - 30) / 4;
    for (int i = 0; i < 4; ++i) {
        auto button = addButton(btnsView, {step * i, 10, step, 60}, shortcuts[i], {});
        // The tags run on from BoxTag in the order of the titles. viewDidLayoutSubviews finds the
        // buttons by tag and goToOtherVC picks the target by it, so titles and tags must be
        // reordered together.
        button->setTag(BoxTag + i);
    }
    // The badge belongs to the second shortcut: it ends at step * 2 - 22 + 18, which is 4 points
    // before that button's right edge. It stays hidden until a reply reports unread messages.
    msgNumL = addLabel(btnsView, {step * 2 - 22, 8, 18, 18});
    msgNumL->setHidden(true);

    // Account information.
    infoView = std::make_shared<View>(Rect {15, 390, width - 30, 140});
    infoView->setBackgroundColor(platform::Color::whiteColor());
    scrollView->addSubview(infoView);
    mobileTitleL = addLabel(infoView, {15, 10, 120, 25});
    mobileL = addLabel(infoView, {width - 180, 10, 120, 25});
    // An untitled button laid over both labels makes the whole row react to a tap. It covers 5 to
    // 40, and the next row's button starts at 40, so the two do not overlap.
    addButton(infoView, {0, 5, width - 30, 35}, "", [](CVSuUserVC& self, Button&) { self.showBangView(); });
    addLabel(infoView, {15, 45, 120, 25})->setText("实名认证");
    rzL = addLabel(infoView, {width - 180, 45, 120, 25});
    addButton(infoView, {0, 40, width - 30, 35}, "", [](CVSuUserVC& self, Button&) { self.goToRz(); });
    addButton(infoView, {15, 75, 200, 30}, "修改密码", [](CVSuUserVC& self, Button&) { self.showForgetView(); });
    addButton(infoView, {15, 105, 200, 30}, "小号管理", [](CVSuUserVC& self, Button&) { self.goToSubNameVC(); });

    // Settings.
    setView = std::make_shared<View>(Rect {15, 540, width - 30, 110});
    setView->setBackgroundColor(platform::Color::whiteColor());
    scrollView->addSubview(setView);
    addLabel(setView, {15, 5, 120, 25})->setText("自动登录");
    autoLoginBtn = addButton(setView, {width - 90, 5, 50, 25}, "",
                             [](CVSuUserVC& self, Button& button) { self.doAutoLoginBtnClick(button); });
    addLabel(setView, {15, 35, 120, 25})->setText("悬浮球");
    suspendStatusBtn = addButton(setView, {width - 90, 35, 50, 25}, "",
                                 [](CVSuUserVC& self, Button& button) { self.doShowOrHideSuspenBtn(button); });
    // The ball is on while the user centre is open; the switch starts on.
    suspendStatusBtn->setSelected(true);
    versionL = addLabel(setView, {15, 65, 120, 20});
    addButton(setView, {width - 130, 65, 90, 30}, "退出登录", [](CVSuUserVC& self, Button&) { self.doLogout(); });

    // The outlet of the settings card hides the inherited setter's name.
    ViewController::setView(content);
}

void CVSuUserVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    _initUI();
}

void CVSuUserVC::_initUI()
{
    // The scroll container never adjusts its insets by itself (the scroll view's own
    // adjustment setting is not kept headless; the controller's is).
    setAutomaticallyAdjustsScrollViewInsets(false);
    versionL->setText(m_services->sdkVersion);
    onePic->setImage(imageWithColor(colorWithHexString("#6036E7")));
    // The stored setting is the negative one, so it is turned round for the switch. Without the
    // callback the switch shows automatic login as on.
    autoLoginBtn->setSelected(!(m_services->isNotAutoLogin && m_services->isNotAutoLogin()));
    // Touches have to be enabled on the picture for the tap recognizer below to receive them.
    payPic->setUserInteractionEnabled(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    payPic->addGestureRecognizer(
        std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer& tap) {
            auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
            if (self && tap.state() == platform::GestureRecognizer::State::Ended)
                self->goToWebVc();
        }));
    // Comes last, because a reply is written straight into views that must already be set up.
    loadData();
}

void CVSuUserVC::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The page draws its own back button, so the bar is hidden here and brought back in
    // viewWillDisappear for the pages pushed on top.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
    // The first appearance only sets the flag, as viewDidLoad has already asked for the data.
    // Later ones, such as the return from a pushed page, load again so that balances and the
    // unread count are fresh.
    if (!m_isFirst)
        m_isFirst = true;
    else
        loadData();
    // Called by hand so that the shadows and shortcut actions are in place before the page shows;
    // m_isLayout turns the later layout passes into no-ops.
    viewDidLayoutSubviews();
}

void CVSuUserVC::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false, animated);
}

void CVSuUserVC::viewDidLayoutSubviews()
{
    // The work below must run once. A second pass would attach another handler to each shortcut,
    // and one tap would then open its target twice.
    if (m_isLayout)
        return;
    m_isLayout = true;
    setShadowWithCornerRadius(*userView, 10, 3, {0, 2});
    for (const auto& card : {couponView, btnsView, infoView, setView})
        setShadowWithRadius(*card, 10);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Walks the tags that loadView gave out, which assumes that the tag values from BoxTag to
    // BookingsTag are consecutive.
    for (int tag = BoxTag; tag <= BookingsTag; ++tag) {
        auto button = std::dynamic_pointer_cast<Button>(btnsView->viewWithTag(tag));
        if (!button)
            continue;
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton] {
            auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
            auto pressed = weakButton.lock();
            if (self && pressed)
                self->goToOtherVC(*pressed);
        });
        layoutButtonWithEdgeInsetsStyle(*button, CVButtonEdgeInsetsStyleTop, 4);
    }
}

void CVSuUserVC::toast(const std::string& message)
{
    KVDMessage::showMessage(message, view());
}

void CVSuUserVC::loadData()
{
    // Without a request function the page stays as it was built, with no message.
    if (!m_services->postCoupon)
        return;
    PageServices::Params params {
        {"username", valueOf(m_services->userName)}, {"appid", valueOf(m_services->appID)},
        {"gid", valueOf(m_services->gameID)},        {"xiaohao_id", valueOf(m_services->xiaohaoId)},
        {"cpsId", valueOf(m_services->chanelid)},
    };
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_services->postCoupon(
        kOverviewPath, params,
        [weak](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
            if (!self)
                return;
            // A reference into the reply, good only during this callback; readModel takes the
            // values out of it before the callback ends.
            const Value& data = reply["c"];
            // A reply the page cannot read counts as a refusal: what is shown stays.
            if (replyInt(reply, "a") != 1 || !data["uinfo"].isDictionary()) {
                // The server's own message is shown if there is one; a refusal without text passes
                // silently.
                std::string message = replyText(reply, "b");
                if (!message.empty())
                    self->toast(message);
                return;
            }
            // The model has to be stored first, since setUpUI and setIsBang read it back through
            // info().
            self->m_info = readModel<CVSuUserInfoModel>(data);
            self->setUpUI();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock()))
                self->toast("服务器错误");
        });
}

void CVSuUserVC::setUpUI()
{
    const CVSuUserInfoModel* u = info();
    if (!u)
        return;
    setGameIconWithUrlStr(*iconView, u->avatar, "cv_noPic.png");
    // The pay picture closes up when there is no VIP picture. That picture starts at 85 and is 55
    // wide, so an offset of 60 puts the next one at 145, 5 points after its end; without it the
    // offset of 5 gives 90.
    if (!u->vippic.empty()) {
        vipPic->setHidden(false);
        vipPic->setImageWithURL(u->vippic, nullptr);
        payPicLeft = 60;
    } else {
        vipPic->setHidden(true);
        payPicLeft = 5;
    }
    setX(*payPic, vipPic->frame().x() + payPicLeft);
    payPic->setImageWithURL(u->paypic, nullptr);
    xiaohao_nickL->setText("小号名：" + valueOf(m_services->xiaohaoNickName));
    // An empty nickname is replaced by a placeholder so that the line does not vanish.
    nickL->setText(u->nicename.empty() ? "昵称" : u->nicename);
    nameL->setText("账号：" + u->user_login);
    ptbL->setText(u->money);
    djqL->setText(u->djq);
    xinL->setText(u->starcoin);
    // Needs the new model in place, because a bound account takes its number from info().
    setIsBang(u->ismobile);
    setIsRz(u->id_card);

    couponMoneyL->setAttributedText(URLEncode::getPriceAttribute("￥" + u->couponMoney, 14));
    couponNumL->setText("共" + u->couponCount + "张");

    // The number decides whether the badge shows and the text is what it shows. A count of 0 or
    // below hides it.
    if (u->unread < 1) {
        msgNumL->setHidden(true);
    } else {
        msgNumL->setHidden(false);
        msgNumL->setText(u->weidu);
    }
}

void CVSuUserVC::messageRead()
{
    // Works from the badge's text, not from the model: "3" becomes "2", while "1" becomes "0" and
    // the badge is hidden. The model keeps its old count until the next good reply replaces it.
    const long long count = std::strtoll(msgNumL->text().c_str(), nullptr, 10);
    msgNumL->setText(std::to_string(count - 1));
    if (count == 1)
        msgNumL->setHidden(true);
}

void CVSuUserVC::setIsBang(bool bang)
{
    m_isBang = bang;
    if (bang) {
        mobileTitleL->setText("更换手机号");
        // Before the first good reply there is no model, and the number is left empty.
        mobileL->setText(info() ? info()->mobile : std::string());
        mobileL->setTextColor(kDarkGrey);
    } else {
        mobileTitleL->setText("手机绑定");
        // This text is also tested in showForgetView to tell that no number is bound, so the two
        // must be changed together.
        mobileL->setText("去绑定");
        mobileL->setTextColor(colorWithHexString("#999999"));
    }
}

void CVSuUserVC::setIsRz(bool rz)
{
    m_isRz = rz;
    rzL->setText(rz ? "已认证" : "未认证");
    rzL->setTextColor(rz ? kDarkGrey : colorWithHexString("#999999"));
}

void CVSuUserVC::push(const std::shared_ptr<ViewController>& page)
{
    auto navigation = navigationController();
    // A missing page or navigation controller makes this a no-op, so callers can hand over the
    // result of a scene lookup unchecked.
    if (page && navigation)
        navigation->pushViewController(page, true);
}

std::shared_ptr<platform::ViewController> CVSuUserVC::userCentreScene(const std::string& identifier)
{
    return m_services->channel->scenes.instantiate(kStoryboard, identifier);
}

void CVSuUserVC::goToWebVc()
{
    push(CVSuTabBarVC::makeWebPage(m_services, "用户头衔等级说明", m_services->apiBaseUrl + "Agreement/tx", true));
}

void CVSuUserVC::goToCouponVc()
{
    push(userCentreScene("CVSuCouponVC"));
}

void CVSuUserVC::pushBill(bool isPtb, bool isStars)
{
    auto page = m_services->channel->scenes.scene<CVSuBillVC>(kStoryboard);
    if (!page)
        return;
    // The flags pick the kind of bill and are set before the push, so the page has them when it
    // starts to load. Coins set isPtb, stars set isStars, and vouchers leave both false.
    page->isPtb = isPtb;
    page->isStars = isStars;
    push(page);
}

void CVSuUserVC::goToPtbVc()
{
    pushBill(true, false);
}

void CVSuUserVC::goToBillVc()
{
    pushBill(false, false);
}

void CVSuUserVC::goToStarsVc()
{
    pushBill(false, true);
}

void CVSuUserVC::goToSubNameVC()
{
    auto page = m_services->channel->scenes.scene<CVSuSubNameVC>(kStoryboard);
    if (!page)
        return;
    // The page gets the avatar known now; before the first good reply that is an empty address.
    page->iconUrl = info() ? info()->avatar : std::string();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Looks logoutBlock up when it is called instead of copying it now, so an owner may set or
    // change it after this page is pushed.
    page->logoutBlock = [weak] {
        auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
        if (self && self->logoutBlock)
            self->logoutBlock();
    };
    push(page);
}

void CVSuUserVC::goToOtherVC(Button& button)
{
    switch (button.tag()) {
    case BoxTag:
        // The server's address opens only as a web page or in the box app.
        openOutside(valueOf(m_services->iosWapBoxUrl));
        return;
    case MessagesTag: {
        auto page = m_services->channel->scenes.scene<CVUserMsgVC>(kStoryboard);
        if (!page)
            return;
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Lowers the badge at once, without waiting for the reload on return.
        page->refreshBlock = [weak] {
            if (auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock()))
                self->messageRead();
        };
        push(page);
        return;
    }
    case ChatTag:
        push(CVSuTabBarVC::makeWebPage(m_services, "智能客服", m_services->serviceChatUrl, true));
        return;
    // Takes the fourth shortcut, the bookings, along with any tag not named above.
    default:
        push(userCentreScene("CVSuOrderVC"));
        return;
    }
}

std::shared_ptr<View> CVSuUserVC::coverView()
{
    // One cover serves all the panels. It is made on first use from the view's frame at that
    // moment, so it must not be asked for before the view exists.
    if (!m_coverView) {
        m_coverView = std::make_shared<View>(view()->frame());
        m_coverView->setBackgroundColor({0, 0, 0, 0.2f});
    }
    return m_coverView;
}

void CVSuUserVC::showOnCover(const std::shared_ptr<View>& panel)
{
    // The panels that come from the scene factory can be null; leaving here keeps an empty cover
    // from blocking the page.
    if (!panel)
        return;
    auto cover = coverView();
    cover->addSubview(panel);
    // Done on each show, because a panel that closes with its cover takes the cover off the page
    // as well.
    view()->addSubview(cover);
}

std::shared_ptr<CVLoginRzView> CVSuUserVC::rzView()
{
    if (!m_rzView) {
        m_rzView = CVLoginRzView::make(m_services);
        m_rzView->setCenter(coverView()->bounds().center());
        m_rzView->isShowCover = true;
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Shared by the three blocks below. The page owns the panel and the panel owns the blocks,
        // so a strong pointer to the page here would close a ring and neither would be freed.
        auto page = [weak] { return std::static_pointer_cast<CVSuUserVC>(weak.lock()); };
        m_rzView->rzBlock = [page] {
            if (auto self = page()) {
                self->toast("认证成功");
                // Updates the label and m_isRz together, so goToRz stops opening the panel from
                // now on.
                self->setIsRz(true);
            }
        };
        m_rzView->goToDetail = [page] {
            if (auto self = page())
                self->goToDetailWebVc();
        };
        m_rzView->goToReceive = [page](const std::string& url) {
            if (auto self = page())
                self->goToReceiveWebVcWithUrl(url);
        };
    }
    return m_rzView;
}

std::shared_ptr<CVSuBangView> CVSuUserVC::bangView()
{
    if (!m_bangView) {
        // If the factory has no such panel the member stays null, and the next call tries again.
        m_bangView = ViewFromXib<CVSuBangView>(m_services->channel->scenes);
        if (!m_bangView)
            return nullptr;
        m_bangView->setCenter(coverView()->bounds().center());
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_bangView->backBlock = [weak](const std::string& masked) {
            if (auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock())) {
                self->toast("绑定成功");
                self->setIsBang(true);
                // Must follow setIsBang, which writes the number from the model; that one still
                // dates from before the binding, so the masked number has to replace it.
                self->mobileL->setText(masked);
            }
        };
    }
    return m_bangView;
}

std::shared_ptr<CVSuJieView> CVSuUserVC::jieView()
{
    if (!m_jieView) {
        m_jieView = ViewFromXib<CVSuJieView>(m_services->channel->scenes);
        if (!m_jieView)
            return nullptr;
        m_jieView->setCenter(coverView()->bounds().center());
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_jieView->backBlock = [weak] {
            if (auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock())) {
                self->toast("解绑成功");
                // Puts the "go and bind" text back, so the next tap on the row opens the binding
                // panel again.
                self->setIsBang(false);
            }
        };
    }
    return m_jieView;
}

std::shared_ptr<CVSuForgetView> CVSuUserVC::forgetView()
{
    if (!m_forgetView) {
        m_forgetView = ViewFromXib<CVSuForgetView>(m_services->channel->scenes);
        if (!m_forgetView)
            return nullptr;
        m_forgetView->setCenter(coverView()->bounds().center());
        m_forgetView->isShowCover = true;
    }
    return m_forgetView;
}

std::shared_ptr<CVLoginWebView> CVSuUserVC::webView()
{
    // One web view is reused for both the details and the reward page, so each caller has to set
    // name, address and the "more" switch; anything left out would keep the value of the previous
    // use.
    if (!m_webView)
        m_webView = CVLoginWebView::make();
    return m_webView;
}

void CVSuUserVC::showBangView()
{
    // The same row binds or unbinds: a bound account gets the unbinding panel, any other the
    // binding one.
    if (m_isBang)
        showOnCover(jieView());
    else
        showOnCover(bangView());
}

void CVSuUserVC::goToRz()
{
    // A verified account has nothing left to do here, so the tap is ignored.
    if (m_isRz)
        return;
    showOnCover(rzView());
}

void CVSuUserVC::showForgetView()
{
    // The test reads the label, not m_isBang, and so depends on the exact text that setIsBang
    // writes.
    if (mobileL->text() == "去绑定") {
        toast("请先绑定手机号");
        return;
    }
    showOnCover(forgetView());
}

void CVSuUserVC::doCopy()
{
    // Copies two lines, the account with its label and then the sub-account's nickname. For a
    // login of abc the first line is "账号：abc"; before a good reply nothing follows the label.
    platform::Pasteboard::general().setString("账号：" + (info() ? info()->user_login : std::string()) + "\n"
                                              + valueOf(m_services->xiaohaoNickName));
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::dispatchAfter(platform::dispatchSeconds(0.1), [weak] {
        if (auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock()))
            self->toast("账号复制成功");
    });
}

void CVSuUserVC::doAutoLoginBtnClick(Button& button)
{
    // The switch flips first and its new state is then stored inverted: turning it off leaves it
    // unselected and stores true for "not automatic".
    button.setSelected(!button.isSelected());
    if (m_services->setIsNotAutoLogin)
        m_services->setIsNotAutoLogin(!button.isSelected());
}

void CVSuUserVC::doShowOrHideSuspenBtn(Button& button)
{
    if (!button.isSelected()) {
        // Only the switch turns on: the ball stays off for the rest of the run, as the alert said.
        button.setSelected(true);
        return;
    }
    auto alert = platform::AlertController::make("温馨提示", "确定关闭悬浮窗？关闭后需要重新启动游戏才能显示悬浮窗",
                                                 platform::AlertController::Style::Alert);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The switch and the setting change only in this handler. Cancel has no handler, so the switch
    // simply stays on.
    alert->addAction({"确定", platform::AlertAction::Style::Default, [weak](const platform::AlertAction&) {
                          auto self = std::static_pointer_cast<CVSuUserVC>(weak.lock());
                          if (!self)
                              return;
                          self->suspendStatusBtn->setSelected(false);
                          if (self->m_services->setIsHideSuspend)
                              self->m_services->setIsHideSuspend(true);
                      }});
    alert->addAction({"取消", platform::AlertAction::Style::Cancel, {}});
    alertLog(alert->title(), alert->message());
    presentViewController(alert, true);
}

void CVSuUserVC::goBack()
{
    auto navigation = navigationController();
    if (!navigation)
        return;
    // The completion takes the services by themselves, because the page may already be gone once
    // the dismissal has finished.
    auto services = m_services;
    navigation->dismissViewControllerAnimated(true, [services] {
        // A missing isHideSuspend counts as not hidden, so the ball comes back unless the user has
        // turned it off.
        const bool hidden = services->isHideSuspend && services->isHideSuspend();
        if (!hidden && services->showHelperBall)
            services->showHelperBall();
    });
}

void CVSuUserVC::doLogout()
{
    // The page does no logging out of its own; it passes the request to its owner, and without a
    // block the button does nothing.
    if (logoutBlock)
        logoutBlock();
}

void CVSuUserVC::goToDetailWebVc()
{
    auto web = webView();
    web->setName("防沉迷系统详情");
    web->setUrl(m_services->apiBaseUrl + "Agreement/Information2");
    web->setIsShowMore(false);
    // Reads the member and not rzView(), so no panel is made just for this. The web view goes on
    // whatever the panel sits on, added after it and so above it; with the panel off screen it is
    // not shown.
    if (auto panel = m_rzView)
        if (auto cover = panel->superview())
            cover->addSubview(web);
}

void CVSuUserVC::goToReceiveWebVcWithUrl(const std::string& url)
{
    auto web = webView();
    web->setName("实名奖励领取");
    web->setUrl(url);
    // Unlike the details page, this one shows the "more" control; the value is set each time
    // because the web view is shared.
    web->setIsShowMore(true);
    if (auto panel = m_rzView)
        if (auto cover = panel->superview())
            cover->addSubview(web);
}

} // namespace ostrel::channel
