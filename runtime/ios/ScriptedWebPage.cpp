/*
 * Runs the inline scripts of an HTML page in a JavaScriptCore context, with a small window,
 * navigator, location and console instead of a full DOM. runDocument makes a fresh context for the
 * address, extracts the scripts with Gumbo and runs them in document order; evaluate then works in
 * that same context. Script calls come back through Callbacks, which reach the page by the global
 * object's private data. Timers and navigations are deferred to the main loop and hold the page
 * weakly. m_generation changes with each new context and on detach, so a navigation queued by an
 * earlier document is dropped.
 */
#include "runtime/ios/ScriptedWebPage.h"

#include "platform/loop/RunLoop.h"
#include "platform/loop/RunLoopTimer.h"
#include "runtime/core/Log.h"
#include "runtime/core/Url.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ValueConversions.h"

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ostrel {

namespace {

std::string toStdString(JSStringRef string)
{
    std::size_t capacity = JSStringGetMaximumUTF8CStringSize(string);
    std::string text(capacity, '\0');
    // The count returned includes the terminating zero, so "abc" reports 4 and the text is cut to
    // 3. Zero means nothing was written and gives an empty string.
    std::size_t written = JSStringGetUTF8CString(string, text.data(), capacity);
    text.resize(written > 0 ? written - 1 : 0);
    return text;
}

std::string valueToString(JSContextRef ctx, JSValueRef value)
{
    // Conversion can run script, such as an object's own toString, and that may throw. The
    // exception is dropped, the copy is null and the caller gets an empty string.
    JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
    if (!string)
        return {};
    std::string text = toStdString(string);
    JSStringRelease(string);
    return text;
}

JSValueRef makeString(JSContextRef ctx, const std::string& text)
{
    return makeScriptString(ctx, text);
}

void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(ctx, object, key, value, kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
}

JSValueRef getProperty(JSContextRef ctx, JSObjectRef object, const char* name)
{
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSValueRef value = JSObjectGetProperty(ctx, object, key, nullptr);
    JSStringRelease(key);
    return value;
}

bool hasScheme(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // The first character must be a letter; digits, plus, minus and dot are accepted only
        // after it. So "data:x" has a scheme, while "dir/a:b" has none, because the slash comes
        // before the colon.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return false;
    }
    return true;
}

// A target relative to the document's address, as a browser resolves the common forms: absolute,
// scheme-relative, path-absolute, query, fragment and path-relative.
std::string resolve(const std::string& base, const std::string& target)
{
    if (hasScheme(target) || base.empty())
        return target;
    std::size_t schemeEnd = base.find("://");
    // A base such as about:blank has no authority to resolve against, so the target is passed on
    // as it came.
    if (schemeEnd == std::string::npos)
        return target;
    // Keeps the base's scheme with its colon: for an https base, schemeEnd is 5 and the first 6
    // characters, "https:", go before the target.
    if (target.rfind("//", 0) == 0)
        return base.substr(0, schemeEnd + 1) + target;
    std::size_t pathStart = base.find('/', schemeEnd + 3);
    // Without a slash after the host, the origin ends at the first query or fragment mark, or at
    // the end of the base, and the path counts as "/".
    std::string origin = pathStart == std::string::npos ? base.substr(0, base.find_first_of("?#", schemeEnd + 3))
                                                        : base.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    std::string pathOnly = path.substr(0, path.find_first_of("?#"));
    // An empty target means the document itself, with its query but without its fragment.
    if (target.empty())
        return base.substr(0, base.find('#'));
    if (target[0] == '/')
        return origin + target;
    if (target[0] == '?')
        return origin + pathOnly + target;
    if (target[0] == '#')
        return base.substr(0, base.find('#')) + target;
    // Everything after the last slash of the path is replaced. With the path "/dir/page.html?x=1"
    // and the target "next.html", pathOnly is "/dir/page.html", the kept part is "/dir/" and the
    // result ends in "/dir/next.html". The query is cut off first, so a slash inside it cannot be
    // taken for a directory.
    return origin + pathOnly.substr(0, pathOnly.rfind('/') + 1) + target;
}

// A missing or blank type means JavaScript, as in HTML. Blanks and tabs are dropped and letters
// lowered before the comparison, so " Text/JavaScript " matches. Other values, such as "module" or
// a type with a charset parameter, do not, and their elements are left out.
bool isScriptType(const char* type)
{
    if (!type)
        return true;
    std::string value;
    for (const char* c = type; *c; ++c) {
        if (*c != ' ' && *c != '\t')
            value += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    }
    return value.empty() || value == "text/javascript" || value == "application/javascript"
        || value == "application/x-javascript" || value == "text/ecmascript";
}

void collectScripts(const GumboNode* node, std::vector<ScriptedWebPage::InlineScript>& scripts)
{
    // Iterative, so a page of deeply nested elements cannot exhaust the stack.
    std::vector<const GumboNode*> stack {node};
    while (!stack.empty()) {
        const GumboNode* current = stack.back();
        stack.pop_back();
        if (current->type != GUMBO_NODE_ELEMENT && current->type != GUMBO_NODE_DOCUMENT)
            continue;
        const GumboVector& children = current->type == GUMBO_NODE_DOCUMENT ? current->v.document.children
                                                                           : current->v.element.children;
        if (current->type == GUMBO_NODE_ELEMENT && current->v.element.tag == GUMBO_TAG_SCRIPT) {
            const GumboVector& attributes = current->v.element.attributes;
            // Scripts with a src attribute are skipped whole, including any text inside them;
            // nothing is fetched here.
            if (gumbo_get_attribute(&attributes, "src"))
                continue;
            const GumboAttribute* type = gumbo_get_attribute(&attributes, "type");
            if (!isScriptType(type ? type->value : nullptr))
                continue;
            ScriptedWebPage::InlineScript script;
            // The tag's line serves an empty element. Otherwise the first text child's line
            // replaces it, so that the line numbers the engine reports match the HTML even when
            // the code begins below the tag.
            script.line = static_cast<int>(current->v.element.start_pos.line);
            bool first = true;
            for (unsigned i = 0; i < children.length; ++i) {
                auto* child = static_cast<const GumboNode*>(children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE
                    || child->type == GUMBO_NODE_CDATA) {
                    if (first)
                        script.line = static_cast<int>(child->v.text.start_pos.line);
                    first = false;
                    script.text += child->v.text.text;
                }
            }
            scripts.push_back(std::move(script));
            continue;
        }
        // Pushed last to first, because the stack hands back the latest entry first; scripts must
        // come out in document order. Counting i down to 1 and using i - 1 keeps the unsigned
        // index from wrapping when there are no children.
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
}

} // namespace

// The script surface: every callback finds its page through the global object's private data,
// which is cleared when the page lets the context go.
struct ScriptedWebPage::Callbacks {
    // Answers null once releaseContext has cleared the private data, which can happen while a
    // script still holds one of these functions. Each callback therefore has an answer for having
    // no page.
    static ScriptedWebPage* page(JSContextRef ctx)
    {
        return static_cast<ScriptedWebPage*>(JSObjectGetPrivate(JSContextGetGlobalObject(ctx)));
    }

    static JSValueRef setTimeout(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef args[],
                                 JSValueRef*)
    {
        ScriptedWebPage* self = page(ctx);
        // Only functions are accepted: a string of code, which browsers would evaluate, gets the
        // answer 0 and no timer.
        if (!self || count < 1 || !JSValueIsObject(ctx, args[0]))
            return JSValueMakeNumber(ctx, 0);
        JSObjectRef function = JSValueToObject(ctx, args[0], nullptr);
        if (!function || !JSObjectIsFunction(ctx, function))
            return JSValueMakeNumber(ctx, 0);
        // A missing delay is 0. One that cannot be converted becomes NaN, which
        // ScriptedWebPage::setTimeout also turns into 0.
        double delay = count > 1 ? JSValueToNumber(ctx, args[1], nullptr) : 0;
        return JSValueMakeNumber(ctx, self->setTimeout(function, delay));
    }

    static JSValueRef log(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef args[],
                          JSValueRef*)
    {
        std::string line;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0)
                line += ' ';
            line += valueToString(ctx, args[i]);
        }
        ScriptedWebPage* self = page(ctx);
        nativeLog(LogLevel::Info, "web page %s console: %s", self ? urlForLog(self->m_url).c_str() : "", line.c_str());
        return JSValueMakeUndefined(ctx);
    }

    static JSValueRef userAgent(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*)
    {
        ScriptedWebPage* self = page(ctx);
        // Read at each access, so a change of the view's user agent shows in a running page.
        // Without a view the platform's default answers.
        std::string agent = self && self->m_view ? self->m_view->userAgent() : platform::WebView::defaultUserAgent();
        return makeString(ctx, agent);
    }

    static JSValueRef href(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef*)
    {
        ScriptedWebPage* self = page(ctx);
        return makeString(ctx, self ? self->m_url : std::string());
    }

    static bool setHref(JSContextRef ctx, JSObjectRef, JSStringRef, JSValueRef value, JSValueRef*)
    {
        if (ScriptedWebPage* self = page(ctx))
            self->navigate(valueToString(ctx, value));
        // True tells the engine that the assignment was handled, so it does not go on to store a
        // property of its own. The value read back stays m_url until a new document is run.
        return true;
    }

    // Serves both location.assign and location.replace, so the two behave alike. Without an
    // argument nothing happens.
    static JSValueRef assign(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count, const JSValueRef args[],
                             JSValueRef*)
    {
        ScriptedWebPage* self = page(ctx);
        if (self && count > 0)
            self->navigate(valueToString(ctx, args[0]));
        return JSValueMakeUndefined(ctx);
    }

    static JSValueRef toString(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*)
    {
        ScriptedWebPage* self = page(ctx);
        return makeString(ctx, self ? self->m_url : std::string());
    }
};

