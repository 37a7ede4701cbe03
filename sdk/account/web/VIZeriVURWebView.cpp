#include "sdk/account/web/VIZeriVURWebView.h"

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/foundation/PercentCoding.h"
#include "platform/foundation/UrlOpener.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/vendor/RelvoSDK.h"
#include "runtime/core/Url.h"
#include "runtime/ios/ScriptedWebPage.h"
#include "sdk/account/VIZeriVURDelegate.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountState.h"
#include "sdk/account/values/TextValues.h"

#include <optional>

namespace ostrel {

namespace {

constexpr std::string_view kCommandPrefix = "vtsdk://";
constexpr int kCancelledCode = -999;
// The channel type whose store knows its goods by one name only.
constexpr int kProductListChannel = 9999;

// Decoded first, so that no encoded "?" or "&" lets a value past the mask.
std::string loggableUrl(const std::string& url)
{
    // An address with a broken escape cannot be decoded and is masked as written.
    return urlForLog(platform::percentDecodeStrict(url).value_or(url));
}

std::string asciiLower(std::string text)
{
    for (char& c : text)
        c = platform::toLowerAscii(c);
    return text;
}

// The scheme as written (case kept); empty when the text has none.
std::string schemeOf(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; later ones may also be digits, "+", "-" or ".". So
        // "h2:x" gives "h2", while "2h:x" gives nothing.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return {};
    }
    return url.substr(0, colon);
}

// Two origins are equal when scheme, host and port all match. originOf stores the host in lower
// case and fills in the default port, so under https "HOST" and "host:443" compare equal.
struct Origin {
    std::string scheme;
    std::string host;
    int port = 0;
    friend bool operator==(const Origin&, const Origin&) = default;
};

// Scheme, host and port of an http or https address; none for anything else.
std::optional<Origin> originOf(const std::string& url)
{
    Origin origin;
    origin.scheme = platform::UrlOpener::schemeOf(url);
    if (origin.scheme != "http" && origin.scheme != "https")
        return std::nullopt;
    // Steps over the scheme and its colon; an address without "//" after them has no host to
    // compare.
    std::size_t start = origin.scheme.size() + 1;
    if (url.compare(start, 2, "//") != 0)
        return std::nullopt;
    start += 2;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Drops a user name and password. The last "@" counts, so in "a@b@host" only "host" is left,
    // and a name written before an "@" cannot pass as the host.
    if (std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string port;
    // An IPv6 host stands in brackets because it has colons of its own: "[::1]:8080" gives the
    // host "[::1]" and the port "8080". Searching for the first colon would cut it apart.
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        origin.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
    } else {
        std::size_t colon = authority.find(':');
        origin.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            port = authority.substr(colon + 1);
    }
    origin.host = asciiLower(origin.host);
    if (origin.host.empty())
        return std::nullopt;
    // A missing port and an empty one, as in "host:", both mean the scheme's default.
    if (port.empty()) {
        origin.port = origin.scheme == "https" ? 443 : 80;
    } else {
        // With digits only and at most five of them, std::stoi can neither throw nor leave the int
        // range.
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        origin.port = std::stoi(port);
    }
    return origin;
}

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t next = text.find(separator, start);
        parts.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
        if (next == std::string::npos)
            return parts;
        start = next + 1;
    }
}

void logPlainLine(const std::string& label, const std::string& value)
{
    logPlain("************" + label + "************:" + value);
}

// The user settings the page's commands change; each change is written out at once, so nothing
// is lost and other readers of the settings see it.
void changeUserSettings(const std::function<void(platform::UserDefaults&)>& change)
{
    platform::UserDefaults defaults("");
    change(defaults);
    if (!defaults.synchronize())
        logError("VIZeriVURWebView: the user settings could not be written");
}

// Needs seven parts, the command name at 0 and the six values after it; the counts in runCommand's
// table ensure that. The values are passed on as they stand in the address, with no percent
// escapes decoded.
AccountDictionary orderDictionary(const std::vector<std::string>& parts)
{
    return AccountDictionary::make({{"orderId", parts[1]},
                                    {"gameRole", parts[2]},
                                    {"gameArea", parts[3]},
                                    {"productName", parts[4]},
                                    {"productDesc", parts[5]},
                                    {"remark", parts[6]}});
}

