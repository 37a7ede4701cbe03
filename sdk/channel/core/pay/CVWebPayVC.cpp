/*
 * Shows one payment page in a web view and hands control back to whoever pushed it. pushWxH5 fills
 * in the address, the H5 flag and the callback before the push, because viewDidLoad starts the
 * load from those fields. Later navigations are let through, passed to the system or dropped in
 * decidePolicyForNavigationAction. The back item and the return of the application both end in
 * cancelBtnClick, which runs the owner's callback.
 */
#include "sdk/channel/core/pay/CVWebPayVC.h"

#include "platform/app/Application.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "sdk/channel/core/net/CVApiConstants.h"
#include "sdk/channel/core/state/ChannelServices.h"
#include "sdk/channel/core/state/ChannelSettings.h"
#include "sdk/channel/core/ui/OutsideOpen.h"
#include "sdk/channel/core/ui/UiLog.h"

#include <cstring>

namespace ostrel::channel {

using platform::UrlOpener;

CVWebPayVC::CVWebPayVC(const ChannelServices& services)
    : m_channel(services)
{
}

CVWebPayVC::~CVWebPayVC()
{
    // The token exists only once viewDidLoad has run; a page that was built but not shown has no
    // observer to remove.
    if (m_activeToken)
        platform::NotificationCenter::defaultCenter().removeObserver(*m_activeToken);
    uiLog("web销毁了");
}

std::string CVWebPayVC::escapedAddress(const std::string& address)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr const char* kLegal = "-._~!#$&'()*+,/:;=?@[]";
    std::string escaped;
    escaped.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        // Unsigned, so that a byte of 0x80 or more gives a table index from 0 to 15 below instead
        // of a negative one.
        const unsigned char c = static_cast<unsigned char>(address[i]);
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // A percent sign stays only when two hex digits follow: "%20" is kept, while the last
        // character of "100%" becomes "%25". Escaping an already escaped address therefore changes
        // nothing.
        const bool escape = c == '%' && i + 2 < address.size() && platform::hexDigitValue(address[i + 1]) >= 0
            && platform::hexDigitValue(address[i + 2]) >= 0;
        // Zero is ruled out first because strchr would find it as the terminator of kLegal. A
        // space becomes "%20", and "中" becomes "%E4%B8%AD", one escape for each of its three
        // bytes.
        if (alphanumeric || escape || (c != 0 && c < 0x80 && std::strchr(kLegal, c))) {
            escaped += static_cast<char>(c);
            continue;
        }
        escaped += '%';
        escaped += kHex[c >> 4];
        escaped += kHex[c & 0xF];
    }
    return escaped;
}

void CVWebPayVC::viewDidLoad()
{
    CVBaseVC::viewDidLoad();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The observer holds the page weakly: a strong pointer would keep the page alive, and only the
    // destructor removes the observer.
    m_activeToken = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidBecomeActiveNotification, nullptr, [weak](const platform::Notification&) {
            if (auto self = std::static_pointer_cast<CVWebPayVC>(weak.lock()))
                self->cancelBtnClick();
        });
    view()->setBackgroundColor(platform::Color::whiteColor());
    view()->addSubview(webView());
    loadUrl();
}

std::shared_ptr<platform::WebView> CVWebPayVC::webView()
{
    if (!m_webView) {
        // The web view can be asked for before the page's view is loaded; the screen's bounds then
        // give its size.
        m_webView = std::make_shared<platform::WebView>(isViewLoaded() ? view()->bounds()
                                                                       : platform::Screen::main().bounds());
        m_webView->setBackgroundColor(platform::Color::whiteColor());
        // The page answers the view's questions; the view holds it weakly.
        m_webView->setNavigationDelegate(
            std::shared_ptr<platform::WebNavigationDelegate>(shared_from_this(),
                                                             static_cast<platform::WebNavigationDelegate*>(this)));
    }
    return m_webView;
}

