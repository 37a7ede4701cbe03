#include "sdk/channel/core/ball/KVDHelperBtn.h"

#include "platform/app/Application.h"
#include "platform/device/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Touch.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ball/CVGameOverView.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ShareVale.h"
#include "sdk/channel/core/ui/CVLogoutHolder.h"
#include "sdk/channel/core/ui/KVDWindowManager.h"
#include "sdk/channel/core/ui/SceneFactory.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/UiLog.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace ostrel::channel {

namespace {

std::shared_ptr<KVDHelperBtn>& sharedSlot()
{
    static std::shared_ptr<KVDHelperBtn> ball;
    return ball;
}

const char* kRightImage = "cv_suIcon_right.png";
const char* kLeftImage = "cv_suIcon_left.png";
const char* kCenterImage = "cv_suIcon_center.png";

double distance(platform::Point a, platform::Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

int majorSystemVersion()
{
    return std::atoi(platform::Device::systemVersion().c_str());
}

} // namespace

KVDHelperBtn::Direction KVDHelperBtn::checkingDirection(platform::Point centre, platform::Size window)
{
    // Single precision, as the ball measures.
    float x = static_cast<float>(centre.x);
    float y = static_cast<float>(centre.y);
    float r = static_cast<float>(window.width) - x;
    float b = static_cast<float>(window.height) - y;
    if (r <= 60)
        return b < r ? Bottom : y < r ? Top : Right;
    if (x <= 60)
        return y < x ? Top : x > b ? Bottom : Left;
    return b < 60 ? Bottom : y < 60 ? Top : None;
}

KVDHelperBtn::SnapTarget KVDHelperBtn::snapTarget(Direction direction, platform::Point centre, platform::Size window,
                                                  bool portrait, bool insetLeftCase)
{
    SnapTarget target;
    target.centre = centre;
    target.btnAnimations = direction;
    switch (direction) {
    case None:
        target.status = 1;
        break;
    case Left:
        if (insetLeftCase && !portrait) {
            target.centre.x = 60;
            target.status = 1;
        } else {
            target.centre.x = 0;
            target.image = kLeftImage;
            target.imageInsets = platform::EdgeInsets {0, 30, 0, 0};
            target.alpha = 0.5;
        }
        break;
    case Top:
        if (portrait) {
            target.centre.y = 60;
            target.btnAnimations = None;
            target.status = 1;
        } else {
            target.centre.y = 0;
        }
        break;
    case Right:
        target.centre.x = window.width;
        target.alpha = 0.5;
        target.image = kRightImage;
        target.imageInsets = platform::EdgeInsets {0, 0, 0, 30};
        break;
    case Bottom:
        target.centre.y = window.height;
        break;
    }
    return target;
}

KVDHelperBtn::KVDHelperBtn()
{
    setHidden(true);
    // An image without a title: this is the name a person's script finds it by.
    setAccessibilityIdentifier(kAccessibilityIdentifier);
}

std::shared_ptr<KVDHelperBtn> KVDHelperBtn::shared()
{
    auto& ball = sharedSlot();
    if (ball)
        return ball;
    ball = std::make_shared<KVDHelperBtn>();
    auto window = KVDWindowManager::topWindow();
    platform::Size size = window ? window->bounds().size : platform::Screen::main().bounds().size;
    ball->setFrame({size.width - 30, 30, kWidth, kHeight});
    ball->setAlpha(0.5);
    ball->setLook(kRightImage, {0, 0, 0, 30});
    if (window)
        window->addSubview(ball);
    ball->m_status = 0;
    std::weak_ptr<KVDHelperBtn> weak = ball;
    ball->addTouchUpInside([weak] {
        if (auto self = weak.lock())
            self->endDo();
    });
    ball->recordScreenStatus();
    return ball;
}

void KVDHelperBtn::show(ChannelServices& services)
{
    auto ball = shared();
    ball->setServices(services);
    // A ball made before any window was up joins the top window once there is one.
    if (!ball->window()) {
        if (auto window = KVDWindowManager::topWindow())
            window->addSubview(ball);
    }
    ball->setHidden(false);
}

void KVDHelperBtn::hide()
{
    shared()->setHidden(true);
}

void KVDHelperBtn::resetForTesting()
{
    auto& ball = sharedSlot();
    if (!ball)
        return;
    ball->stopTimer();
    ball->removeFromSuperview();
    ball.reset();
}

platform::Size KVDHelperBtn::windowSize() const
{
    // Read at each use: the window may have turned since the ball was made.
    if (auto own = window())
        return own->bounds().size;
    if (auto top = KVDWindowManager::topWindow())
        return top->bounds().size;
    return platform::Screen::main().bounds().size;
}

void KVDHelperBtn::setLook(const std::string& image, const platform::EdgeInsets& insets)
{
    setImage(sdkImageNamed(image));
    setImageEdgeInsets(insets);
}

void KVDHelperBtn::recordScreenStatus()
{
    platform::Size size = windowSize();
    m_screenFlag = size.height > size.width ? 1 : 0;
    setStatus(m_status);
}

void KVDHelperBtn::setStatus(int status)
{
    m_status = status;
    if (m_status != 1)
        return;
    platform::Size size = windowSize();
    platform::Point c = center();
    if (c.x == 0)
        starMoveToCenter({60, c.y});
    else if (c.x == size.width)
        starMoveToCenter({size.width - 60, c.y});
    else if (c.y == size.height)
        starMoveToCenter({c.x, size.height - 60});
    else if (c.y == 0)
        starMoveToCenter({c.x, 60});
}

void KVDHelperBtn::starMoveToCenter(platform::Point point)
{
    platform::Animation::animateWithDuration(moveDuration(distance(center(), point)),
                                             [this, point] { setCenter(point); });
}

void KVDHelperBtn::touchesMoved(const platform::Touch& touch)
{
    auto window = this->window();
    platform::Point location = touch.locationInView(window.get());
    if (m_touchCount == 0) {
        m_touchCount = 1;
        return;
    }
    if (m_touchCount == 1) {
        if (distance(location, center()) < kTapRadius)
            return;
        m_touchCount = 2;
    }
    if (touch.view().get() != this)
        return;
    if (alpha() == 0.5) {
        setAlpha(0.51);
        setLook(kCenterImage, {});
    }
    m_isMoving = true;
    m_btnAnimations = None;
    starMoveToCenter(location);
}

void KVDHelperBtn::endDo()
{
    m_touchCount = 0;
    recordScreenStatus();
    if (!m_isMoving) {
        doShowHelperVC();
        return;
    }
    m_isMoving = false;
    Direction direction = checkingDirection(center(), windowSize());
    m_btnAnimations = direction;
    startAnimation(direction);
}

void KVDHelperBtn::startAnimation(Direction direction)
{
    bool insetLeftCase = false;
    if (majorSystemVersion() >= 11) {
        auto key = platform::Application::shared().keyWindow();
        insetLeftCase = key && key->safeAreaInsets().bottom > 0;
    }
    SnapTarget target = snapTarget(direction, center(), windowSize(), m_screenFlag == 1, insetLeftCase);
    if (direction == None) {
        setStatus(1);
        return;
    }
    m_status = 0;
    platform::Animation::animateWithDuration(kSnapDuration, [this, &target] {
        setCenter(target.centre);
        if (target.image)
            setLook(*target.image, target.imageInsets.value_or(platform::EdgeInsets {}));
        if (target.alpha)
            setAlpha(*target.alpha);
    });
    m_btnAnimations = target.btnAnimations;
    if (target.status == 1)
        setStatus(1);
}

void KVDHelperBtn::doShowHelperVC()
{
    setHidden(true);
    auto services = m_services.lock();
    auto controller = services ? services->scenes.instantiate("CVSuTabBarVC", "CVSuTabBarVC") : nullptr;
    auto window = KVDWindowManager::topWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!controller || !root) {
        // Nothing to open: the ball must not vanish for good.
        uiLog("user centre unavailable");
        setHidden(false);
        return;
    }
    controller->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FullScreen);
    if (auto holder = std::dynamic_pointer_cast<CVLogoutHolder>(controller)) {
        std::weak_ptr<KVDHelperBtn> weak = std::static_pointer_cast<KVDHelperBtn>(shared_from_this());
        holder->logoutBlock = [weak, running = m_services] {
            auto self = weak.lock();
            if (!self)
                return;
            // Logged out as by CorvaneSDK::LoginOut: the next login window must not sign the
            // same account back in by itself with the stored password.
            if (auto services = running.lock())
                services->share.setLoginStyle(2);
            if (self->FailedBlock)
                self->FailedBlock({CorvaneLoginFailure::Kind::LoggedOut, -9, "注销"});
            self->stopTimer();
        };
    }
    if (!root->presentViewController(controller, true))
        setHidden(false);
}