std::string describeOrder(const platform::RelvoSDKPayOrderInfo& order)
{
    return describeDictionary(AccountDictionary::make({{"goodsID", describeText(order.goodsID)},
                                                       {"productName", describeText(order.productName)},
                                                       {"cpOrderID", describeText(order.cpOrderID)},
                                                       {"count", std::to_string(order.count)},
                                                       {"amount", std::to_string(order.amount)},
                                                       {"productDesc", describeText(order.productDesc)},
                                                       {"extrasParams", describeText(order.extrasParams)},
                                                       {"price", std::to_string(order.price)},
                                                       {"quantifier", describeText(order.quantifier)}}));
}

std::string describeRole(const platform::RelvoSDKGameRoleInfo& role)
{
    return describeDictionary(AccountDictionary::make({{"serverId", describeText(role.serverId)},
                                                       {"serverName", describeText(role.serverName)},
                                                       {"gameRoleName", describeText(role.gameRoleName)},
                                                       {"gameRoleID", describeText(role.gameRoleID)},
                                                       {"gameUserBalance", describeText(role.gameUserBalance)},
                                                       {"vipLevel", describeText(role.vipLevel)},
                                                       {"gameUserLevel", describeText(role.gameUserLevel)},
                                                       {"partyName", describeText(role.partyName)},
                                                       {"creatTime", describeText(role.creatTime)},
                                                       {"fightPower", describeText(role.fightPower)},
                                                       {"profession", describeText(role.profession)}}));
}

} // namespace

const std::string VIZeriVURWebView::WXPaymentNotice = "WXPaymentNotice";

std::shared_ptr<VIZeriVURWebView> VIZeriVURWebView::create(AccountState& state)
{
    auto page = std::make_shared<VIZeriVURWebView>();
    // Held weakly, so the page does not keep the state alive. The state must be owned by a
    // shared_ptr; otherwise this reference is empty and refusal turns down the commands for want
    // of a web base.
    page->m_state = state.weak_from_this();
    return page;
}

void VIZeriVURWebView::initWithUrl(const std::string& url)
{
    // Set before configUI, which loads this address at its end. The page must already be owned by
    // a shared_ptr, as configUI calls shared_from_this.
    m_webUrl = url;
    configUI();
    setBackgroundColor(platform::Color::whiteColor());
}

void VIZeriVURWebView::configUI()
{
    platform::Rect screen = platform::Screen::main().bounds();
    m_webView = std::make_shared<platform::WebView>(platform::Rect {0, 0, screen.width(), screen.height()});
    m_webView->setBackgroundColor({248.0f / 255, 248.0f / 255, 248.0f / 255, 1});
    // Set before the load at the end, so the first navigation already finds its delegate.
    m_webView->setNavigationDelegate(std::static_pointer_cast<VIZeriVURWebView>(shared_from_this()));
    // The page's scripts run in a world of their own, never the game's.
    ScriptedWebPage::attach(*m_webView);

    // The answer may come after the page is gone; a weak reference lets the callback notice that
    // and does not prolong the web view's life.
    std::weak_ptr<platform::WebView> weakWebView = m_webView;
    m_webView->evaluateJavaScript("navigator.userAgent",
                                  [weakWebView](const std::optional<std::string>& result,
                                                const std::optional<platform::WebError>& error) {
                                      auto webView = weakWebView.lock();
                                      if (!webView)
                                          return;
                                      // Without an answer the default agent stands in, never a missing value's text.
                                      std::string agent = !error && result ? *result
                                                                           : platform::WebView::defaultUserAgent();
                                      // The literal is a single backslash: an agent "X" becomes
                                      // "X\" followed by kAgentMark, then a space and kAgentWord.
                                      agent = agent + "\\" + kAgentMark;
                                      agent = agent + " " + kAgentWord;
                                      webView->setCustomUserAgent(agent);
                                  });
    addSubview(m_webView);

    platform::UrlRequest request;
    request.url = m_webUrl;
    webViewRequest(request);
}

void VIZeriVURWebView::webViewRequest(const platform::UrlRequest& request)
{
    // Until configUI has run there is no web view, and the request is dropped silently.
    if (m_webView)
        m_webView->loadRequest(request);
}

void VIZeriVURWebView::removeFromWebView()
{
    removeFromSuperview();
}

