/*
 * Takes a web view's navigations from request to page: each is recorded and put to the delegate,
 * if there is one, and an allowed main-frame one becomes the provisional load. Its bytes are
 * gathered on the session's queue, and the main thread commits or fails it. The identifier given
 * in navigate ties these steps together, and a result that no longer matches the provisional load
 * is dropped. Callbacks that may outlive the view hold m_alive, a shared cell with the view's
 * address that the destructor sets to null.
 */
#include "platform/ui/WebView.h"

#include "platform/loop/RunLoop.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionDataTask.h"
#include "platform/net/UrlSessionDelegate.h"
#include "platform/net/UrlSessionQueue.h"

#include <map>
#include <mutex>

namespace ostrel::platform {

namespace {

constexpr int kCancelled = static_cast<int>(UrlError::Cancelled);
constexpr int kUnsupportedUrl = static_cast<int>(UrlError::UnsupportedUrl);

// The scheme of an absolute URL, lower-cased; empty when the text has none.
std::string schemeOf(const std::string& url)
{
    std::string scheme;
    for (char c : url) {
        if (c == ':')
            return scheme;
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && (scheme.empty() || !other))
            return {};
        scheme += static_cast<char>(letter && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return {};
}

std::string describe(int code)
{
    switch (code) {
    case kCancelled:
        return "cancelled";
    case kUnsupportedUrl:
        return "unsupported URL";
    default:
        return "the load failed with code " + std::to_string(code);
    }
}

} // namespace

// The view's network side: one session on a queue (thread) of its own. Results go back to the
// main thread, where they are dropped once the view is gone.
struct WebView::Fetcher : UrlSessionDelegate {
    struct Pending {
        std::uint64_t identifier = 0;
        std::string body;
        long statusCode = 0;
    };

    explicit Fetcher(std::shared_ptr<WebView*> alive)
        : link(std::move(alive))
        , session(UrlSession::create(queue, this))
    {
    }
    // Runs before any member is destroyed, so the mutex and the map still exist while the session
    // is cancelled.
    ~Fetcher() override { session->invalidateAndCancel(); }

    std::shared_ptr<UrlSessionDataTask> fetch(std::uint64_t identifier, UrlRequest request)
    {
        request.maxBodyLength = kMaxDocumentBytes;
        auto task = session->dataTask(std::move(request));
        {
            // The entry goes in before resume, since the callbacks find it by the task's address
            // from the queue's thread and would otherwise make one without an identifier.
            std::lock_guard lock(mutex);
            pending[task.get()].identifier = identifier;
        }
        task->resume();
        return task;
    }