std::shared_ptr<ScriptedWebPage> ScriptedWebPage::create()
{
    auto page = std::shared_ptr<ScriptedWebPage>(new ScriptedWebPage());
    // A blank context from the start lets evaluate run before any document has been loaded.
    page->makeContext("about:blank");
    return page;
}

std::shared_ptr<ScriptedWebPage> ScriptedWebPage::attach(platform::WebView& view)
{
    auto page = create();
    // The view is kept as a plain pointer with no ownership. detach clears it, and code that runs
    // later, such as a queued navigation, tests it first.
    page->m_view = &view;
    view.setPageRunner(page);
    return page;
}

ScriptedWebPage::~ScriptedWebPage()
{
    releaseContext();
}

std::vector<ScriptedWebPage::InlineScript> ScriptedWebPage::inlineScripts(const std::string& html)
{
    std::vector<InlineScript> scripts;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (!output)
        return scripts;
    // The scripts' text is copied into strings, because the parse tree they come from is destroyed
    // on the next line.
    collectScripts(output->document, scripts);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return scripts;
}

void ScriptedWebPage::makeContext(const std::string& url)
{
    // Goes first: the old timers' functions must be unprotected in the context they belong to,
    // before m_context is replaced.
    releaseContext();
    ++m_generation;
    m_url = url;

    static const JSStaticFunction globalFunctions[] = {{"setTimeout", Callbacks::setTimeout,
                                                        kJSPropertyAttributeDontEnum},
                                                       {nullptr, nullptr, 0}};
    JSClassDefinition globalDefinition = kJSClassDefinitionEmpty;
    globalDefinition.className = "Window";
    globalDefinition.staticFunctions = globalFunctions;
    // The global needs a class of its own not just for setTimeout: JavaScriptCore keeps private
    // data only for objects made from a class, and Callbacks::page depends on that data.
    JSClassRef globalClass = JSClassCreate(&globalDefinition);
    ScriptEngine::prepareThread();
    m_context = JSGlobalContextCreate(globalClass);
    // The context holds its own reference to the class, so the creating one can go at once. The
    // same holds for the classes of the objects below.
    JSClassRelease(globalClass);
    JSObjectRef global = JSContextGetGlobalObject(m_context);
    JSObjectSetPrivate(global, this);
    // window is the global object itself, so a variable set as window.x is also found as plain x.
    setProperty(m_context, global, "window", global);

    static const JSStaticValue navigatorValues[] = {{"userAgent", Callbacks::userAgent, nullptr,
                                                     kJSPropertyAttributeReadOnly},
                                                    {nullptr, nullptr, nullptr, 0}};
    JSClassDefinition navigatorDefinition = kJSClassDefinitionEmpty;
    navigatorDefinition.className = "Navigator";
    navigatorDefinition.staticValues = navigatorValues;
    // userAgent has no setter and is marked read-only, so a page cannot replace the value by
    // assignment.
    JSClassRef navigatorClass = JSClassCreate(&navigatorDefinition);
    setProperty(m_context, global, "navigator", JSObjectMake(m_context, navigatorClass, nullptr));
    JSClassRelease(navigatorClass);

    static const JSStaticValue locationValues[] = {{"href", Callbacks::href, Callbacks::setHref,
                                                    kJSPropertyAttributeNone},
                                                   {nullptr, nullptr, nullptr, 0}};
    static const JSStaticFunction locationFunctions[] = {{"assign", Callbacks::assign, kJSPropertyAttributeNone},
                                                         {"replace", Callbacks::assign, kJSPropertyAttributeNone},
                                                         {"toString", Callbacks::toString, kJSPropertyAttributeNone},
                                                         {nullptr, nullptr, 0}};
    JSClassDefinition locationDefinition = kJSClassDefinitionEmpty;
    locationDefinition.className = "Location";
    locationDefinition.staticValues = locationValues;
    locationDefinition.staticFunctions = locationFunctions;
    JSClassRef locationClass = JSClassCreate(&locationDefinition);
    setProperty(m_context, global, "location", JSObjectMake(m_context, locationClass, nullptr));
    JSClassRelease(locationClass);

    static const JSStaticFunction consoleFunctions[] = {{"log", Callbacks::log, kJSPropertyAttributeNone},
                                                        {nullptr, nullptr, 0}};
    JSClassDefinition consoleDefinition = kJSClassDefinitionEmpty;
    consoleDefinition.className = "Console";
    consoleDefinition.staticFunctions = consoleFunctions;
    JSClassRef consoleClass = JSClassCreate(&consoleDefinition);
    setProperty(m_context, global, "console", JSObjectMake(m_context, consoleClass, nullptr));
    JSClassRelease(consoleClass);
}