void VIZeriVURWebView::closeView()
{
    removeFromWebView();
}

void VIZeriVURWebView::changePwdSuccess()
{
    closeView();
}

void VIZeriVURWebView::pasteboard(const std::string& text)
{
    // Decoding is strict, so a damaged text never replaces what the pasteboard holds: "%41b"
    // copies "Ab", while "%4" leaves the pasteboard as it was.
    std::optional<std::string> decoded = platform::percentDecodeStrict(text);
    if (!decoded) {
        logPlain("VIZeriVURWebView: copyText ignored: its text has a broken percent escape");
        return;
    }
    platform::Pasteboard::general().setString(*decoded);
}

// Gives the reason a command must not run, or an empty text when it may. The origin compared with
// the web base is that of the page asking, not that of the command address, which has no http
// origin. Every value that cannot be determined counts as a refusal.
std::string VIZeriVURWebView::refusal(const platform::NavigationAction& action) const
{
    if (!action.targetIsMainFrame)
        return "it does not target the main frame";
    // The caller sorts by scheme alone, so "vtsdk:closeView" without the slashes gets this far and
    // is refused here.
    if (action.url.compare(0, kCommandPrefix.size(), kCommandPrefix) != 0)
        return "it is not a vtsdk:// address";
    auto state = m_state.lock();
    // A state that is gone and a base that setSettings refused both end as no base, so no command
    // runs.
    std::optional<std::string> base = state ? state->webBaseUrl() : std::nullopt;
    if (!base)
        return "no web base is configured";
    std::optional<Origin> expected = originOf(*base);
    std::optional<Origin> asking = originOf(action.sourceUrl);
    if (!asking)
        return "no page of the web base asked for it";
    // The whole origin must match: a page on the same host but another port, or on http instead of
    // https, is refused.
    if (!expected || !(*asking == *expected))
        return "the page asking is not on the web base";
    return {};
}

// Calls decisionHandler exactly once on each path: Allow for any scheme but vtsdk, Cancel for a
// command whether refused or run.
void VIZeriVURWebView::decidePolicyForNavigationAction(
    platform::WebView& webView, const platform::NavigationAction& action,
    std::function<void(platform::NavigationActionPolicy)> decisionHandler)
{
    // A closing command may drop the last reference to this view.
    auto keep = shared_from_this();
    const std::string& url = action.url;
    logPlainLine("网页的实时URL", loggableUrl(url));
    std::string scheme = schemeOf(url);
    logPlainLine("scheme", scheme);
    if (scheme != "vtsdk") {
        decisionHandler(platform::NavigationActionPolicy::Allow);
        return;
    }
    // A command address is never loaded, whether it runs or not.
    std::string rest = url.compare(0, kCommandPrefix.size(), kCommandPrefix) == 0 ? url.substr(kCommandPrefix.size())
                                                                                  : url.substr(scheme.size() + 1);
    // Just the name before the first "?" goes into the refusal line, so the command's arguments
    // stay out of the log.
    std::string command = rest.substr(0, rest.find('?'));
    std::string reason = refusal(action);
    if (!reason.empty()) {
        logPlain("VIZeriVURWebView: the command " + command + " is refused: " + reason);
        decisionHandler(platform::NavigationActionPolicy::Cancel);
        return;
    }
    m_sepStrs = splitAt(rest, '?');
    logPlainLine("操作方法", m_sepStrs[0]);
    // Answered before the command runs, because the command may take this page off the screen.
    decisionHandler(platform::NavigationActionPolicy::Cancel);
    runCommand(webView);
}

