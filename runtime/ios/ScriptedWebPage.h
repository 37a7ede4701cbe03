#pragma once

// Runs the documents of a platform web view: the small script world a web page
// of the account SDK needs, in a JavaScriptCore context of its own, never the
// game's (no ostrel_native, no storage). Each committed document gets a fresh
// context in which its inline scripts run in document order; a script that
// throws is logged and ends there, and the next one runs. The page sees
// `navigator.userAgent` (the view's agent), `location` (`href`, `assign`,
// `replace`: each navigates the main frame through the view's navigation
// delegate, on a later turn as a browser does), `console.log` and `setTimeout`
// (on the main run loop's timers). Scripts with a source address are not
// fetched. Main thread only.

#include "platform/ui/WebView.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::platform {
class RunLoopTimer;
}

namespace ostrel {

class ScriptedWebPage : public platform::WebPageRunner, public std::enable_shared_from_this<ScriptedWebPage> {
public:
    struct InlineScript {
        std::string text;
        // 1-based line of the script's text in the document.
        int line = 1;
    };

    static std::shared_ptr<ScriptedWebPage> create();
    // Makes a page and sets it as the view's runner.
    static std::shared_ptr<ScriptedWebPage> attach(platform::WebView& view);

    ~ScriptedWebPage() override;
    ScriptedWebPage(const ScriptedWebPage&) = delete;
    ScriptedWebPage& operator=(const ScriptedWebPage&) = delete;

    void runDocument(platform::WebView& webView, const std::string& url, const std::string& html) override;
    Evaluation evaluate(platform::WebView& webView, const std::string& script) override;
    void detach() override;

    // The document's scripts without a source address and of a script type, in document order.
    static std::vector<InlineScript> inlineScripts(const std::string& html);

    // The document running now ("about:blank" before the first).
    const std::string& documentUrl() const { return m_url; }
    std::size_t pendingTimerCount() const { return m_timers.size(); }

private:
    ScriptedWebPage() = default;
    struct Callbacks;
    friend struct Callbacks;

    void makeContext(const std::string& url);
    void releaseContext();
    // Runs one script; false when it threw (the exception is logged).
    bool run(const std::string& text, int line, JSValueRef* result);
    void logException(JSValueRef exception, const char* what);
    // The page asks for another address: resolved against the document and put to the view later.
    void navigate(const std::string& target);
    std::uint32_t setTimeout(JSObjectRef function, double delayMs);
    void fireTimer(std::uint32_t id);

    platform::WebView* m_view = nullptr;
    JSGlobalContextRef m_context = nullptr;
    std::string m_url = "about:blank";
    // Grows with every document, so work queued by an older one is dropped.
    std::uint64_t m_generation = 0;
    struct Timer {
        std::shared_ptr<platform::RunLoopTimer> timer;
        JSObjectRef function = nullptr;
    };
    std::map<std::uint32_t, Timer> m_timers;
    std::uint32_t m_nextTimer = 1;
};

} // namespace ostrel