void KVDHelperBtn::stopTimer()
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
}

void KVDHelperBtn::startTimer()
{
    uiLog("开启定时器");
    requestTimer();
}

void KVDHelperBtn::requestTimer()
{
    // A timer left running by an earlier login would report every tick twice.
    if (m_timer)
        m_timer->cancel();
    auto ticks = std::make_shared<long>(0);
    auto self = std::weak_ptr<KVDHelperBtn>(std::static_pointer_cast<KVDHelperBtn>(shared_from_this()));
    auto timerRef = std::make_shared<std::weak_ptr<platform::DispatchTimer>>();
    auto step = [self, ticks, timerRef] {
        auto timer = timerRef->lock();
        if (!timer || timer->isCancelled())
            return;
        if (*ticks > 0) {
            auto ball = self.lock();
            auto services = ball ? ball->m_services.lock() : nullptr;
            if (services && services->reportOnlineTime) {
                const auto& report = services->reportOnlineTime;
                report([timerRef](const Value&) {
                    if (auto stopped = timerRef->lock())
                        stopped->cancel();
                    auto window = KVDWindowManager::topWindow();
                    if (!window)
                        return;
                    // One notice, however many answers say stop.
                    for (const auto& view : window->subviews()) {
                        if (std::dynamic_pointer_cast<CVGameOverView>(view))
                            return;
                    }
                    window->addSubview(CVGameOverView::make(platform::Screen::main().bounds()));
                });
            }
        }
        ++*ticks;
    };
    auto timer = std::make_shared<platform::DispatchTimer>(platform::DispatchTimer::Queue::Global,
                                                           platform::DispatchDuration::zero(),
                                                           platform::dispatchSeconds(kReportInterval),
                                                           [step] { platform::dispatchMain(step); });
    *timerRef = timer;
    m_timer = timer;
    timer->resume();
}

} // namespace ostrel::channel