// Finds the command by its exact name, case included, checks that enough parts came and runs its
// handler. An unknown name matches no entry and nothing happens.
void VIZeriVURWebView::runCommand(platform::WebView& webView)
{
    using Handler = void (*)(VIZeriVURWebView&, platform::WebView&);
    // The handlers are lambdas without captures, which convert to plain function pointers. The
    // table can therefore be static and shared by all pages; the page and web view come in as
    // arguments.
    struct Command {
        const char* name;
        // The parts the command reads, its name included.
        std::size_t parts;
        Handler run;
    };
    static const Command commands[] = {
        {"closeView", 1, [](VIZeriVURWebView& self, platform::WebView&) { self.closeView(); }},
        {"changePwdSuccess", 1, [](VIZeriVURWebView& self, platform::WebView&) { self.changePwdSuccess(); }},
        {"copyText", 2, [](VIZeriVURWebView& self, platform::WebView&) { self.pasteboard(self.m_sepStrs[1]); }},
        {"iosPayOut", 1, [](VIZeriVURWebView& self, platform::WebView&) { self.removeFromWebView(); }},
        {"cancellationLogin", 1,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // The shared floating ball leaves the screen with the login.
             if (auto state = self.m_state.lock())
                 if (auto ball = state->suspendBallHolder().ball())
                     ball->removeFromSuperview();
             // The keys are removed in one change, so the settings are written out once and not
             // once per key.
             changeUserSettings([](platform::UserDefaults& defaults) {
                 for (const char* key : {"userId", "username", "token", "mobile", "isProve"})
                     defaults.removeObjectForKey(key);
             });
             // The page leaves the screen before the delegate hears of the logout, so a view the
             // delegate puts up is not covered by it. The page object survives the removal because
             // decidePolicyForNavigationAction holds a reference until the command returns.
             self.removeFromWebView();
             if (auto delegate = self.outLoginDelegate())
                 delegate->onLogoutLoginSuccess(AccountDictionary::make({{"code", "1"}, {"msg", "退出成功"}}));
         }},
        {"creatOrderSuccess", 7,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // Information for the host: the game's server learns of orders from the maker's.
             if (auto delegate = self.outLoginDelegate())
                 delegate->onCreatedOrderSuccess(orderDictionary(self.m_sepStrs));
         }},
        {"wxPay", 2, [](VIZeriVURWebView& self, platform::WebView& webView) { self.wxPay(webView); }},
        {"wxpaySuccess", 7,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // Information for the host, never a confirmation of the payment.
             if (auto delegate = self.outLoginDelegate())
                 delegate->onPaySuccessCallback(orderDictionary(self.m_sepStrs));
             // The order differs from the logout: the delegate is told first, then the page goes,
             // then the notice reaches its observers. The notice carries only the order id and the
             // code.
             self.removeFromSuperview();
             self.postPaymentNotice(AccountDictionary::make({{"orderId", self.m_sepStrs[1]}, {"code", "1"}}));
         }},
        {"wxPayFaild", 1,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // One dictionary serves both the delegate and the notice, so the two cannot disagree.
             AccountDictionary failed = AccountDictionary::make({{"code", "0"}, {"msg", "支付失败"}});
             if (auto delegate = self.outLoginDelegate())
                 delegate->onPayFaildCallback(failed);
             self.removeFromSuperview();
             self.postPaymentNotice(failed);
         }},
        {"payPwdSetSuccess", 1,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // Stored as the text "1", not as a boolean; a reader must ask for a string.
             changeUserSettings([](platform::UserDefaults& defaults) { defaults.setString("hasPayPwd", "1"); });
             self.removeFromWebView();
         }},
        {"updateMobileSuccess", 2,
         [](VIZeriVURWebView& self, platform::WebView&) {
             const std::string mobile = self.m_sepStrs[1];
             changeUserSettings([&](platform::UserDefaults& defaults) { defaults.setString("mobile", mobile); });
             self.removeFromWebView();
         }},
        {"openGamePayPage", 1,
         [](VIZeriVURWebView& self, platform::WebView&) {
             // The page stays on the screen here, as no removal follows.
             if (auto delegate = self.outLoginDelegate())
                 delegate->openRechargePageSuccess(AccountDictionary::make({{"code", "1"}, {"msg", "success"}}));
         }},
        {"iosToVtPay", 9, [](VIZeriVURWebView& self, platform::WebView&) { self.payThroughAggregation(); }},
    };

    const std::string& name = m_sepStrs[0];
    for (const Command& command : commands) {
        if (name != command.name)
            continue;
        // The count is a minimum that makes the handlers' fixed indexes valid.
        // "creatOrderSuccess?1?2" has three parts of seven and is ignored, with 2 arguments of 6
        // in the log. Surplus parts pass: "copyText?a?b" copies just "a". A handler that reads a
        // further part needs its count raised in the table.
        if (m_sepStrs.size() < command.parts) {
            logPlain("VIZeriVURWebView: the command " + name + " is ignored: it has "
                     + std::to_string(m_sepStrs.size() - 1) + " arguments of the " + std::to_string(command.parts - 1)
                     + " it needs");
            return;
        }
        command.run(*this, webView);
        return;
    }
}

