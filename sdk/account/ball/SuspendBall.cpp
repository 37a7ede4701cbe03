/*
 * Runs a draggable ball that docks at a side edge, slides partly off the screen when idle and
 * toggles a menu of web pages. Its state lies in its x position and in m_showFunction, which is
 * true while the menu counts as open. A tap first brings a hidden ball back, otherwise it opens or
 * closes the menu. A drag closes the menu and ends in judgeLeftOrRight, which records where the
 * ball came to rest; timerEnd starts the idle timer, and timerAction reads that record to choose
 * the edge. A tapped entry's tag leads to its address and page.
 */
#include "sdk/account/ball/SuspendBall.h"

#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/loop/RunLoopTimer.h"
#include "platform/ui/Animation.h"
#include "platform/ui/DeviceOrientation.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountState.h"
#include "sdk/account/values/Tools.h"

#include <chrono>

namespace ostrel {

namespace {

constexpr double kHalf = SuspendBall::kBallSize / 2;
// How far a resting ball hides beyond the edge.
constexpr double kHidden = 25;
// The top edge a released ball keeps clear of: a bar's 64 points.
constexpr double kTopInset = 64;
constexpr auto kIdleTime = std::chrono::seconds(4);

// One menu row. Its index plus kFirstMenuTag is the tag a listener hears and pageAddressForTag
// maps back, so reordering the rows changes what each tag means.
struct MenuEntry {
    const char* icon;
    const char* title;
    const char* path;
};
// The forum row has no path: its page is the forum host's root.
constexpr MenuEntry kMenuEntries[] = {
    {"sdk_floatpoint_icon_user", "用户", "/view/html/userCenter.html?"},
    {"sdk_floatpoint_icon_gift", "礼包", "/view/html/giftCenter.html?"},
    {"sdk_floatpoint_icon_service", "客服", "/view/html/serviceCenter.html?"},
    {"sdk_floatpoint_icon_forum", "论坛", nullptr},
};

// A missing setting reads as empty text, so an address built from it carries an empty query value.
std::string userSetting(const std::string& key)
{
    return platform::UserDefaults("").stringForKey(key).value_or("");
}

// A forum host is a host name, optionally with a port; anything that would change the address's
// shape is refused.
bool isPlainHost(const std::string& host)
{
    if (host.empty())
        return false;
    // Slash, question mark, hash and at sign are all refused, since each would end the host or
    // change its meaning: "a.b:8080" passes, "a.b/c" does not. Letters outside ASCII are refused
    // too.
    for (char c : host) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
            || c == '-' || c == ':';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

SuspendBall::SuspendBall(Passkey)
    : platform::Button(platform::Rect {})
{
}

std::shared_ptr<SuspendBall> SuspendBall::make(AccountState& state, const platform::Rect& frame)
{
    auto ball = std::make_shared<SuspendBall>(Passkey {});
    // The state must already be owned by a shared_ptr; otherwise this stays empty and
    // menuBtnClicked can make no page.
    ball->m_state = state.weak_from_this();
    // Setup runs after make_shared because it calls shared_from_this, which needs an existing
    // owner.
    ball->initWithFrame(frame);
    return ball;
}

SuspendBall::~SuspendBall()
{
    stopTimer();
    // The ball lives for the process; a test that lets one go must not leave it observed.
    if (m_orientationObservation)
        platform::NotificationCenter::defaultCenter().removeObserver(m_orientationObservation);
}

std::shared_ptr<SuspendBall> SuspendBall::createBall(AccountState& state)
{
    return suspendBallWithFrame(state, {0, 150, kBallSize, kBallSize}, nullptr);
}

std::shared_ptr<SuspendBall> SuspendBall::suspendBallWithFrame(AccountState& state, const platform::Rect& frame,
                                                               const std::shared_ptr<SuspendBallDelegte>& delegate)
{
    // Only this maker fills the holder, so what it holds is a ball.
    return std::static_pointer_cast<SuspendBall>(state.suspendBallHolder().ballOrMake([&] {
        auto ball = make(state, {});
        ball->setFrame(frame);
        // Marks the menu as open so that the first didMoveToSuperview takes the closing branch of
        // suspendBallShow. With false, adding the ball to a view would open the menu.
        ball->m_showFunction = true;
        ball->m_delegate = delegate;
        bool forum = platform::UserDefaults("").stringForKey("bbsSwitch") == "1";
        // Switching the forum off just cuts the table short, so the forum row has to stay last for
        // the other tags to hold. A missing switch compares unequal to "1" and gives three rows.
        std::size_t count = forum ? 4 : 3;
        std::vector<std::shared_ptr<platform::Image>> icons;
        std::vector<std::string> titles;
        for (std::size_t i = 0; i < count; ++i) {
            icons.push_back(getImage(kMenuEntries[i].icon));
            titles.emplace_back(kMenuEntries[i].title);
        }
        // make has already built a menu without entries, and this call discards it. The titles
        // must be in place before the menu is built again, because setTitleArr does not discard a
        // built one.
        ball->setImageNameGroup(std::move(icons));
        ball->setTitleArr(std::move(titles));
        return std::shared_ptr<platform::View>(ball);
    }));
}

std::shared_ptr<platform::Image> SuspendBall::getImage(const std::string& name)
{
    return Tools::imagesNamedFromCustomBundle(name, "VIZERIVUR");
}

void SuspendBall::removeSuspendBall(AccountState& state)
{
    // The ball is only detached; nothing here empties the holder.
    if (auto ball = state.suspendBallHolder().ball())
        ball->removeFromSuperview();
}

void SuspendBall::initWithFrame(const platform::Rect& frame)
{
    setFrame(frame);
    initialization();
    layer().cornerRadius = 30;
    setImage(getImage("sdk_floatpoint_logo"));
    // The ball owns its recognizer and its touch handler, so strong captures there would keep it
    // alive for good. The observer, too, must not extend its life.
    std::weak_ptr<SuspendBall> weak = std::static_pointer_cast<SuspendBall>(shared_from_this());
    m_orientationObservation = platform::NotificationCenter::defaultCenter().addObserver(
        platform::DeviceOrientationState::DidChangeNotification, nullptr,
        [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->handleDeviceOrientationDidChange(notification);
        });
    addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->suspendBallShow();
    });
    m_pan = std::make_shared<platform::PanGestureRecognizer>([weak](platform::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->moveSuspend(static_cast<platform::PanGestureRecognizer&>(recognizer));
    });
    addGestureRecognizer(m_pan);
    // initialization has set the open flag, so this call normally closes: the flag turns false and
    // the idle timer starts.
    suspendBallShow();
    timerEnd();
}

void SuspendBall::initialization()
{
    m_showFunction = true;
    m_stickToScreen = true;
}

double SuspendBall::screenWidth() const
{
    return platform::Screen::main().bounds().width();
}

double SuspendBall::screenHeight() const
{
    return platform::Screen::main().bounds().height();
}

void SuspendBall::setQev_x(double x)
{
    platform::Rect f = frame();
    setFrame({x, f.y(), f.width(), f.height()});
}

void SuspendBall::setQev_y(double y)
{
    platform::Rect f = frame();
    setFrame({f.x(), y, f.width(), f.height()});
}

void SuspendBall::setQev_width(double width)
{
    platform::Rect f = frame();
    setFrame({f.x(), f.y(), width, f.height()});
}

void SuspendBall::setQev_height(double height)
{
    platform::Rect f = frame();
    setFrame({f.x(), f.y(), f.width(), height});
}

void SuspendBall::setQev_centerX(double x)
{
    setCenter({x, center().y});
}

void SuspendBall::setQev_centerY(double y)
{
    setCenter({center().x, y});
}

void SuspendBall::animateX(double x, double duration)
{
    // The block holds x by reference, so it has to run before animateWithDuration returns.
    // judgeLeftOrRight relies on that as well, reading the final frame straight after.
    platform::Animation::animateWithDuration(duration, [&] { setQev_x(x); });
}

void SuspendBall::animateY(double y, double duration)
{
    platform::Animation::animateWithDuration(duration, [&] { setQev_y(y); });
}

void SuspendBall::didMoveToSuperview()
{
    suspendBallShow();
}

// A hidden ball is recognised by the exact x values timerAction gives it. In that case the tap
// only slides the ball back to its dock and leaves the menu flag alone, so opening the menu takes
// a second tap.
void SuspendBall::suspendBallShow()
{
    double width = screenWidth();
    if (qev_x() == -kHidden) {
        animateX(0, 0.5);
        timerEnd();
        return;
    }
    if (qev_x() == width - kHidden) {
        animateX(width - kBallSize, 0.5);
        timerEnd();
        return;
    }
    if (!m_showFunction) {
        // The ball must not slide away while its menu is open; timerEnd refuses to start for the
        // same reason.
        stopTimer();
        m_showFunction = true;
        functionMenuShow();
        if (m_show)
            m_show(m_showFunction);
        return;
    }
    m_showFunction = false;
    // functionMenu builds the menu if there is none yet, so this works even before it was ever
    // shown.
    functionMenu()->removeFromSuperview();
    if (m_close)
        m_close(m_showFunction);
    timerEnd();
}

void SuspendBall::moveSuspend(platform::PanGestureRecognizer& recognizer)
{
    stopTimer();
    // Forces the open flag so that the call below closes the menu instead of toggling it open
    // during a drag.
    m_showFunction = true;
    suspendBallShow();

    auto container = superview();
    platform::Point finger = recognizer.locationInView(container.get());
    setCenter(finger);
    if (recognizer.state() != platform::GestureRecognizer::State::Ended)
        return;
    double width = screenWidth();
    double height = screenHeight();
    // Pulls a ball released over an edge back inside. On a screen of 375 by 812, a finger at x 20
    // gives x 0, x 360 gives 315, y 800 gives 752 and y 70 gives 64.
    if (finger.x < kHalf)
        animateX(0, 0.5);
    if (finger.x > width - kHalf)
        animateX(width - kBallSize, 0.5);
    if (finger.y > height - kHalf)
        animateY(height - kBallSize, 0.5);
    if (finger.y < kTopInset + kHalf)
        animateY(kTopInset, 0.5);
    judgeLeftOrRight(recognizer);
}

void SuspendBall::judgeLeftOrRight(platform::PanGestureRecognizer& recognizer)
{
    if (!m_stickToScreen)
        return;
    auto container = superview();
    double fingerX = recognizer.locationInView(container.get()).x;
    double width = screenWidth();
    if (fingerX < width / 2)
        animateX(0, 0.5);
    else if (fingerX > width / 2)
        animateX(width - kBallSize, 0.3);
    // Records the resting place for timerAction and the orientation handler. It is the docked
    // position and not the hidden one, so hiding and returning do not change the chosen edge. With
    // sticking switched off it is not updated.
    m_endX = qev_x();
    m_endY = qev_y();
    // Exact comparison holds because animateX has just set these very values. A finger exactly on
    // the middle line moves the ball to neither edge.
    if (m_endX == 0 || m_endX == width - kBallSize)
        timerEnd();
}

void SuspendBall::timerEnd()
{
    if (m_showFunction)
        return;
    // A pending timer would half-hide the ball before its 4 seconds of rest are up.
    stopTimer();
    std::weak_ptr<SuspendBall> weak = std::static_pointer_cast<SuspendBall>(shared_from_this());
    m_timer = platform::RunLoopTimer::schedule(kIdleTime, false, [weak](platform::RunLoopTimer&) {
        if (auto self = weak.lock())
            self->timerAction();
    });
}

void SuspendBall::timerAction()
{
    if (m_showFunction)
        return;
    // On a screen 375 wide, a ball docked left goes from 0 to -25 and one docked right from 315 to
    // 350. suspendBallShow looks for exactly these hidden values, so both places must change
    // together.
    if (m_endX == 0)
        animateX(-kHidden, 0.5);
    else if (m_endX > 0)
        animateX(screenWidth() - kHidden, 0.5);
    stopTimer();
}

void SuspendBall::stopTimer()
{
    // A timer that is no longer valid stays in m_timer until timerEnd replaces it.
    if (m_timer && m_timer->isValid()) {
        m_timer->invalidate();
        m_timer.reset();
    }
}

void SuspendBall::handleDeviceOrientationDidChange(const platform::Notification&)
{
    stopTimer();
    double width = screenWidth();
    double height = screenHeight();
    // The tests use the position of the last release, which is not updated here. In portrait at
    // 375 by 812, a last x of 752 moves the ball to x 325, y 306; if the last y was over 406, the
    // following test sets y to 406 instead.
    switch (platform::DeviceOrientationState::current()) {
    case platform::DeviceOrientation::Portrait:
        if (m_endX > width / 2 - 100) {
            setQev_x(width - 50);
            setQev_y(height / 2 - 100);
        }
        if (m_endY > height / 2)
            setQev_y(height / 2);
        break;
    case platform::DeviceOrientation::LandscapeLeft:
    case platform::DeviceOrientation::LandscapeRight:
        if (m_endY > height)
            setQev_y(height / 2);
        if (m_endX > width / 2 - 100)
            setQev_x(width - 50);
        break;
    default:
        break;
    }
    timerEnd();
}

void SuspendBall::setImageNameGroup(std::vector<std::shared_ptr<platform::Image>> images)
{
    m_imageNameGroup = std::move(images);
    m_functionMenu.reset();
}

void SuspendBall::setSuperBallBackColor(const platform::Color& color)
{
    m_superBallBackColor = color;
    setBackgroundColor(color);
}

// Builds the menu once and caches it, so icons and titles are read at that moment. Entry i sits at
// x 50 * i with tag 60 + i: the third is at 100 with tag 62. An icon without a matching title gets
// an empty label.
const std::shared_ptr<platform::View>& SuspendBall::functionMenu()
{
    if (m_functionMenu)
        return m_functionMenu;
    m_functionMenu = std::make_shared<platform::View>();
    std::weak_ptr<SuspendBall> weak = std::static_pointer_cast<SuspendBall>(shared_from_this());
    for (std::size_t i = 0; i < m_imageNameGroup.size(); ++i) {
        double index = static_cast<double>(i);
        auto entry = std::make_shared<platform::View>(platform::Rect {50 * index, 0, 45, 60});
        entry->setTag(kFirstMenuTag + static_cast<int>(i));

        auto icon = std::make_shared<platform::ImageView>(m_imageNameGroup[i]);
        icon->setFrame({5, 0, 40, 40});
        entry->addSubview(icon);

        auto title = std::make_shared<platform::Label>(platform::Rect {5, 42, 40, 18});
        title->setText(i < m_titleArr.size() ? m_titleArr[i] : std::string());
        title->setAlpha(0.5);
        title->setBackgroundColor({1.0f / 3, 1.0f / 3, 1.0f / 3, 0.6f});
        title->setTextColor(platform::Color::whiteColor());
        title->setFontSize(13);
        title->setTextAlignment(1);
        title->layer().cornerRadius = 8;
        title->layer().masksToBounds = true;
        entry->addSubview(title);

        // The ball owns the menu and, through it, these recognizers, so they hold the ball weakly.
        entry->addGestureRecognizer(
            std::make_shared<platform::TapGestureRecognizer>([weak](platform::GestureRecognizer& recognizer) {
                if (auto self = weak.lock())
                    self->menuBtnClicked(recognizer);
            }));
        m_functionMenu->addSubview(entry);
    }
    return m_functionMenu;
}

void SuspendBall::functionMenuShow()
{
    // The menu is added beside the ball in the same container, not inside the ball, so its frame
    // uses the container's coordinates. For a ball at (0, 150) on a screen 375 wide, three entries
    // give the frame (65, 150, 123, 60).
    const std::shared_ptr<platform::View>& menu = functionMenu();
    auto container = superview();
    if (container)
        container->addSubview(menu);
    // The menu's four constraints, solved directly: 60 high, 41 points per entry wide, centred
    // on the ball's height, beside the ball on the side away from the nearer edge.
    double height = 60;
    double width = 41 * static_cast<double>(m_imageNameGroup.size());
    double top = qev_centerY() - height / 2;
    double left = qev_centerX() < screenWidth() / 2 ? frame().maxX() + 5 : qev_x() - 20 - width;
    menu->setFrame({left, top, width, height});
}

std::string SuspendBall::pageAddressForTag(const AccountState& state, int tag)
{
    // Tag 60 is row 0. Tags outside the table, including the 0 used for a missing view, give an
    // empty address.
    int index = tag - kFirstMenuTag;
    if (index < 0 || index >= static_cast<int>(std::size(kMenuEntries)))
        return {};
    const MenuEntry& entry = kMenuEntries[index];
    std::string base;
    if (entry.path) {
        const std::optional<std::string>& web = state.webBaseUrl();
        if (!web)
            return {};
        base = *web;
        // The paths begin with a slash, so one trailing slash of the base is dropped to avoid a
        // double one.
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        base += entry.path;
    } else {
        const std::string& host = state.settings().forumHost;
        if (!isPlainHost(host))
            return {};
        base = "https://" + host + "/?";
    }
    std::string appInfo = userSetting("VTGAMEappId") + state.settings().productCodeSuffix;
    // Both kinds of base end in a question mark, so the query follows directly. Encoding keeps an
    // "&" or "=" inside a value from being read as a separator.
    return base + "appType=ios&token=" + platform::percentEncodeUnreserved(userSetting("token"))
        + "&appInfo=" + platform::percentEncodeUnreserved(appInfo);
}

std::shared_ptr<platform::View> SuspendBall::menuBtnClicked(platform::GestureRecognizer& recognizer)
{
    auto entry = recognizer.view();
    int tag = entry ? entry->tag() : 0;
    // The listener hears of the tap before the page is attempted, so it is told even when no page
    // can be made.
    if (auto listener = m_delegate.lock(); listener && entry)
        listener->suspendBallDidSelectTag(*entry, tag);

    auto state = m_state.lock();
    if (!state) {
        logError("SuspendBall: no account web page can be made: the account SDK that made the ball is gone");
        return nullptr;
    }
    std::string address = pageAddressForTag(*state, tag);
    // Only a tag from the table is logged here, since for it an empty address means a missing
    // setting. In either case makePage is still called, with the empty address.
    if (address.empty() && tag >= kFirstMenuTag && tag < kFirstMenuTag + static_cast<int>(std::size(kMenuEntries)))
        logError("SuspendBall: no address for the menu entry " + std::to_string(tag)
                 + ": the web base or forum host is not set");
    auto page = state->makePage(address, m_VTDelegate.lock());
    if (!page)
        logError("SuspendBall: no account web page can be made before the account SDK is");
    return page;
}

void SuspendBall::click(platform::GestureRecognizer& recognizer)
{
    if (auto view = recognizer.view())
        view->removeFromSuperview();
}

} // namespace ostrel
