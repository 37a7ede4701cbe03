/*
 * Runs the login window from its opening to its result. loadAlterLoginVCResultSuccess puts the
 * window over the game; loading the view builds the tabs and pages and may log in with the stored
 * account at once. A successful login stores the reply in ShareVale, then leads through the
 * real-name panel if asked for, the notice and the sub-user list; the pick there slides the panel
 * out, reports success and closes the window. Failed logins and registrations go to FailedBlock
 * and leave the window open. Window and controller keep each other alive until
 * goBackToPreviousWindow breaks the cycle.
 */
#include "sdk/channel/core/login/CVLoginVC.h"

#include "platform/loop/Dispatch.h"
#include "platform/ui/Animation.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "sdk/channel/core/login/CVLoginAPI.h"
#include "sdk/channel/core/login/CVLoginRzView.h"
#include "sdk/channel/core/login/CVLoginWebView.h"
#include "sdk/channel/core/login/CVNoticeVC.h"
#include "sdk/channel/core/login/CVPhoneLoginView.h"
#include "sdk/channel/core/login/CVPwdLoginView.h"
#include "sdk/channel/core/login/CVRandomLoginView.h"
#include "sdk/channel/core/login/CVSubView.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/CVNavigationController.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/UiLog.h"

#include <cmath>