void ScriptedWebPage::releaseContext()
{
    // Timers go before the context, since unprotecting a function needs the context in which it
    // was protected. Invalidating stops the run loop from firing them later, and clearing the map
    // makes a late fireTimer find nothing.
    for (auto& [id, timer] : m_timers) {
        timer.timer->invalidate();
        if (m_context)
            JSValueUnprotect(m_context, timer.function);
    }
    m_timers.clear();
    if (!m_context)
        return;
    // Releasing drops only this page's reference, and the context may live on if something else
    // holds it. Clearing the private data first keeps its callbacks from reaching a page that has
    // let go.
    JSObjectSetPrivate(JSContextGetGlobalObject(m_context), nullptr);
    JSGlobalContextRelease(m_context);
    m_context = nullptr;
}

void ScriptedWebPage::runDocument(platform::WebView& webView, const std::string& url, const std::string& html)
{
    m_view = &webView;
    // Each document starts with a fresh global object, so variables and timers of the page before
    // do not carry over.
    makeContext(url);
    std::uint64_t generation = m_generation;
    for (const InlineScript& script : inlineScripts(html)) {
        // The result is ignored: a script that throws is logged by run and the following ones
        // still execute, as in a browser.
        run(script.text, script.line, nullptr);
        // A script cannot replace its own document synchronously, but stay safe if it ever does.
        if (generation != m_generation)
            return;
    }
}