    void didReceiveResponse(UrlSessionDataTask& task, const UrlResponse& response) override
    {
        std::lock_guard lock(mutex);
        pending[&task].statusCode = response.statusCode;
    }
    bool didReceiveData(UrlSessionDataTask& task, const std::uint8_t* bytes, std::size_t length) override
    {
        std::lock_guard lock(mutex);
        pending[&task].body.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    void didComplete(UrlSessionDataTask& task, UrlError error) override
    {
        Pending done;
        {
            std::lock_guard lock(mutex);
            auto it = pending.find(&task);
            if (it == pending.end())
                return;
            done = std::move(it->second);
            pending.erase(it);
        }
        // Captures the link, not this, because the fetcher may be gone by the time the main thread
        // runs it. The view pointer is read there, on the thread that clears it.
        dispatchMain([link = link, done = std::move(done), error]() mutable {
            if (WebView* view = *link)
                view->fetched(done.identifier, static_cast<int>(error), std::move(done.body), done.statusCode);
        });
    }

    std::shared_ptr<WebView*> link;
    // Declared before the session, which must be invalidated before its queue goes.
    UrlSessionQueue queue {"ostrel.webview"};
    std::shared_ptr<UrlSession> session;
    std::mutex mutex;
    std::map<UrlSessionDataTask*, Pending> pending;
    std::shared_ptr<UrlSessionDataTask> current;
};

const std::string& WebView::defaultUserAgent()
{
    static const std::string agent = "Mozilla/5.0 (Linux; Ostrel) OstrelWebView/1.0 Mobile";
    return agent;
}

WebView::WebView(const Rect& frame)
    : View(frame)
    , m_alive(std::make_shared<WebView*>(this))
{
}

// The cell is cleared first, so results already waiting for the main thread find no view; then the
// session goes, and the runner is detached last.
WebView::~WebView()
{
    *m_alive = nullptr;
    m_fetcher.reset();
    if (m_runner)
        m_runner->detach();
}

void WebView::setPageRunner(std::shared_ptr<WebPageRunner> runner)
{
    if (m_runner && m_runner != runner)
        m_runner->detach();
    m_runner = std::move(runner);
}

std::uint64_t WebView::loadRequest(const UrlRequest& request)
{
    return navigate(request, NavigationType::Other, true);
}

std::uint64_t WebView::reload()
{
    // With no page committed yet, the last requested address is tried again, so a first load that
    // failed can be repeated.
    std::string url = !m_url.empty() ? m_url : m_lastRequestedUrl;
    if (url.empty())
        return 0;
    UrlRequest request;
    request.url = url;
    return navigate(request, NavigationType::Reload, true);
}

std::uint64_t WebView::goBack()
{
    if (m_backList.empty())
        return 0;
    // The entry stays in the list until the page arrives: fetched removes it, so a failed return
    // loses no history.
    UrlRequest request;
    request.url = m_backList.back();
    return navigate(request, NavigationType::BackForward, true);
}

void WebView::stopLoading()
{
    if (m_provisional)
        failProvisional(kCancelled, describe(kCancelled));
}

std::uint64_t WebView::navigateFromPage(const std::string& url, NavigationType type, bool mainFrame)
{
    UrlRequest request;
    request.url = url;
    return navigate(request, type, mainFrame);
}

std::uint64_t WebView::playNavigationForTesting(const std::string& url, NavigationType type, bool mainFrame)
{
    return navigateFromPage(url, type, mainFrame);
}

// Records the navigation before asking the delegate, so even a refused one has its entry. The
// returned identifier may name a load that is still undecided, or one that has already ended.
std::uint64_t WebView::navigate(const UrlRequest& request, NavigationType type, bool mainFrame)
{
    std::uint64_t identifier = m_nextIdentifier++;
    if (mainFrame)
        m_lastRequestedUrl = request.url;
    Load load;
    load.identifier = identifier;
    load.url = request.url;
    load.mainFrame = mainFrame;
    load.type = type;
    load.state = LoadState::Started;
    m_loads.push_back(load);

    NavigationAction action {request.url, type, mainFrame, m_url};
    auto delegate = m_delegate.lock();
    if (!delegate) {
        decided(identifier, request, mainFrame, NavigationActionPolicy::Allow);
        return identifier;
    }
    // The delegate may answer later; the view must still be there then.
    auto answered = std::make_shared<bool>(false);
    delegate->decidePolicyForNavigationAction(*this, action,
                                              [alive = m_alive, identifier, request, mainFrame,
                                               answered](NavigationActionPolicy policy) {
                                                  // Only the first answer counts. The flag is shared,
                                                  // so copies of this callback see it too.
                                                  if (*answered || !*alive)
                                                      return;
                                                  *answered = true;
                                                  (*alive)->decided(identifier, request, mainFrame, policy);
                                              });
    return identifier;
}

void WebView::decided(std::uint64_t identifier, UrlRequest request, bool mainFrame, NavigationActionPolicy policy)
{
    Load* load = loadWithIdentifier(identifier);
    // A refusal stops here, so a load in progress and the current page stay as they are.
    if (policy == NavigationActionPolicy::Cancel) {
        if (load)
            load->state = LoadState::Refused;
        return;
    }
    if (!mainFrame) {
        // Nothing to load a frame into; the navigation stays recorded as allowed.
        if (load)
            load->state = LoadState::Finished;
        return;
    }
    startLoad(identifier, std::move(request));
}

void WebView::startLoad(std::uint64_t identifier, UrlRequest request)
{
    // A newer load supersedes the one in progress.
    if (m_provisional)
        failProvisional(kCancelled, describe(kCancelled));

    m_provisional = Provisional {identifier, request.url};
    if (auto delegate = m_delegate.lock())
        delegate->didStartProvisionalNavigation(*this, {identifier, request.url});
    // The delegate may have started another load meanwhile, or stopped this one.
    if (!m_provisional || m_provisional->identifier != identifier)
        return;

    std::string scheme = schemeOf(request.url);
    if (scheme != "http" && scheme != "https") {
        // Takes the same way as a network result, on a later turn, so the identifier check in
        // fetched drops it if another load has begun. "about:blank" ends here.
        dispatchMain([alive = m_alive, identifier] {
            if (WebView* view = *alive)
                view->fetched(identifier, kUnsupportedUrl, {});
        });
        return;
    }
    std::string agent = userAgent();
    request.setValue("User-Agent", agent);
    if (Load* load = loadWithIdentifier(identifier)) {
        load->userAgent = agent;
        load->fetched = true;
    }
    if (!m_fetcher)
        m_fetcher = std::make_unique<Fetcher>(m_alive);
    // The task already runs when it is stored, but its result reaches fetched through the main
    // thread's queue, after this assignment.
    m_fetcher->current = m_fetcher->fetch(identifier, std::move(request));
}

void WebView::fetched(std::uint64_t identifier, int errorCode, std::string body, long statusCode)
{
    // If load 3 has replaced load 2, a late result for 2 ends here, as does one for a load that
    // was stopped.
    if (!m_provisional || m_provisional->identifier != identifier)
        return;
    // The HTTP status does not decide this: a 404 that comes with errorCode 0 is committed, and
    // the status is passed on in the navigation.
    if (errorCode != 0) {
        failProvisional(errorCode, describe(errorCode));
        return;
    }
    Navigation navigation {identifier, m_provisional->url, statusCode};
    // Cleared before the runner and the delegate are called, so that either can start a new load
    // from there; the address was copied above.
    m_provisional.reset();
    if (m_fetcher)
        m_fetcher->current.reset();
    Load* committed = loadWithIdentifier(identifier);
    // On C with the list A, B, going back commits B and leaves A; C is not kept. Opening D from C
    // instead gives A, B, C, and a reload leaves the list alone.
    const bool back = committed && committed->type == NavigationType::BackForward && !m_backList.empty()
        && m_backList.back() == navigation.url;
    if (back)
        m_backList.pop_back();
    else if (!m_url.empty() && (!committed || committed->type != NavigationType::Reload))
        m_backList.push_back(m_url);
    m_url = navigation.url;
    m_committedIdentifier = identifier;
    if (committed)
        committed->state = LoadState::Finished;
    // Keeps the view alive while the page's script and the delegate run.
    std::shared_ptr<View> keep = weak_from_this().lock();
    // The page runs with its address and history already in place. The navigation is a local copy,
    // so the delegate gets this page's details even if the script starts another load.
    if (m_runner)
        m_runner->runDocument(*this, navigation.url, body);
    if (auto delegate = m_delegate.lock())
        delegate->didFinishNavigation(*this, navigation);
}

void WebView::failProvisional(int code, const std::string& description)
{
    // Needs a provisional load, as it is read unchecked. The copy lets the member be cleared
    // first, so the delegate can start a new load from its callback without this one failing
    // twice.
    Provisional failing = *m_provisional;
    m_provisional.reset();
    if (m_fetcher && m_fetcher->current) {
        m_fetcher->current->cancel();
        m_fetcher->current.reset();
    }
    if (Load* load = loadWithIdentifier(failing.identifier)) {
        load->state = LoadState::Failed;
        load->errorCode = code;
    }
    if (auto delegate = m_delegate.lock())
        delegate->didFailProvisionalNavigation(*this, {failing.identifier, failing.url},
                                               {code, description, failing.url});
}

bool WebView::failLoadForTesting(int code)
{
    if (m_provisional) {
        failProvisional(code, describe(code));
        return true;
    }
    if (m_url.empty())
        return false;
    if (Load* load = loadWithIdentifier(m_committedIdentifier)) {
        load->state = LoadState::Failed;
        load->errorCode = code;
    }
    if (auto delegate = m_delegate.lock())
        delegate->didFailNavigation(*this, {m_committedIdentifier, m_url}, {code, describe(code), m_url});
    return true;
}

void WebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion)
{
    // Answered on a later turn, as the page's process would answer.
    dispatchMain([alive = m_alive, script, completion = std::move(completion)] {
        // Read when the turn comes, not when the script was handed in, so a view that is gone by
        // then still gives the caller an answer.
        WebView* view = *alive;
        if (!completion)
            return;
        if (!view) {
            completion(std::nullopt, WebError {-1, "the web view is gone", {}});
            return;
        }
        if (!view->m_runner) {
            completion(std::nullopt, WebError {-1, "no page runs in this web view", view->m_url});
            return;
        }
        WebPageRunner::Evaluation evaluation = view->m_runner->evaluate(*view, script);
        if (evaluation.error)
            completion(evaluation.result, WebError {-1, *evaluation.error, view->m_url});
        else
            completion(evaluation.result, std::nullopt);
    });
}

WebView::Load* WebView::loadWithIdentifier(std::uint64_t identifier)
{
    for (Load& load : m_loads) {
        if (load.identifier == identifier)
            return &load;
    }
    return nullptr;
}

} // namespace ostrel::platform