std::shared_ptr<platform::ActivityIndicatorView> CVWebPayVC::avi()
{
    if (!m_avi) {
        // On a 400 by 800 screen the origin is (150, 320): centred across, with its middle 30
        // points above the screen's.
        const platform::Rect screen = platform::Screen::main().bounds();
        m_avi = std::make_shared<platform::ActivityIndicatorView>(
            platform::Rect {screen.width() / 2 - 50, screen.height() / 2 - 80, 100, 100});
        m_avi->setColor(platform::Color::redColor());
    }
    return m_avi;
}

void CVWebPayVC::loadUrl()
{
    // Added after the web view, so the indicator is drawn on top of it.
    view()->addSubview(avi());
    avi()->startAnimating();
    platform::UrlRequest request;
    if (m_isGFWXH5) {
        request.url = escapedAddress(m_url);
        request.method = "GET";
        request.timeoutSeconds = kH5TimeoutSeconds;
        // The pay page's server checks that the request comes from the operator's site.
        request.setValue("Referer", CVApiConstants::wechatReferrer(m_channel.settings));
    } else {
        request.url = m_url;
    }
    // The check sees the address in its final form, after any escaping, and comes before m_request
    // is set, so a refused address is not recorded as loaded.
    if (!isWebAddress(request.url)) {
        uiLog("拒绝加载非网页地址: " + UrlOpener::schemeOf(request.url));
        return;
    }
    m_request = request;
    webView()->loadRequest(request);
}

std::shared_ptr<CVWebPayVC> CVWebPayVC::pushWxH5(const ChannelServices& services, platform::ViewController& owner,
                                                 const std::string& url, Callback callback)
{
    auto web = std::make_shared<CVWebPayVC>(services);
    web->setUrl(url);
    web->setIsGFWXH5(true);
    web->navigationItem().title = "微信支付";
    web->setWebViewCallBack(std::move(callback));
    // Without a navigation controller the page is still built and returned, but not shown.
    if (auto navigation = owner.navigationController())
        navigation->pushViewController(web, true);
    return web;
}

void CVWebPayVC::cancelBtnClick()
{
    if (!m_webViewCallBack)
        return;
    // The owner pops the page in its block; the page lives until the block returns.
    auto self = std::static_pointer_cast<CVWebPayVC>(shared_from_this());
    // A copy, so the running function survives if the owner sets another callback from inside it.
    // The stored one is not cleared: every activation or back tap calls it again, and the owner
    // must cope with repeats.
    Callback callback = m_webViewCallBack;
    callback(self);
}

// The base version is not called, so the page stays on the stack until the owner pops it.
void CVWebPayVC::popAction()
{
    cancelBtnClick();
}

void CVWebPayVC::decidePolicyForNavigationAction(platform::WebView&, const platform::NavigationAction& action,
                                                 std::function<void(platform::NavigationActionPolicy)> decisionHandler)
{
    if (isWebAddress(action.url)) {
        decisionHandler(platform::NavigationActionPolicy::Allow);
        return;
    }
    const std::string scheme = UrlOpener::schemeOf(action.url);
    const std::string& payScheme = m_channel.settings.wechatPayScheme;
    // An empty setting matches no scheme, so nothing is handed to the system then.
    if (!payScheme.empty() && platform::equalsIgnoringAsciiCase(scheme, payScheme))
        UrlOpener::shared().openURL(action.url);
    else
        uiLog("拒绝加载非网页地址: " + scheme);
    // Cancelled even when the system opener took the address; the decision handler runs exactly
    // once on either path.
    decisionHandler(platform::NavigationActionPolicy::Cancel);
}

void CVWebPayVC::didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&)
{
    uiLog("开始加载");
}

void CVWebPayVC::didFinishNavigation(platform::WebView&, const platform::Navigation&)
{
    // Tests the member, since avi() would create an indicator just to stop it.
    if (m_avi)
        m_avi->stopAnimating();
}

void CVWebPayVC::didFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError&)
{
    uiLog("加载失败");
}

void CVWebPayVC::didFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                              const platform::WebError&)
{
    uiLog("加载失败");
}

} // namespace ostrel::channel