namespace ostrel::channel {

namespace {

// Settings for the whole process, not for one window: they stay until replaced.
struct Statics {
    CVLoginVC::WebPageMaker webPageMaker;
    std::shared_ptr<const PageServices> services;
};

Statics& statics()
{
    static Statics s;
    return s;
}

std::shared_ptr<const PageServices> handedPageServices(const ChannelServices& services)
{
    const auto& make = services.pageServices;
    // With no maker set the pages still get an object, with its members at their defaults, rather
    // than a null pointer.
    return make ? make() : std::make_shared<PageServices>();
}

// Used both ways: the panel waits 600 above its place and leaves to 600 below it.
constexpr double kPanelDrop = 600;

} // namespace

void CVLoginVC::setWebPageMaker(WebPageMaker maker)
{
    statics().webPageMaker = std::move(maker);
}

void CVLoginVC::setPageServicesForTesting(std::shared_ptr<const PageServices> services)
{
    statics().services = std::move(services);
}

CVLoginVC::CVLoginVC(ChannelServices& services)
    : m_channel(services)
    , m_services(statics().services ? statics().services : handedPageServices(services))
{
}

CVLoginVC::~CVLoginVC()
{
    // The observer exists only if the view was loaded, since _initUI registers it.
    if (m_quickLoginObserver)
        platform::NotificationCenter::defaultCenter().removeObserver(*m_quickLoginObserver);
}

// Works only while a shared_ptr owns the controller, so not from the constructor or destructor.
std::shared_ptr<CVLoginVC> CVLoginVC::self()
{
    return std::static_pointer_cast<CVLoginVC>(shared_from_this());
}

std::shared_ptr<CVLoginVC> CVLoginVC::loadAlterLoginVCResultSuccess(ChannelServices& services,
                                                                    CorvaneLoginSuccess success,
                                                                    LoginWindowFailed failed)
{
    if (const auto& hide = services.hideHelperBall)
        hide();
    auto controller = std::make_shared<CVLoginVC>(services);
    // Both blocks are in place before the controller gets its window, because loading the view can
    // start an automatic login that may fail and need FailedBlock.
    controller->SuccessBlock = std::move(success);
    controller->FailedBlock = std::move(failed);

    auto window = platform::Window::create(platform::Screen::main().bounds());
    // Here the ownership ring starts: controller, window, navigation, controller. The caller may
    // drop the returned pointer and the window still stays up.
    controller->m_keyWindow = window;
    auto navigation = std::make_shared<CVNavigationController>();
    navigation->setRootViewController(controller);
    navigation->setNavigationBarHidden(true);
    window->setBackgroundColor({0, 0, 0, 0});
    window->setOpaque(false);
    window->setRootViewController(navigation);
    // Over the game, but the game's window stays key.
    window->setHidden(false);
    platform::Animation::animateWithDuration(0.5, [window] { window->setBackgroundColor({0, 0, 0, 0.5f}); });
    controller->springPanelIn();
    return controller;
}

void CVLoginVC::loadView()
{
    setView(std::make_shared<platform::View>(platform::Screen::main().bounds()));
}

void CVLoginVC::viewDidLoad()
{
    CVBaseVC::viewDidLoad();
    _initUI();
}

void CVLoginVC::viewWillAppear(bool animated)
{
    CVBaseVC::viewWillAppear(animated);
    // The bar is hidden for this screen and comes back in viewWillDisappear, for the agreement
    // pages pushed above it.
    hiddenNavBar(true);
}

void CVLoginVC::viewWillDisappear(bool animated)
{
    CVBaseVC::viewWillDisappear(animated);
    hiddenNavBar(false);
}

// Builds in a fixed order: tabs and indicator first, then the pages, then the quick-login offer,
// which needs both, and last the automatic login.
void CVLoginVC::_initUI()
{
    auto root = view();
    root->setBackgroundColor(platform::Color::clearColor());
    platform::Rect screen = root->bounds();

    m_loginView = std::make_shared<platform::View>(platform::Rect {(screen.width() - kPanelWidth) / 2,
                                                                   (screen.height() - kPanelHeight) / 2, kPanelWidth,
                                                                   kPanelHeight});
    m_loginView->setBackgroundColor(platform::Color::whiteColor());
    // The panel waits above the screen until it springs in.
    m_loginView->layer().transform = platform::AffineTransform::translation(0, -kPanelDrop);
    m_loginView->layer().cornerRadius = 8;
    m_loginView->layer().masksToBounds = true;
    root->addSubview(m_loginView);

    m_btnsView = std::make_shared<platform::View>(platform::Rect {0, 0, kPanelWidth, kTabsHeight});
    m_loginView->addSubview(m_btnsView);
    const char* titles[] = {"手机登录", "账号登录", "一键注册"};
    for (int i = 0; i < 3; ++i) {
        auto tab = std::make_shared<platform::Button>(
            platform::Rect {i * kPanelWidth / 3, 0, kPanelWidth / 3, kTabsHeight - 3});
        // Tags run on from kPhoneTab in page order, so tag minus kPhoneTab is the page index used
        // for scrolling.
        tab->setTag(kPhoneTab + i);
        tab->setTitle(titles[i]);
        std::weak_ptr<CVLoginVC> weak = self();
        std::weak_ptr<platform::Button> weakTab = tab;
        tab->addTouchUpInside([weak, weakTab] {
            auto controller = weak.lock();
            auto button = weakTab.lock();
            if (controller && button)
                controller->doTypeBtnClick(button);
        });
        m_btnsView->addSubview(tab);
        if (i == 0)
            m_oneBtn = tab;
    }
    // Set by hand, as doTypeBtnClick would use the indicator and the scroll view, which do not
    // exist yet.
    m_nowBtn = m_oneBtn;
    m_oneBtn->setSelected(true);
    m_indicator = std::make_shared<platform::View>(platform::Rect {0, kTabsHeight - 3, 40, 3});
    m_indicator->setBackgroundColor({0x61 / 255.0f, 0x37 / 255.0f, 0xE7 / 255.0f, 1});
    m_indicator->setCenter({m_oneBtn->center().x, m_indicator->center().y});
    m_btnsView->addSubview(m_indicator);

    _initScrollView();

    // A hand-over from the box app while the window is open fills the password page too.
    std::weak_ptr<CVLoginVC> weak = self();
    m_quickLoginObserver =
        platform::NotificationCenter::defaultCenter().addObserver(kSendQuickLoginNotification, nullptr,
                                                                  [weak](const platform::Notification&) {
                                                                      if (auto controller = weak.lock())
                                                                          controller->takeQuickLoginOffer();
                                                                  });
    // Takes an offer left before the window opened, which the observer above could not have seen.
    takeQuickLoginOffer();

    ShareVale& share = m_channel.share;
    // accountLogin stores style 1 after a success, which is how a later window comes to log in by
    // itself unless isNotAutoLogin is set. A missing name or password goes out as an empty string.
    if (share.loginStyle() == 1 && !share.isNotAutoLogin())
        pwdLoginWithName(share.userName().value_or(std::string()), share.passWord().value_or(std::string()));
}

void CVLoginVC::_initScrollView()
{
    m_scrollView = std::make_shared<platform::ScrollView>(
        platform::Rect {0, kTabsHeight, kPanelWidth, CVLoginPage::kHeight});
    // Three pages of 300 make 900; the height of 0 leaves nothing to scroll vertically.
    m_scrollView->setContentSize({900, 0});
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    std::weak_ptr<CVLoginVC> weak = self();
    // Follows a swipe: the page the scroll view came to rest on selects its tab.
    m_scrollView->didEndDecelerating = [weak](platform::ScrollView& scroll) {
        auto controller = weak.lock();
        if (!controller)
            return;
        double width = scroll.bounds().width();
        if (width <= 0)
            return;
        // Offset 300 at width 300 gives 1, so the tag is kPhoneTab + 1; floor keeps a stop at 299
        // on page 0.
        int tag = static_cast<int>(std::floor(scroll.contentOffset().x / width)) + kPhoneTab;
        for (const auto& child : controller->m_btnsView->subviews()) {
            if (child->tag() == tag) {
                if (auto button = std::dynamic_pointer_cast<platform::Button>(child))
                    controller->doTypeBtnClick(button);
                return;
            }
        }
    };
    m_loginView->addSubview(m_scrollView);

    auto protocol = [weak](const std::string& url, const std::string& title) {
        // The page passes the url first and the title second; the method wants them the other way
        // round.
        if (auto controller = weak.lock())
            controller->goToProtocalVcWithName(title, url);
    };
    m_phoneView = CVPhoneLoginView::make(m_services);
    m_phoneView->setFrame({0, 0, 300, 270});
    m_phoneView->loginBlock = [weak](const std::string& phone, const std::string& code) {
        if (auto controller = weak.lock())
            controller->phoneLoginWithNumber(phone, code);
    };
    m_phoneView->protocolBlock = protocol;
    m_pwdView = CVPwdLoginView::make(m_services);
    m_pwdView->setFrame({300, 0, 300, 270});
    m_pwdView->loginBlock = [weak](const std::string& name, const std::string& pwd) {
        if (auto controller = weak.lock())
            controller->pwdLoginWithName(name, pwd);
    };
    m_pwdView->protocolBlock = protocol;
    m_pwdView->loginView = m_loginView;
    m_randomView = CVRandomLoginView::make(m_services);
    m_randomView->setFrame({600, 0, 300, 270});
    m_randomView->loginBlock = [weak](const std::string& name, const std::string& pwd) {
        if (auto controller = weak.lock())
            controller->doRegisterWithName(name, pwd);
    };
    m_randomView->protocolBlock = protocol;
    m_scrollView->addSubview(m_phoneView);
    m_scrollView->addSubview(m_pwdView);
    m_scrollView->addSubview(m_randomView);
}

void CVLoginVC::takeQuickLoginOffer()
{
    ShareVale& share = m_channel.share;
    if (!share.quickLoginOffer || !m_pwdView)
        return;
    // Only an offer: the stored account changes when a login with it succeeds.
    auto [name, password] = *share.quickLoginOffer;
    // name and password are copies, so they outlive the reset; clearing the offer means it fills
    // the fields once.
    share.quickLoginOffer.reset();
    m_pwdView->nameF()->setText(name);
    m_pwdView->pwdF()->setText(password);
    for (const auto& child : m_btnsView->subviews()) {
        if (child->tag() == kPwdTab) {
            // Brings the password tab forward; doTypeBtnClick does nothing if it is already there.
            // Logging in is left to the player.
            if (auto button = std::dynamic_pointer_cast<platform::Button>(child))
                doTypeBtnClick(button);
        }
    }
}

void CVLoginVC::springPanelIn()
{
    auto panel = loginView();
    platform::Animation::Options options;
    options.springDamping = 0.6;
    options.springVelocity = 0.8;
    platform::Animation::animateWithDuration(0.5, options, [panel] { panel->layer().transform = {}; });
}

void CVLoginVC::doTypeBtnClick(const std::shared_ptr<platform::Button>& button)
{
    auto now = m_nowBtn.lock();
    // A tap on the current tab ends here, so the deselect below cannot hit the button just
    // selected.
    if (!button || button == now)
        return;
    m_indicator->setCenter({button->center().x, m_indicator->center().y});
    button->setSelected(true);
    if (now)
        now->setSelected(false);
    m_nowBtn = button;
    platform::Point offset = m_scrollView->contentOffset();
    // At width 300 the third tab gives 300 * 2 = 600, the x of the registration page. The jump is
    // not animated.
    m_scrollView->setContentOffset({m_scrollView->bounds().width() * (button->tag() - kPhoneTab), offset.y}, false);
}

void CVLoginVC::pwdLoginWithName(const std::string& name, const std::string& pwd)
{
    accountLogin(false, name, pwd);
}

void CVLoginVC::phoneLoginWithNumber(const std::string& number, const std::string& code)
{
    accountLogin(true, number, code);
}

void CVLoginVC::quickLogin()
{
    ShareVale& share = m_channel.share;
    pwdLoginWithName(share.userName().value_or(std::string()), share.passWord().value_or(std::string()));
}

// One path for both kinds of login: second is the SMS code when phone is true, otherwise the
// password. The blocks hold the controller weakly, so a reply that comes after the controller is
// gone changes nothing here.
void CVLoginVC::accountLogin(bool phone, const std::string& first, const std::string& second)
{
    auto panel = loginView();
    platform::ProgressIndicator::showOn(panel);
    std::weak_ptr<CVLoginVC> weak = self();
    auto success = [weak](const LoginResult& result) {
        auto controller = weak.lock();
        if (!controller)
            return;
        ShareVale& share = controller->m_channel.share;
        // Stored from the reply rather than from what was typed: a phone login starts with a
        // number and a code, and this is where it gets the name and password for a later automatic
        // login.
        share.setUserName(optionalText(result.userName));
        share.setPassWord(optionalText(result.urserPwd));
        share.setSid(optionalText(result.sid));
        share.setIsRz(optionalText(result.isck));
        share.setLoginStyle(1);
        // A copy, because result is a reference meant for this call, while initGameView and the
        // final report read the data later.
        controller->m_loginData = std::make_shared<LoginResult>(result);
        // The progress indicator is left on here; ShowOrHideNotice takes it off when the notice
        // request ends.
        controller->initGameView();
    };
    auto failed = [weak](const Value& message, const Value& code) {
        auto controller = weak.lock();
        if (!controller)
            return;
        platform::ProgressIndicator::hideOn(controller->m_loginView);
        KVDMessage::showMessage(optionalText(message), controller->m_loginView);
        // The code may be text, such as the fixed "501", so it goes through its description to
        // become a number.
        controller->loginFailedMessage(
            {CorvaneLoginFailure::Kind::Refused, intValueOf(code.description()), message.description()});
    };
    if (phone)
        CVLoginAPI(m_channel).doPhoneYzmLoginWithNumber(first, second, success, failed);
    else
        CVLoginAPI(m_channel).LonginWithUsername(first, second, success, failed);
}

void CVLoginVC::doRegisterWithName(const std::string& name, const std::string& pwd)
{
    auto panel = loginView();
    platform::ProgressIndicator::showOn(panel);
    std::weak_ptr<CVLoginVC> weak = self();
    CVLoginAPI(m_channel).registerNewWithUsername(
        name, pwd,
        [weak, name, pwd](const RegisterResult&) {
            auto controller = weak.lock();
            if (!controller)
                return;
            platform::ProgressIndicator::hideOn(controller->m_loginView);
            // The page's values, not the reply's.
            controller->m_name = name;
            controller->m_pwd = pwd;
            // No screenshot of the new account and its password goes to the shared album: a
            // toast, and the login a second later.
            KVDMessage::showMessage(std::string("注册成功"), controller->view());
            // Held strongly so that the controller lasts through the wait; the stored name and
            // password are read when the timer fires.
            auto strong = controller;
            platform::dispatchAfter(platform::dispatchSeconds(1),
                                    [strong] { strong->pwdLoginWithName(strong->m_name, strong->m_pwd); });
        },
        [weak](const Value& message) {
            auto controller = weak.lock();
            if (!controller)
                return;
            platform::ProgressIndicator::hideOn(controller->m_loginView);
            KVDMessage::showMessage(optionalText(message), controller->m_loginView);
            // A registration failure brings a message but no code, so the host gets the fixed -8.
            controller->loginFailedMessage({CorvaneLoginFailure::Kind::RegistrationFailed, -8, message.description()});
        });
}

// Decides what follows a login: with rz equal to 1 the real-name panel, otherwise the notice
// straight away. The choice is made a second later, from m_loginData as it is then.
void CVLoginVC::initGameView()
{
    auto strong = self();
    platform::dispatchAfter(platform::dispatchSeconds(1), [strong] {
        if (!strong->m_loginData)
            return;
        if (strong->m_loginData->rz.intValue() == 1) {
            if (!strong->m_rzView) {
                strong->m_rzView = CVLoginRzView::make(strong->m_services);
                strong->m_rzView->setFrame({0, 0, 300, 310});
                std::weak_ptr<CVLoginVC> weak = strong;
                // Runs after a successful submit and also after a plain close, so an optional
                // verification that is skipped still leads on to the notice.
                strong->m_rzView->rzBlock = [weak] {
                    if (auto controller = weak.lock()) {
                        controller->m_loginView->setHidden(true);
                        controller->ShowOrHideNotice();
                    }
                };
                strong->m_rzView->goToDetail = [weak] {
                    if (auto controller = weak.lock())
                        controller->goToDetailWebVc();
                };
                strong->m_rzView->goToReceive = [weak](const std::string& url) {
                    if (auto controller = weak.lock())
                        controller->goToReceiveWebVcWithUrl(url);
                };
            }
            auto values = std::make_shared<RealNameValues>();
            values->rzStatus = optionalText(strong->m_loginData->rzStatus).value_or(std::string());
            values->isMustRZ = strong->m_loginData->isMustRZ;
            values->lmitTime = optionalText(strong->m_loginData->lmitTime).value_or(std::string());
            strong->m_rzView->setLoginData(values);
            strong->m_loginView->addSubview(strong->m_rzView);
            return;
        }
        strong->ShowOrHideNotice();
    });
}

// Neither outcome stops the login: a notice is shown or passed over, and a failed request goes
// straight to the sub-user list.
void CVLoginVC::ShowOrHideNotice()
{
    auto strong = self();
    std::weak_ptr<CVLoginVC> weak = strong;
    CVLoginAPI(m_channel).GetNoticeWithSuccess(
        [strong](const GetNotice& notice) {
            strong->m_loginView->setHidden(true);
            platform::ProgressIndicator::hideOn(strong->m_loginView);
            strong->showNotice(notice);
        },
        [weak](const Value&, const Value&) {
            auto controller = weak.lock();
            if (!controller)
                return;
            platform::ProgressIndicator::hideOn(controller->m_loginView);
            controller->goToSuNameVC();
        });
}

void CVLoginVC::showNotice(const GetNotice& notice)
{
    ShareVale& share = m_channel.share;
    std::optional<std::string> noticeId = optionalText(notice.noticeId);
    // Status 1 qualifies even if the id was seen before; otherwise the id must differ from the
    // stored one. With "7" stored, a reply of id "7" and status 0 is skipped, while id "8" is
    // shown. Null content is skipped in either case.
    bool qualifies = intValueOf(notice.status) == 1 || share.noticeId() != noticeId;
    if (!qualifies || notice.content.type() == Value::Type::Null) {
        m_loginView->setHidden(true);
        goToSuNameVC();
        return;
    }
    // Stored before the player closes the notice, so the same id with a status other than 1 does
    // not come back.
    share.setNoticeId(noticeId);
    m_noticeVC = std::make_shared<CVNoticeVC>();
    std::weak_ptr<CVLoginVC> weak = self();
    m_noticeVC->noticeHiddenBlock = [weak](CVNoticeVC& notice) {
        auto controller = weak.lock();
        if (!controller)
            return;
        notice.view()->removeFromSuperview();
        // Dropped after this call returns: the block runs inside the notice.
        auto keep = controller->m_noticeVC;
        platform::dispatchAfter(platform::DispatchDuration::zero(), [keep] {});
        controller->m_noticeVC.reset();
        controller->goToSuNameVC();
    };
    auto noticeView = m_noticeVC->view();
    noticeView->setFrame(view()->bounds());
    view()->addSubview(noticeView);
    m_noticeVC->textView()->setText(optionalText(notice.content).value_or(std::string()));
}

// The last step before the result. The list is loaded afresh on every call, and the panel is shown
// again because the steps before may have hidden it.
void CVLoginVC::goToSuNameVC()
{
    if (!m_subNameView) {
        m_subNameView = CVSubView::make(m_services);
        m_subNameView->myVC = self();
        std::weak_ptr<CVLoginVC> weak = self();
        m_subNameView->loginBlock = [weak](const CVSubViewModel& model) {
            if (auto controller = weak.lock())
                controller->callBackLoginWithModel(model);
        };
    }
    m_subNameView->loadData();
    m_loginView->addSubview(m_subNameView);
    m_loginView->setHidden(false);
}

void CVLoginVC::callBackLoginWithModel(const CVSubViewModel& model)
{
    // One result per window: a second pick while the panel slides away is ignored.
    if (m_finished)
        return;
    m_finished = true;
    ShareVale& share = m_channel.share;
    share.setSubUserName(model.username);
    share.xiaohao_id = Value(static_cast<std::int64_t>(model.xiaohao_id));
    auto panel = m_loginView;
    platform::Animation::Options options;
    options.springDamping = 0.75;
    auto strong = self();
    // The 600 point slide takes 0.3 seconds, and the report waits for its end. model is copied
    // into the block because the caller's reference may be gone by then.
    platform::Animation::animateWithDuration(
        0.3, options, [panel] { panel->layer().transform = platform::AffineTransform::translation(0, kPanelDrop); },
        [strong, model](bool) {
            strong->loginSuccessLogintime(model.login_time, model.username, model.sign, strong->m_loginData);
        });
}

// Works in a fixed order: ShareVale first, then the host's SuccessBlock, then the ball, and last
// the window. Without login data the host gets an empty rzStatus and ShareVale gets no value.
void CVLoginVC::loginSuccessLogintime(const std::string& loginTime, const std::string& userName,
                                      const std::string& sign, const std::shared_ptr<LoginResult>& loginData)
{
    std::string rzStatus = loginData ? optionalText(loginData->rzStatus).value_or(std::string()) : std::string();
    ShareVale& share = m_channel.share;
    share.setIsRz(loginData ? optionalText(loginData->rzStatus) : std::nullopt);
    if (SuccessBlock)
        SuccessBlock(loginTime, userName, sign, rzStatus);
    // The first argument is the reverse of isHideSuspend; FailedBlock is handed on together with
    // the login data.
    if (const auto& takeLogin = m_channel.ballTakesLogin)
        takeLogin(!share.isHideSuspend, FailedBlock, loginData);
    goBackToPreviousWindow();
}

void CVLoginVC::loginFailedMessage(const CorvaneLoginFailure& failure)
{
    if (FailedBlock)
        FailedBlock(failure);
}

void CVLoginVC::goBackToPreviousWindow()
{
    auto window = m_keyWindow;
    if (!window)
        return;
    auto strong = self();
    platform::Animation::animateWithDuration(
        0.3, [window] { window->setBackgroundColor(platform::Color::clearColor()); },
        [strong](bool) {
            // A second call during the fade starts a second animation; whichever ends later finds
            // the window already released.
            if (!strong->m_keyWindow)
                return;
            strong->m_keyWindow->setHidden(true);
            // Releases the window, its stack and, once this block is done, this controller.
            strong->m_keyWindow.reset();
        });
}

void CVLoginVC::goToProtocalVcWithName(const std::string& name, const std::string& url)
{
    auto& maker = statics().webPageMaker;
    auto navigation = navigationController();
    if (!maker || !navigation) {
        uiLog("no web page for " + name);
        return;
    }
    if (auto page = maker(name, url))
        navigation->pushViewController(page, true);
}

// One web panel serves both pages, changed by its name, url and showMore. It is placed on the
// real-name panel, so without that panel nothing is shown.
void CVLoginVC::showWebPanel(const std::string& name, const std::string& url, bool showMore)
{
    if (!m_webView)
        m_webView = CVLoginWebView::make();
    m_webView->setName(name);
    m_webView->setUrl(url);
    m_webView->setIsShowMore(showMore);
    if (m_rzView)
        m_rzView->addSubview(m_webView);
}

void CVLoginVC::goToDetailWebVc()
{
    showWebPanel("防沉迷系统详情", m_channel.settings.apiBaseUrl + "Agreement/Information2", false);
}

void CVLoginVC::goToReceiveWebVcWithUrl(const std::string& url)
{
    showWebPanel("实名奖励领取", url, true);
}

} // namespace ostrel::channel
