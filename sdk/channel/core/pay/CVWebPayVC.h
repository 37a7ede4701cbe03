#pragma once

// The web pay page: the operator's pay page (the WeChat H5 pay page) in a web
// view. It tells its owner, through webViewCallBack, when the application
// becomes active again (the user is back from the payment app, or from
// anywhere) and when the user leaves with the back item; the owner pops it.
//
// The address comes from the server, so only http and https load; a
// navigation to the payment app's scheme (a setting) goes to the system's URL
// opening, and every other scheme is refused with a log line. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/net/UrlRequest.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/WebView.h"
#include "sdk/channel/core/ui/CVBaseVC.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::channel {

struct ChannelServices;

class CVWebPayVC : public CVBaseVC, public platform::WebNavigationDelegate {
public:
    static constexpr const char* kClassName = "CVWebPayVC";
    static constexpr double kH5TimeoutSeconds = 60;

    using Callback = std::function<void(const std::shared_ptr<CVWebPayVC>& page)>;

    explicit CVWebPayVC(const ChannelServices& services);
    ~CVWebPayVC() override;

    // Opens the WeChat H5 pay page at url on the owner's navigation stack; the recharge centre and
    // the coin top-up open it the same way and differ only in what the callback does.
    static std::shared_ptr<CVWebPayVC> pushWxH5(const ChannelServices& services, platform::ViewController& owner,
                                                const std::string& url, Callback callback);

    const std::string& url() const { return m_url; }
    void setUrl(const std::string& url) { m_url = url; }
    bool isGFWXH5() const { return m_isGFWXH5; }
    void setIsGFWXH5(bool h5) { m_isGFWXH5 = h5; }
    void setWebViewCallBack(Callback callback) { m_webViewCallBack = std::move(callback); }

    // Made on first use.
    std::shared_ptr<platform::WebView> webView();
    std::shared_ptr<platform::ActivityIndicatorView> avi();

    void loadUrl();
    // Calls webViewCallBack with the page; never removes the page itself.
    void cancelBtnClick();
    // The back item.
    void popAction() override;

    bool shouldAutorotate() const override { return false; }
    // Portrait.
    std::uint32_t preferredInterfaceOrientationForPresentation() const override { return 1; }

    // The request the page loaded last; none when it loaded nothing.
    const std::optional<platform::UrlRequest>& loadedRequest() const { return m_request; }

    // Characters that may not stand in an address become "%XX" of their UTF-8 bytes; the
    // address's own delimiters and escapes already in it stay.
    static std::string escapedAddress(const std::string& address);

    void
    decidePolicyForNavigationAction(platform::WebView& webView, const platform::NavigationAction& action,
                                    std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;
    void didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&) override;
    void didFinishNavigation(platform::WebView&, const platform::Navigation&) override;
    void didFailNavigation(platform::WebView&, const platform::Navigation&, const platform::WebError&) override;
    void didFailProvisionalNavigation(platform::WebView&, const platform::Navigation&,
                                      const platform::WebError&) override;

protected:
    void viewDidLoad() override;

private:
    const ChannelServices& m_channel;
    std::string m_url;
    bool m_isGFWXH5 = false;
    Callback m_webViewCallBack;
    std::shared_ptr<platform::WebView> m_webView;
    std::shared_ptr<platform::ActivityIndicatorView> m_avi;
    std::optional<platform::UrlRequest> m_request;
    std::optional<platform::NotificationCenter::Token> m_activeToken;
};

} // namespace ostrel::channel