// Runs in the context the document's scripts left behind, so it sees their globals. It needs a
// live context: create makes the first, and after detach there is none until runDocument makes
// another. An exception fills error and leaves result unset; a value of undefined or null leaves
// both as they were constructed, and other values are converted to text.
platform::WebPageRunner::Evaluation ScriptedWebPage::evaluate(platform::WebView& webView, const std::string& script)
{
    m_view = &webView;
    Evaluation evaluation;
    JSValueRef result = nullptr;
    JSStringRef text = jsStringFromUtf8Bytes(script.data(), script.size());
    JSValueRef exception = nullptr;
    result = JSEvaluateScript(m_context, text, nullptr, nullptr, 1, &exception);
    JSStringRelease(text);
    if (exception) {
        evaluation.error = valueToString(m_context, exception);
        return evaluation;
    }
    if (result && !JSValueIsUndefined(m_context, result) && !JSValueIsNull(m_context, result))
        evaluation.result = valueToString(m_context, result);
    return evaluation;
}

void ScriptedWebPage::detach()
{
    releaseContext();
    m_view = nullptr;
    // A navigation already queued on the main loop compares this number, so it is dropped even if
    // a view is attached again before it runs.
    ++m_generation;
}

bool ScriptedWebPage::run(const std::string& text, int line, JSValueRef* result)
{
    JSStringRef source = jsStringFromUtf8Bytes(text.data(), text.size());
    // The address and starting line are handed to the engine with the source, so errors are
    // reported against the page rather than counted from the start of the snippet.
    JSStringRef url = jsStringFromUtf8Bytes(m_url.data(), m_url.size());
    JSValueRef exception = nullptr;
    JSValueRef value = JSEvaluateScript(m_context, source, nullptr, url, line, &exception);
    JSStringRelease(url);
    JSStringRelease(source);
    if (exception) {
        logException(exception, "a script");
        return false;
    }
    // The value is handed out unprotected, so a caller that keeps it beyond the current call must
    // protect it.
    if (result)
        *result = value;
    return true;
}

