/*
 * Loads one address into a web view and decides what may be opened from it. loadView builds the
 * view and makes the controller its delegate, and viewDidLoad then reads the name, url and
 * switches its creator set. From there each navigation is put to decidePolicyForNavigationAction,
 * which answers its handler once on every path, and the other callbacks only write log lines.
 * Leaving goes through goBack, which tries the page's history, then the stack, then closing the
 * user centre.
 */
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

#include "platform/foundation/UrlOpener.h"
#include "platform/net/UrlRequest.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/UiLog.h"
#include "sdk/channel/ucenter/UserCentrePages.h"

namespace ostrel::channel {

using platform::UrlOpener;

namespace {

// An address as a log line may show it: without its query and fragment, which carry the
// task page's sign and the user's values.
std::string shownAddress(const std::string& url)
{
    // Without a "?" or "#" the search gives npos and substr keeps the whole text. For example,
    // "host/rw?sign=1#top" is logged as "host/rw".
    return url.substr(0, url.find_first_of("?#"));
}

} // namespace

// The delegate pointer shares the controller's ownership but points at its WebNavigationDelegate
// base, so a weak reference to it expires together with the controller. shared_from_this needs the
// controller to be owned by a shared_ptr already.
void CVSuWebVC::loadView()
{
    auto content = std::make_shared<platform::View>(platform::Screen::main().bounds());
    auto web = std::make_shared<platform::WebView>(content->bounds());
    content->addSubview(web);
    // The controller answers the view's questions; the view holds it weakly.
    web->setNavigationDelegate(
        std::shared_ptr<platform::WebNavigationDelegate>(shared_from_this(),
                                                         static_cast<platform::WebNavigationDelegate*>(this)));
    // The member is weak because the content view owns the web view, so each use has to lock it
    // and allow for null.
    m_webView = web;
    setView(content);
}

void CVSuWebVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    _initUI();
}

void CVSuWebVC::_initUI()
{
    // The fields are read here once, so changing name, url or isShowMore after the view has loaded
    // has no effect on the bar or the loaded page.
    navigationItem().leftBarButtonItem = std::make_shared<platform::BarButtonItem>(backBtn());
    navigationItem().title = name;
    if (auto web = m_webView.lock()) {
        if (isWebAddress(url)) {
            platform::UrlRequest request;
            request.url = url;
            web->loadRequest(request);
        } else {
            uiLog("拒绝加载非网页地址: " + UrlOpener::schemeOf(url));
        }
    }
    if (isShowMore)
        navigationItem().rightBarButtonItem = std::make_shared<platform::BarButtonItem>(moreBtn());
}

std::shared_ptr<platform::Button> CVSuWebVC::backBtn()
{
    // Made once and then reused. The page owns the button and the button owns its action, so the
    // action captures the page weakly to avoid a cycle.
    if (!m_backBtn) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_backBtn = makeBarButton("CV_nav_back.png", [weak] {
            if (auto self = std::static_pointer_cast<CVSuWebVC>(weak.lock()))
                self->goBack();
        });
    }
    return m_backBtn;
}

std::shared_ptr<platform::Button> CVSuWebVC::moreBtn()
{
    if (!m_moreBtn) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        m_moreBtn = makeBarButton("cv_tab_webMore.png", [weak] {
            if (auto self = std::static_pointer_cast<CVSuWebVC>(weak.lock()))
                self->goToSafari();
        });
    }
    return m_moreBtn;
}

void CVSuWebVC::goBack()
{
    auto web = m_webView.lock();
    // While the web view has history, back stays inside the page, and the controller closes only
    // when none is left.
    if (web && web->canGoBack()) {
        web->goBack();
        return;
    }
    auto navigation = navigationController();
    if (!navigation)
        return;
    // A page pushed over another one returns to it. Otherwise the page is the root of its stack,
    // where there is nothing to pop, so the whole stack is dismissed.
    if (isShowSuperVc) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigation->dismissViewControllerAnimated(true, [weak] {
        // The completion may run after the page has been released, and in that case the ball is
        // left as it is.
        auto self = std::static_pointer_cast<CVSuWebVC>(weak.lock());
        if (!self)
            return;
        // Without an isHideSuspend callback the ball counts as not hidden and is shown again.
        const bool hidden = self->isHideSuspend && self->isHideSuspend();
        if (!hidden && self->showHelperBall)
            self->showHelperBall();
    });
}

void CVSuWebVC::goToSafari()
{
    // The address the page was made with, not the one shown now.
    openOutside(url);
}

void CVSuWebVC::decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& action,
                                                std::function<void(platform::NavigationActionPolicy)> decisionHandler)
{
    // This test comes before the scheme check, which would refuse the link as no web address. It
    // searches the whole text, so an http address that carries the link in its query is cancelled
    // as well.
    if (action.url.find(kBoxLink) != std::string::npos) {
        openOutside(iosWapBoxUrl ? iosWapBoxUrl() : std::string());
        decisionHandler(platform::NavigationActionPolicy::Cancel);
        return;
    }
    if (!isWebAddress(action.url)) {
        // Only the scheme is logged, because the rest of the address may carry the user's values.
        uiLog("拒绝加载非网页地址: " + UrlOpener::schemeOf(action.url));
        decisionHandler(platform::NavigationActionPolicy::Cancel);
        return;
    }
    decisionHandler(platform::NavigationActionPolicy::Allow);
}

void CVSuWebVC::didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&)
{
    uiLog("开始加载");
}

void CVSuWebVC::didFinishNavigation(platform::WebView&, const platform::Navigation& navigation)
{
    // An error page commits like any page: the person sees it, and the log says which.
    if (navigation.statusCode >= 400)
        uiLog("加载失败: " + shownAddress(navigation.url) + " (HTTP status " + std::to_string(navigation.statusCode)
              + ")");
}

void CVSuWebVC::didFailNavigation(platform::WebView&, const platform::Navigation& navigation,
                                  const platform::WebError& error)
{
    uiLog("加载失败: " + shownAddress(navigation.url) + " (error " + std::to_string(error.code) + ")");
}

// Covers failures before any content has arrived, such as an unreachable host, while
// didFailNavigation covers those after the page has started to show.
void CVSuWebVC::didFailProvisionalNavigation(platform::WebView&, const platform::Navigation& navigation,
                                             const platform::WebError& error)
{
    uiLog("加载失败: " + shownAddress(navigation.url) + " (error " + std::to_string(error.code) + ")");
}

} // namespace ostrel::channel
