/*
 * Builds a segment bar over a paging scroll view and keeps the two in step. A tap goes through
 * doBtnClick, which marks the segment and starts an animated scroll; the page is loaded when that
 * animation ends. A swipe loads the page first and then passes the matching button to doBtnClick.
 * Child i, segment i and the page at i times the scroll width belong together, so the order of the
 * children matters.
 */
#include "sdk/channel/ucenter/PagedContainer.h"

#include "platform/app/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/core/ui/ViewFrame.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

#include <cmath>

namespace ostrel::channel {

using platform::Button;
using platform::Color;

namespace {

bool hasBottomInset()
{
    auto window = platform::Application::shared().keyWindow();
    return window && window->safeAreaInsets().bottom > 0;
}

} // namespace

PagedContainer::PagedContainer(std::shared_ptr<const PageServices> services, std::string title,
                               std::vector<std::string> segmentTitles)
    : m_services(std::move(services))
    , m_title(std::move(title))
    , m_segmentTitles(std::move(segmentTitles))
{
    // Both callbacks capture the services and not the controller, so they form no ownership cycle
    // and still work after it is gone. With no services the ball counts as not hidden, and showing
    // it does nothing.
    isHideSuspend = [services = m_services] {
        return services && services->isHideSuspend && services->isHideSuspend();
    };
    showHelperBall = [services = m_services] {
        if (services && services->showHelperBall)
            services->showHelperBall();
    };
}

double PagedContainer::topInset()
{
    return hasBottomInset() ? 109 : 85;
}

double PagedContainer::bottomInset()
{
    return hasBottomInset() ? 83 : 49;
}

void PagedContainer::viewDidLoad()
{
    ViewController::viewDidLoad();
    _initUI();
}

void PagedContainer::_initUI()
{
    navigationItem().title = m_title;
    navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(backBtn());
    view()->setBackgroundColor(colorWithHexString("#F9F9F9"));
    view()->addSubview(topView());
    // The children must be there before scrollView() is first called, because it ends by loading
    // the page at offset 0; without them that page would stay blank until a later scroll ended.
    addVcs();
    view()->addSubview(scrollView());
}

std::shared_ptr<Button> PagedContainer::backBtn()
{
    if (!m_backBtn) {
        // The controller owns the button and the button its tap handler, so a strong capture would
        // keep both alive. The weak pointer is usable only once a shared_ptr owns the controller,
        // so not from a constructor.
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_backBtn = makeBarButton("CV_nav_back.png", [weak] {
            if (auto self = std::static_pointer_cast<PagedContainer>(weak.lock()))
                self->goBack();
        });
    }
    return m_backBtn;
}

std::shared_ptr<platform::View> PagedContainer::topView()
{
    if (m_topView)
        return m_topView;
    const double viewWidth = view()->bounds().width();
    const double barWidth = segmentBarWidth(viewWidth);
    m_topView = std::make_shared<platform::View>(platform::Rect {0, topInset(), barWidth, kSegmentHeight});
    setCenterX(*m_topView, viewWidth / 2);
    m_topView->setBackgroundColor(Color::whiteColor());
    setLayerBorderWidth(*m_topView, 1, colorWithHexString("#6137E7"));
    setLayerCornerRadius(*m_topView, 18);

    // At least 1, so that an empty title list does not divide by zero. A bar 240 wide with three
    // titles gives buttons 80 wide at x 0, 80 and 160.
    const double w = barWidth / static_cast<double>(std::max<std::size_t>(1, m_segmentTitles.size()));
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < m_segmentTitles.size(); ++i) {
        auto button = std::make_shared<Button>(platform::Rect {static_cast<double>(i) * w, 0, w, kSegmentHeight});
        button->setTag(kFirstSegmentTag + static_cast<int>(i));
        button->setTitle(m_segmentTitles[i]);
        button->setTitleFont(platform::Font::systemFontOfSize(14));
        button->setTitleColor(colorWithHexString("#333333"), Button::State::Normal);
        button->setTitleColor(Color::whiteColor(), Button::State::Selected);
        button->setBackgroundImage(imageWithColor(Color::whiteColor()), Button::State::Normal);
        button->setBackgroundImage(imageWithColor(colorWithHexString("#6137E7")), Button::State::Selected);
        std::weak_ptr<Button> weakButton = button;
        button->addTouchUpInside([weak, weakButton] {
            auto self = std::static_pointer_cast<PagedContainer>(weak.lock());
            if (auto tapped = weakButton.lock(); self && tapped)
                self->doBtnClick(tapped);
        });
        // Marked directly and not through doBtnClick, which would call scrollView() and build it
        // before addVcs has run.
        if (i == 0) {
            button->setSelected(true);
            m_nowBtn = button;
        }
        m_topView->addSubview(button);
        m_segments.push_back(button);
    }
    return m_topView;
}

