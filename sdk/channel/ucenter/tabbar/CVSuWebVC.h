#pragma once

// The SDK's web page: one address in a web view, a back button that walks the page's
// history first, an optional button that opens the page outside, and the "corvane://rw"
// link that opens the operator's box page instead. The addresses come from the server,
// so the view loads only http and https, and the outside opens take only those and the
// box app's scheme; anything else is refused with a log line. Main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

#include <functional>
#include <memory>
#include <string>

namespace ostrel::channel {

class CVSuWebVC : public platform::ViewController, public platform::WebNavigationDelegate {
public:
    static constexpr const char* kClassName = "CVSuWebVC";
    static constexpr const char* kStoryboard = "CVSuTabBarVC";
    // The in-page link that opens the box page, wherever it stands in an address.
    static constexpr const char* kBoxLink = "corvane://rw";

    // Set by the creator before the view loads.
    std::string name;
    std::string url;
    bool isShowSuperVc = false;
    bool isShowMore = false;

    // What the page reads of the SDK's shared state: the box page's address, whether the
    // helper ball is switched off, and showing the ball again.
    std::function<std::string()> iosWapBoxUrl;
    std::function<bool()> isHideSuspend;
    std::function<void()> showHelperBall;

    std::shared_ptr<platform::WebView> webView() const { return m_webView.lock(); }
    std::shared_ptr<platform::Button> backBtn();
    std::shared_ptr<platform::Button> moreBtn();

    void goBack();
    void goToSafari();

    // The web view's delegate.
    void
    decidePolicyForNavigationAction(platform::WebView& webView, const platform::NavigationAction& action,
                                    std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;
    void didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&) override;
    void didFinishNavigation(platform::WebView&, const platform::Navigation&) override;
    void didFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError&) override;
    void didFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                      const platform::WebError&) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void _initUI();

    std::weak_ptr<platform::WebView> m_webView;
    std::shared_ptr<platform::Button> m_backBtn;
    std::shared_ptr<platform::Button> m_moreBtn;
};

} // namespace ostrel::channel