void VIZeriVURWebView::wxPay(platform::WebView& webView)
{
    std::string address;
    // The payment address may have a query of its own, which the split at "?" cut off.
    // "wxPay?page?id=5" arrives as "wxPay", "page" and "id=5" and is joined again to "page?id=5".
    // With four or more parts the address stays empty and nothing is loaded.
    if (m_sepStrs.size() == 2)
        address = m_sepStrs[1];
    else if (m_sepStrs.size() == 3)
        address = m_sepStrs[1] + "?" + m_sepStrs[2];
    if (address.empty()) {
        logPlain("VIZeriVURWebView: wxPay loads nothing: its address has " + std::to_string(m_sepStrs.size() - 1)
                 + " parts");
        return;
    }
    logPlain("微信支付：" + loggableUrl(address));
    platform::UrlRequest request;
    request.url = address;
    webView.loadRequest(request);
}

// Builds an order and a role from the command's arguments and hands them to RelvoSDK. The
// arguments are, from 1 to 8: order id, description, product name, amount, role id, role name,
// server id, server name. runCommand has made sure that all nine parts exist.
void VIZeriVURWebView::payThroughAggregation()
{
    // Keeps the indexes of m_sepStrs, so decoded[7] is argument 7; entries 0 and 4 stay empty.
    std::vector<std::string> decoded(m_sepStrs.size());
    // Argument 4 is left out because it is read as a number below. All texts are decoded before
    // the order is built, so a broken escape in one of them starts no payment.
    for (std::size_t part : {1, 2, 3, 5, 6, 7, 8}) {
        std::optional<std::string> text = platform::percentDecodeStrict(m_sepStrs[part]);
        if (!text) {
            logPlain("VIZeriVURWebView: the command iosToVtPay is ignored: argument " + std::to_string(part)
                     + " has a broken percent escape");
            return;
        }
        decoded[part] = *text;
    }
    // Read leniently: "6.50x" gives 6.5 and a text without digits gives 0.
    float amount = floatValueOf(m_sepStrs[4]);

    platform::RelvoSDKGameRoleInfo role;
    platform::RelvoSDKPayOrderInfo order;
    role.serverId = decoded[7];
    role.serverName = decoded[8];
    role.gameRoleName = decoded[6];
    role.gameRoleID = decoded[5];
    // The command carries nothing for this and the following role fields, so they get fixed texts.
    role.gameUserBalance = "0";
    role.vipLevel = "0";
    role.gameUserLevel = "1";
    role.partyName = "";
    role.creatTime = "1580105921";
    role.fightPower = "10000";
    role.profession = "法师";
    order.goodsID = "348";
    order.productName = decoded[3];
    order.cpOrderID = decoded[1];
    // With a count of one, the unit price and the total amount are the same number.
    order.count = 1;
    order.amount = amount;
    order.productDesc = decoded[2];
    // The order id travels a second time in the extra parameters.
    order.extrasParams = decoded[1];
    order.price = amount;
    order.quantifier = "";
    logPlain("**************************RelvoSDK订单数据**************************" + describeOrder(order));
    logPlain("**************************RelvoSDK角色数据**************************" + describeRole(role));

    platform::RelvoSDK& relvo = platform::RelvoSDK::defaultInstance();
    // The order was logged above, so the log shows the goods id from before this replacement.
    if (relvo.channelType() == kProductListChannel)
        order.goodsID = "productlist.name";
    int result = relvo.payOrderInfo(order, role);
    // Zero means only that the payment was started; its outcome comes later through
    // relvoQpRechargeResult.
    if (result == 0) {
        logStep("RelvoSDK拉起支付成功");
        return;
    }
    logStep("RelvoSDK拉起支付失败", std::to_string(result));
    m_creatSuccesscallBack = AccountDictionary::make({{"code", "1"},
                                                      {"msg", "支付成功"},
                                                      {"orderId", order.cpOrderID},
                                                      {"gameRole", role.gameRoleID},
                                                      {"productName", order.productName},
                                                      {"productDesc", order.productDesc},
                                                      {"cpOrderId", order.cpOrderID}});
}