std::shared_ptr<Button> PagedContainer::segmentButton(std::size_t index) const
{
    return index < m_segments.size() ? m_segments[index] : nullptr;
}

std::shared_ptr<platform::ScrollView> PagedContainer::scrollView()
{
    if (m_scrollView)
        return m_scrollView;
    const platform::Rect bounds = view()->bounds();
    const double y = bottom(*topView()) + 21;
    // On a view 812 high with a bottom inset the bar ends at 109 + 36 = 145, so y is 166 and the
    // height is 812 - 166 - 83 = 563.
    m_scrollView = std::make_shared<platform::ScrollView>(
        platform::Rect {0, y, bounds.width(), bounds.height() - y - bottomInset()});
    m_scrollView->setContentSize({static_cast<double>(m_segmentTitles.size()) * bounds.width(), 0});
    m_scrollView->setBackgroundColor(Color::clearColor());
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setBounces(false);
    // The scroll view lives in this controller's view: it must not keep the controller.
    std::weak_ptr<ViewController> weak = weak_from_this();
    m_scrollView->didEndScrollingAnimation = [weak](platform::ScrollView& scroll) {
        if (auto self = std::static_pointer_cast<PagedContainer>(weak.lock()))
            self->scrollViewDidEndScrollingAnimation(scroll);
    };
    m_scrollView->didEndDecelerating = [weak](platform::ScrollView& scroll) {
        if (auto self = std::static_pointer_cast<PagedContainer>(weak.lock()))
            self->scrollViewDidEndDecelerating(scroll);
    };
    scrollViewDidEndScrollingAnimation(*m_scrollView);
    return m_scrollView;
}

void PagedContainer::doBtnClick(const std::shared_ptr<Button>& button)
{
    auto now = m_nowBtn.lock();
    // Null comes from segmentButton when an index has no segment. The current button is ignored,
    // so a swipe that falls back to its own page starts no new scroll.
    if (!button || button == now)
        return;
    button->setSelected(true);
    if (now)
        now->setSelected(false);
    m_nowBtn = button;
    auto scroll = scrollView();
    // Tag 12 on a width of 375 gives the offset 2 * 375 = 750.
    scroll->setContentOffset({(button->tag() - kFirstSegmentTag) * scroll->bounds().width(), scroll->contentOffset().y},
                             true);
}

void PagedContainer::scrollViewDidEndScrollingAnimation(platform::ScrollView& scroll)
{
    const double width = scroll.bounds().width();
    if (width <= 0)
        return;
    const double offsetX = scroll.contentOffset().x;
    const double index = std::floor(offsetX / width);
    const auto& children = childViewControllers();
    // Compared as a double before the cast, because a negative value has no valid std::size_t.
    if (index < 0 || index >= static_cast<double>(children.size()))
        return;
    const auto& child = children[static_cast<std::size_t>(index)];
    // Has to be asked before view(), which makes the view. A loaded view counts as already placed
    // and is not added again.
    if (child->isViewLoaded())
        return;
    auto page = child->view();
    // Paging comes to rest on multiples of the width, so the current offset is also the page's own
    // left edge.
    page->setFrame({offsetX, 0, width, scroll.bounds().height()});
    scroll.addSubview(page);
}

void PagedContainer::scrollViewDidEndDecelerating(platform::ScrollView& scroll)
{
    scrollViewDidEndScrollingAnimation(scroll);
    const double width = scroll.bounds().width();
    if (width <= 0)
        return;
    const double index = std::floor(scroll.contentOffset().x / width);
    if (index >= 0)
        doBtnClick(segmentButton(static_cast<std::size_t>(index)));
}

void PagedContainer::goBack()
{
    auto navigation = navigationController();
    // Dismissing the navigation controller takes its whole stack along; a page without one closes
    // itself.
    std::shared_ptr<ViewController> closing = navigation ? std::static_pointer_cast<ViewController>(navigation)
                                                         : shared_from_this();
    // Copies, so that the completion does not need the controller, which may be gone by then. The
    // switch is asked when the dismissal completes, not at the tap.
    std::function<bool()> hidden = isHideSuspend;
    std::function<void()> show = showHelperBall;
    closing->dismissViewControllerAnimated(true, [hidden, show] {
        if (show && !(hidden && hidden()))
            show();
    });
}

} // namespace ostrel::channel
