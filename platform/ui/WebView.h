#pragma once

// Stands in for a system web view: a view that shows one web page at a time.
// Every navigation, whether asked for by the host (loadRequest, reload), by the
// page (its script setting its location) or by a test playing a person's link
// tap, is first put to the navigation delegate, which answers allow or cancel.
// An allowed main-frame navigation starts a load: it is fetched through
// platform/net with the view's user agent, on a network thread of the view's
// own, and committed on the main thread; the committed document is handed to
// the page runner, if one is attached. Only http and https are fetched; other
// schemes fail as unsupported (-1002). A load that a newer one supersedes, or
// that is stopped, fails with the cancelled code -999. Sub-frame navigations
// are put to the delegate like any other and recorded, but there are no frames
// to load them into. Main thread only.

#include "platform/net/UrlRequest.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::platform {

class WebView;

enum class NavigationType { LinkActivated, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
enum class NavigationActionPolicy { Cancel, Allow };

// What the delegate is asked about.
struct NavigationAction {
    // The request's URL as given.
    std::string url;
    NavigationType type = NavigationType::Other;
    bool targetIsMainFrame = true;
    // The URL of the page that asked; empty when no page is shown (the host's first load).
    std::string sourceUrl;
};

// One load, as the delegate's start, finish and failure calls name it.
struct Navigation {
    std::uint64_t identifier = 0;
    std::string url;
    // The HTTP status the committed document came with (an error page commits as any other);
    // 0 before a commit and for documents that came without one.
    long statusCode = 0;
};

struct WebError {
    int code = 0;
    std::string description;
    std::string url;
};

class WebNavigationDelegate {
public:
    virtual ~WebNavigationDelegate() = default;
    // Must call decisionHandler once, now or on a later turn.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 std::function<void(NavigationActionPolicy)> decisionHandler) = 0;
    virtual void didStartProvisionalNavigation(WebView&, const Navigation&) { }
    virtual void didFinishNavigation(WebView&, const Navigation&) { }
    // A load that failed after its document was committed.
    virtual void didFailNavigation(WebView&, const Navigation&, const WebError&) { }
    // A load that failed before anything was committed.
    virtual void didFailProvisionalNavigation(WebView&, const Navigation&, const WebError&) { }
};

// What runs a committed document: a layer above (the runtime's script page) attaches one.
class WebPageRunner {
public:
    struct Evaluation {
        // The completion value as text; none for undefined and null, or after an error.
        std::optional<std::string> result;
        std::optional<std::string> error;
    };

    virtual ~WebPageRunner() = default;
    // The document of `url` was committed in the view: run it. Navigations the page asks for go
    // back through WebView::navigateFromPage.
    virtual void runDocument(WebView& webView, const std::string& url, const std::string& html) = 0;
    // Evaluates a script in the page shown (a blank page before the first document).
    virtual Evaluation evaluate(WebView& webView, const std::string& script) = 0;
    // The view goes away: stop timers and anything else that would call back.
    virtual void detach() { }
};

class WebView : public View {
public:
    // What the view sends without a custom agent.
    static const std::string& defaultUserAgent();
    // Bodies past this size fail the load rather than fill memory.
    static constexpr std::int64_t kMaxDocumentBytes = 16 * 1024 * 1024;

    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    std::shared_ptr<WebNavigationDelegate> navigationDelegate() const { return m_delegate.lock(); }
    void setNavigationDelegate(const std::shared_ptr<WebNavigationDelegate>& delegate) { m_delegate = delegate; }
    // Empty: the default agent is sent.
    const std::string& customUserAgent() const { return m_customUserAgent; }
    void setCustomUserAgent(const std::string& agent) { m_customUserAgent = agent; }
    // The agent requests and the page see now.
    std::string userAgent() const { return m_customUserAgent.empty() ? defaultUserAgent() : m_customUserAgent; }

    const std::shared_ptr<WebPageRunner>& pageRunner() const { return m_runner; }
    void setPageRunner(std::shared_ptr<WebPageRunner> runner);

    // Asks the delegate, then loads. Answers the navigation's identifier (also for one the delegate
    // then cancels).
    std::uint64_t loadRequest(const UrlRequest& request);
    // Loads the page shown again (or the last one asked for when none was committed); 0 when there
    // is nothing to reload.
    std::uint64_t reload();
    // Stops the load in progress: it fails provisionally with -999.
    void stopLoading();
    bool isLoading() const { return m_provisional.has_value(); }
    // The URL of the document committed last; empty before the first.
    const std::string& url() const { return m_url; }
    // The back list: the pages committed before the one shown. Going back is a back-forward
    // navigation to the previous page, put to the delegate like any other; once committed it
    // takes that page off the list.
    bool canGoBack() const { return !m_backList.empty(); }
    std::uint64_t goBack();

    // Evaluates in the page on a later turn; without a runner the completion gets an error.
    using EvaluationCompletion =
        std::function<void(const std::optional<std::string>& result, const std::optional<WebError>& error)>;
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completion);

    // The page asks to go to `url` (its script set its location): a navigation like any other.
    std::uint64_t navigateFromPage(const std::string& url, NavigationType type = NavigationType::Other,
                                   bool mainFrame = true);

    // --- What a test plays and reads. ---
    enum class LoadState { Refused, Started, Finished, Failed };
    struct Load {
        std::uint64_t identifier = 0;
        std::string url;
        bool mainFrame = true;
        NavigationType type = NavigationType::Other;
        LoadState state = LoadState::Started;
        // The agent the request carried (fetched loads only).
        std::string userAgent;
        bool fetched = false;
        int errorCode = 0;
    };
    // Every navigation put to the delegate, in order, with what became of it.
    const std::vector<Load>& loads() const { return m_loads; }
    // A person's tap on a link, or the page's script navigating, in the main frame or a sub frame.
    std::uint64_t playNavigationForTesting(const std::string& url, NavigationType type, bool mainFrame);
    // Fails the load in progress provisionally; with none, fails the committed page's navigation
    // (as a cancelled subresource or a stopped page does). False when there is neither.
    bool failLoadForTesting(int code);

private:
    struct Fetcher;
    struct Provisional {
        std::uint64_t identifier = 0;
        std::string url;
    };

    std::uint64_t navigate(const UrlRequest& request, NavigationType type, bool mainFrame);
    void decided(std::uint64_t identifier, UrlRequest request, bool mainFrame, NavigationActionPolicy policy);
    void startLoad(std::uint64_t identifier, UrlRequest request);
    // Any HTTP answer commits, as a browser shows an error page's document too.
    void fetched(std::uint64_t identifier, int errorCode, std::string body, long statusCode = 0);
    void failProvisional(int code, const std::string& description);
    Load* loadWithIdentifier(std::uint64_t identifier);

    // Points at this view until it is destroyed; work queued for a later turn checks it.
    std::shared_ptr<WebView*> m_alive;
    std::weak_ptr<WebNavigationDelegate> m_delegate;
    std::string m_customUserAgent;
    std::shared_ptr<WebPageRunner> m_runner;
    std::string m_url;
    std::uint64_t m_committedIdentifier = 0;
    std::string m_lastRequestedUrl;
    std::optional<Provisional> m_provisional;
    std::uint64_t m_nextIdentifier = 1;
    std::vector<Load> m_loads;
    std::unique_ptr<Fetcher> m_fetcher;
    std::vector<std::string> m_backList;
};

} // namespace ostrel::platform