void ScriptedWebPage::logException(JSValueRef exception, const char* what)
{
    std::string message = valueToString(m_context, exception);
    std::string line;
    // A script may throw a plain string or number, which has no line to read. For Error objects
    // the engine records a numeric "line"; without one the message is logged alone.
    if (JSValueIsObject(m_context, exception)) {
        JSObjectRef object = JSValueToObject(m_context, exception, nullptr);
        JSValueRef lineValue = getProperty(m_context, object, "line");
        if (JSValueIsNumber(m_context, lineValue))
            line = " (line " + valueToString(m_context, lineValue) + ")";
    }
    nativeLog(LogLevel::Warning, "web page %s: %s failed: %s%s", urlForLog(m_url).c_str(), what, message.c_str(),
              line.c_str());
}

void ScriptedWebPage::navigate(const std::string& target)
{
    // Resolved at once, while m_url is still the address of the document that asked; by the time
    // the queued call runs, the page may show another.
    std::string url = resolve(m_url, target);
    std::weak_ptr<ScriptedWebPage> weak = weak_from_this();
    std::uint64_t generation = m_generation;
    // A browser starts the navigation once the script has returned.
    platform::dispatchMain([weak, generation, url] {
        auto self = weak.lock();
        // Three things can have happened meanwhile: the page was destroyed, another document or a
        // detach changed the generation, or the view is gone. In each case the request has lost
        // its document and is ignored.
        if (!self || self->m_generation != generation || !self->m_view)
            return;
        self->m_view->navigateFromPage(url, platform::NavigationType::Other, true);
    });
}

std::uint32_t ScriptedWebPage::setTimeout(JSObjectRef function, double delayMs)
{
    // NaN, infinities and negative delays all become 0, so the function is called on a later turn
    // of the run loop, not from within setTimeout.
    if (!std::isfinite(delayMs) || delayMs < 0)
        delayMs = 0;
    // A delay past a day is a day: the run loop's clock arithmetic stays in range.
    delayMs = std::min(delayMs, 86400000.0);
    std::uint32_t id = m_nextTimer++;
    // The collector does not see references held in m_timers, so without protection a function
    // that only the timer refers to could be collected before it fires. fireTimer or
    // releaseContext undoes this.
    JSValueProtect(m_context, function);
    std::weak_ptr<ScriptedWebPage> weak = weak_from_this();
    auto interval = std::chrono::duration_cast<platform::RunLoopTimer::Duration>(
        std::chrono::duration<double, std::milli>(delayMs));
    // The callback carries the id instead of the function, so whether the timer still counts is
    // decided by the map when it fires. The weak pointer avoids a cycle between page and timer.
    auto timer = platform::RunLoopTimer::schedule(interval, false, [weak, id](platform::RunLoopTimer&) {
        if (auto self = weak.lock())
            self->fireTimer(id);
    });
    m_timers[id] = {timer, function};
    return id;
}

void ScriptedWebPage::fireTimer(std::uint32_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end() || !m_context)
        return;
    JSObjectRef function = it->second.function;
    // Each timer fires once, so its entry leaves the map before the call. The function pointer is
    // copied out first, and the script is then free to set new timers, which change the map while
    // it runs. Protection lasts until after the call.
    m_timers.erase(it);
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(m_context, function, nullptr, 0, nullptr, &exception);
    if (exception)
        logException(exception, "a timer");
    if (m_context)
        JSValueUnprotect(m_context, function);
}

} // namespace ostrel