void VIZeriVURWebView::postPaymentNotice(const AccountDictionary& dictionary)
{
    // The entries are copied into the user info. The object posted beside it is the address of the
    // caller's dictionary, which can be a temporary, as in wxpaySuccess, so an observer must not
    // keep that pointer.
    platform::UserInfo info(dictionary.entries().begin(), dictionary.entries().end());
    platform::NotificationCenter::defaultCenter().post(WXPaymentNotice, &dictionary, info);
}

// Turns RelvoSDK's result notification into a delegate call. The "error" text is read as a number,
// so "-401" becomes a cancellation with the code "401".
void VIZeriVURWebView::relvoQpRechargeResult(const platform::Notification& notification)
{
    auto found = notification.userInfo.find("error");
    std::optional<std::string_view> error;
    // A view into the notification's own text, valid while the notification lives, which covers
    // its use below.
    if (found != notification.userInfo.end())
        error = found->second;
    std::string info = describeDictionary(notification.userInfo);
    auto delegate = outLoginDelegate();
    switch (intValueOf(error)) {
    case 0:
        logPlain("**************************用户充值成功**************************" + info);
        if (delegate)
            delegate->onPaySuccessCallback(m_creatSuccesscallBack);
        break;
    case -401:
        logPlain("**************************用户取消充值**************************" + info);
        if (delegate)
            delegate->onPayFaildCallback(AccountDictionary::make({{"code", "401"}, {"msg", "取消支付"}}));
        break;
    case -400:
        logPlain("**************************用户充值失败**************************" + info);
        if (delegate)
            delegate->onPayFaildCallback(AccountDictionary::make({{"code", "400"}, {"msg", "支付失败"}}));
        break;
    case -402:
        logPlain("**************************用户充值结果未知**************************" + info);
        // An unknown outcome also arrives through the failure callback; only the code "402" tells
        // the host that the payment may still have gone through.
        if (delegate)
            delegate->onPayFaildCallback(AccountDictionary::make({{"code", "402"}, {"msg", "支付结果未知"}}));
        break;
    // Other numbers are neither logged nor reported to the delegate.
    default:
        break;
    }
}

void VIZeriVURWebView::didStartProvisionalNavigation(platform::WebView&, const platform::Navigation&)
{
    auto delegate = platform::Application::shared().delegate();
    // The indicator is shared by the process. Each of the three methods that end a navigation
    // hides it; a new way of ending one must do so too, or it stays on the screen.
    platform::ProgressIndicator::shared().show(delegate ? delegate->window() : nullptr);
}

void VIZeriVURWebView::didFinishNavigation(platform::WebView&, const platform::Navigation&)
{
    platform::ProgressIndicator::shared().hide();
}

void VIZeriVURWebView::didFailNavigation(platform::WebView& webView, const platform::Navigation& navigation,
                                         const platform::WebError& error)
{
    logPlain("提交发生错误：" + std::to_string(error.code) + " " + error.description + " "
             + loggableUrl(navigation.url));
    platform::ProgressIndicator::shared().hide();
    // Errors other than a cancellation end here, logged and with the indicator hidden, and are not
    // retried.
    if (error.code != kCancelledCode)
        return;
    // A cancelled page is loaded again once; a reload that is cancelled too stays as it is.
    if (navigation.identifier == m_reloadedNavigation) {
        logPlain("VIZeriVURWebView: the reloaded page was cancelled again; it is not reloaded");
        return;
    }
    // Remembers which navigation is the reload, which stops a loop: if navigation 7 is cancelled
    // and its reload is 8, a cancelled 8 is left alone. A later navigation 9 has another
    // identifier and gets a reload of its own.
    m_reloadedNavigation = webView.reload();
}

void VIZeriVURWebView::didFailProvisionalNavigation(platform::WebView&, const platform::Navigation& navigation,
                                                    const platform::WebError& error)
{
    // A page that fails while still provisional is only logged, whatever the code; unlike
    // didFailNavigation, nothing here reloads it.
    logPlain("页面加载失败：" + std::to_string(error.code) + " " + error.description + " "
             + loggableUrl(navigation.url));
    platform::ProgressIndicator::shared().hide();
}

} // namespace ostrel
