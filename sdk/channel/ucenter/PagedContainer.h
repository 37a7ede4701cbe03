#pragma once

// The user centre's two-level tabs (welfare and guides): a rounded segment bar above a
// horizontally paging view holding one child page per segment. The children exist from the
// start; a child's view, and with it the child's first request, is made the first time its
// page is shown and then stays, so each page loads once per opening of the user centre. A
// tap on a segment scrolls to its page; a swipe moves the segment with the page. Main thread
// only.

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "sdk/channel/core/ui/PageServices.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::channel {

class PagedContainer : public platform::ViewController {
public:
    // The first segment button's tag; segment i has tag kFirstSegmentTag + i.
    static constexpr int kFirstSegmentTag = 10;
    static constexpr double kSegmentHeight = 36;

    // The helper ball's switch and showing the ball again, read when the centre closes.
    std::function<bool()> isHideSuspend;
    std::function<void()> showHelperBall;

    // Built on first access.
    std::shared_ptr<platform::View> topView();
    std::shared_ptr<platform::ScrollView> scrollView();
    std::shared_ptr<platform::Button> backBtn();
    std::shared_ptr<platform::Button> nowBtn() const { return m_nowBtn.lock(); }
    std::shared_ptr<platform::Button> segmentButton(std::size_t index) const;

    void doBtnClick(const std::shared_ptr<platform::Button>& button);
    // The scroll view's delegate: show the page in view, and after a swipe move the segment.
    void scrollViewDidEndScrollingAnimation(platform::ScrollView& scrollView);
    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView);
    // Closes the whole user centre and brings the helper ball back unless it is switched off.
    void goBack();

    // 109 and 83 on a device with a bottom safe-area inset, else 85 and 49.
    static double topInset();
    static double bottomInset();

protected:
    // The helper ball's switch and showing it follow the services.
    PagedContainer(std::shared_ptr<const PageServices> services, std::string title,
                   std::vector<std::string> segmentTitles);
    void viewDidLoad() override;
    // Adds the pages as children, one per segment, in segment order.
    virtual void addVcs() = 0;
    // The segment bar's width on a view of that width.
    virtual double segmentBarWidth(double viewWidth) const = 0;

    std::shared_ptr<const PageServices> m_services;

private:
    void _initUI();

    std::string m_title;
    std::vector<std::string> m_segmentTitles;
    std::shared_ptr<platform::View> m_topView;
    std::vector<std::shared_ptr<platform::Button>> m_segments;
    std::weak_ptr<platform::Button> m_nowBtn;
    std::shared_ptr<platform::ScrollView> m_scrollView;
    std::shared_ptr<platform::Button> m_backBtn;
};

} // namespace ostrel::channel
