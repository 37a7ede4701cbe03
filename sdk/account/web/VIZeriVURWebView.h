#pragma once

// The SDK's full-screen web page: a view holding a platform web view that shows
// pages of the maker's web site (the activity page, the floating ball's pages).
// Pages talk back by navigating to command addresses: "vtsdk://", a command
// name and its arguments, each introduced by "?". The view is its web view's
// navigation delegate and runs a command only when the address's scheme is
// exactly "vtsdk", the navigation targets the main frame, and the page asking
// is on the configured web base (scheme, host and port); every command
// navigation is cancelled, never loaded, and a refused one is logged with its
// reason. Other navigations go on. Outcomes go to the host's delegate directly;
// page reports of orders and payments are information for the host, never a
// confirmation. Addresses are logged without query and fragment, where tokens
// travel; copied texts and mobile numbers are never logged. Main thread only.

#include "platform/app/NotificationCenter.h"
#include "platform/net/UrlRequest.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "sdk/account/values/AccountDictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class AccountState;
class ScriptedWebPage;
class VIZeriVURDelegate;

class VIZeriVURWebView : public platform::View, public platform::WebNavigationDelegate {
public:
    // Posted after a page reported a WeChat payment's outcome; its object and user information
    // hold the reported dictionary.
    static const std::string WXPaymentNotice;
    // Between the default agent and the first mark, and between the marks.
    static constexpr const char* kAgentMark = "mobrelantUA";
    static constexpr const char* kAgentWord = "TheNewWordForUserAgent";

    // Plain initialisation: no page yet. The page reads the web base from the state and takes
    // the state's ball off the screen on a logout; once the state is gone, no command runs.
    static std::shared_ptr<VIZeriVURWebView> create(AccountState& state);

    // Keeps the address, builds the page and starts its load; the background turns white.
    void initWithUrl(const std::string& url);
    void configUI();
    void webViewRequest(const platform::UrlRequest& request);

    void removeFromWebView();
    void closeView();
    void changePwdSuccess();
    // Decodes the text's percent escapes and puts it on the general pasteboard; a broken escape
    // copies nothing.
    void pasteboard(const std::string& text);
    // The aggregation SDK's recharge result, mapped for the delegate. Nothing subscribes the view
    // to it: the facade's own payment path reports the payments it starts.
    void relvoQpRechargeResult(const platform::Notification& notification);

    // Navigation delegate.
    void
    decidePolicyForNavigationAction(platform::WebView& webView, const platform::NavigationAction& action,
                                    std::function<void(platform::NavigationActionPolicy)> decisionHandler) override;
    void didStartProvisionalNavigation(platform::WebView& webView, const platform::Navigation& navigation) override;
    void didFinishNavigation(platform::WebView& webView, const platform::Navigation& navigation) override;
    void didFailNavigation(platform::WebView& webView, const platform::Navigation& navigation,
                           const platform::WebError& error) override;
    void didFailProvisionalNavigation(platform::WebView& webView, const platform::Navigation& navigation,
                                      const platform::WebError& error) override;

    std::shared_ptr<VIZeriVURDelegate> outLoginDelegate() const { return m_outLoginDelegate.lock(); }
    void setOutLoginDelegate(const std::shared_ptr<VIZeriVURDelegate>& delegate) { m_outLoginDelegate = delegate; }
    const AccountDictionary& creatSuccesscallBack() const { return m_creatSuccesscallBack; }
    void setCreatSuccesscallBack(AccountDictionary value) { m_creatSuccesscallBack = std::move(value); }
    const std::string& webUrl() const { return m_webUrl; }
    const std::shared_ptr<platform::WebView>& webView() const { return m_webView; }
    const std::vector<std::string>& sepStrs() const { return m_sepStrs; }

    VIZeriVURWebView() = default;

private:
    // Why a command address is not run; empty when it may run.
    std::string refusal(const platform::NavigationAction& action) const;
    void runCommand(platform::WebView& webView);
    void payThroughAggregation();
    void wxPay(platform::WebView& webView);
    void postPaymentNotice(const AccountDictionary& dictionary);

    std::string m_webUrl;
    std::shared_ptr<platform::WebView> m_webView;
    std::vector<std::string> m_sepStrs;
    std::weak_ptr<VIZeriVURDelegate> m_outLoginDelegate;
    AccountDictionary m_creatSuccesscallBack;
    // The load a cancelled page was reloaded into: it is not reloaded again.
    std::uint64_t m_reloadedNavigation = 0;
    // The facade's; the page may outlive it.
    std::weak_ptr<AccountState> m_state;
};

} // namespace ostrel
