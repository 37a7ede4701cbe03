#include "runtime/web/loader/ScriptRequest.h"

#include "platform/foundation/AsciiCase.h"
#include "platform/net/UrlRequest.h"
#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/PlatformUtils.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/Url.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/loader/ScriptRequestCallback.h"

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <strings.h>

namespace ostrel {

namespace {

// Stored redirects a resolution follows before it gives up.
constexpr int kMaxStoredRedirects = 8;

using platform::equalsIgnoringAsciiCase;

bool insideRoot(const std::string& canonical, const std::string& root)
{
    if (root.empty())
        return false;
    std::error_code error;
    std::string base = std::filesystem::weakly_canonical(root, error).string();
    if (error || base.empty())
        return false;
    if (base.back() != '/')
        base += '/';
    return canonical.compare(0, base.size(), base) == 0;
}

ResourceLocator* locatorOf(INetwork* network)
{
    return network ? network->resourceLocator() : nullptr;
}

// The local path of what script names. A URL is resolved against the document first ("/a",
// "a", "../a", "//host/a" and absolute URLs alike) and its file is the locator's answer, with
// stored redirects followed. Only what does not name a file that way and is an absolute path
// is taken as a file itself: a body the network handed out by its path, such as an error page.
// Without a locator the text is taken as a path.
std::string localPathOf(INetwork* network, const std::string& url)
{
    ResourceLocator* resources = locatorOf(network);
    if (!resources)
        return url;
    std::string local;
    ResolvedResource resolved;
    std::string redirect;
    if (resources->resolveUrl(url, &resolved, &redirect)) {
        for (int hop = 0; resolved.state == ResourceState::Redirect && hop < kMaxStoredRedirects; ++hop) {
            std::string target = redirect;
            if (target.empty() || !resources->resolveUrl(target, &resolved, &redirect))
                break;
        }
        if (resolved.state != ResourceState::Redirect)
            local = resolved.path;
        // Anything but a download names a file that is there; a download's cache file may be.
        if (!local.empty() && (resolved.state != ResourceState::Download || isRegularFile(local)))
            return local;
    }
    return isAbsolutePath(url) ? url : local;
}

void fillBody(RequestInfo& info, const Variant& body)
{
    if (body.kind() == Variant::String && body.asText()) {
        // The whole text: a NUL inside it is part of the body, not its end.
        info.body.assign(body.asText(), body.count());
    } else if (Variant::isBufferKind(body.kind()) && body.asBytes()) {
        // Every byte of the view, also for arrays whose elements are wider than one byte.
        info.body.assign(body.asBytes(), body.byteLength());
    }
}

// An answer for a request that was never sent: onError, in a later frame for asynchronous
// callers as every network answer is.
void refuse(std::unique_ptr<RequestInfo> info, std::unique_ptr<ScriptRequestCallback> callback, bool async)
{
    RequestError error {.url = info->url, .path = {}, .status = 0, .code = RequestError::Code::NotSent};
    if (!async) {
        callback->onError(error);
        return;
    }
    std::shared_ptr<ScriptRequestCallback> shared(std::move(callback));
    AsyncTaskSystem::runOnMainThread([shared, error] { shared->onError(error); });
}

enum class Mode { Async, Sync, InMemory };

std::int32_t sendRequest(INetwork* network, Mode mode, const std::string& url, const std::string& method,
                         const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                         std::uint32_t timeout)
{
    if (!callback)
        return -1;
    auto info = std::make_unique<RequestInfo>();
    info->url = url;
    info->method = methodCode(method);
    info->methodName = method;
    if (mode == Mode::InMemory && info->method == RequestInfo::GetCached)
        info->method = RequestInfo::GetInMemory;
    info->addHeadersFromJson(headers);
    info->binary = binary ? 1 : 0;
    info->timeout = timeout;
    // A page's timeout bounds the whole request, counted from its send.
    info->deadline = timeout;
    fillBody(*info, body);
    auto answer = std::make_unique<ScriptRequestCallback>(url, callback);
    bool async = mode != Mode::Sync;

    // A method that is no token would break the request line; sent as anything else it
    // would do what the page did not ask for.
    if (info->method == kRefusedMethod) {
        nativeLog(LogLevel::Warning, "request method refused: %.32s", method.c_str());
        refuse(std::move(info), std::move(answer), async);
        return -1;
    }
    if (!network) {
        nativeLog(LogLevel::Error, "no network for the request of %s", urlForLog(url).c_str());
        refuse(std::move(info), std::move(answer), async);
        return -1;
    }
    if (!async)
        return network->requestSync(std::move(info), std::move(answer));
    return network->requestAsync(std::move(info), std::move(answer));
}

// One readResource call: the worker touches only this, never the callback object.
struct ReadJob {
    std::string path;
    std::string charset;
    std::int32_t type = 0;
    bool found = false;
    ByteBuffer bytes;
    // The bytes of an answer held in memory, taken on the main thread.
    bool held = false;

    void read()
    {
        if (held) {
            if (type != 1)
                bytes = FileUtils::decodeText(std::move(bytes), charset.empty() ? nullptr : charset.c_str(), path);
            return;
        }
        found = !path.empty() && FileUtils::fileExists(path);
        if (!found)
            return;
        if (type == 1)
            bytes = FileUtils::readFile(path, true);
        else
            bytes = FileUtils::readFile(path, false, charset.empty() ? nullptr : charset.c_str());
    }

    void deliver(BoundObject* callback) const
    {
        if (!found) {
            callMethodWithString(callback, kNameOnError, std::string());
            return;
        }
        if (type == 1) {
            std::uint64_t size = bytes.empty() ? 0 : bytes.size();
            if (size > std::numeric_limits<std::uint32_t>::max())
                size = 0;
            Variant arguments[1] = {
                Variant::fromBuffer(Variant::ArrayBufferBytes, bytes.data(), static_cast<std::uint32_t>(size))};
            callScriptMethodById(callback, Variant::Ignore, kNameOnSuccess, 1, arguments);
            return;
        }
        if (bytes.empty()) {
            callMethodWithCString(callback, kNameOnSuccess, nullptr);
            return;
        }
        // Text ends at its first NUL.
        const char* text = reinterpret_cast<const char*>(bytes.data());
        std::size_t length = strnlen(text, static_cast<std::size_t>(bytes.size()));
        callMethodWithString(callback, kNameOnSuccess, std::string(text, length));
    }
};

} // namespace

std::int32_t methodCode(const std::string& method)
{
    if (equalsIgnoringAsciiCase(method, "get"))
        return RequestInfo::GetCached;
    if (equalsIgnoringAsciiCase(method, "post"))
        return RequestInfo::Post;
    if (equalsIgnoringAsciiCase(method, "head"))
        return RequestInfo::Head;
    if (equalsIgnoringAsciiCase(method, "put"))
        return RequestInfo::Put;
    return platform::UrlRequest::isToken(method) ? RequestInfo::Other : kRefusedMethod;
}

bool scriptReadablePath(const std::string& path, std::string* normalised, ResourceLocator* resources)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    if (!isAbsolutePath(path)) {
        std::string plain;
        if (!FileUtils::normaliseRelativePath(path, plain) || plain.empty())
            return false;
        if (normalised)
            *normalised = plain;
        return true;
    }
    std::error_code error;
    std::string canonical = std::filesystem::weakly_canonical(path, error).string();
    if (error || canonical.empty())
        return false;
    bool inside = insideRoot(canonical, FileUtils::getWorkDirectory())
        || (resources && insideRoot(canonical, resources->preloadDir()))
        || insideRoot(canonical, getBundleResourcePath());
    if (!inside)
        return false;
    if (normalised)
        *normalised = canonical;
    return true;
}

namespace OstrelNative {

std::int32_t loadResource(INetwork* network, const std::string& url, const std::string& method,
                          const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                          std::uint32_t timeout)
{
    return sendRequest(network, Mode::Async, url, method, headers, body, binary, callback, timeout);
}

std::int32_t loadResourceSync(INetwork* network, const std::string& url, const std::string& method,
                              const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                              std::uint32_t timeout)
{
    return sendRequest(network, Mode::Sync, url, method, headers, body, binary, callback, timeout);
}

std::int32_t httpRequest(INetwork* network, const std::string& url, const std::string& method,
                         const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                         std::uint32_t timeout)
{
    return sendRequest(network, Mode::InMemory, url, method, headers, body, binary, callback, timeout);
}

void abortNetworkTask(INetwork* network, std::int32_t id)
{
    if (id < 0)
        return;
    if (network)
        network->abort(id);
}

void readResource(INetwork* network, const std::string& url, BoundObject* callback, std::int32_t type,
                  bool asynchronous)
{
    if (!callback)
        return;
    auto job = std::make_shared<ReadJob>();
    job->type = type;
    ResourceLocator* resources = locatorOf(network);
    // An answer handed over without being kept is read from memory while it is delivered; an
    // error page of one is named by the path it was handed over as.
    const ResourceLocator::HeldAnswer* answer = resources ? resources->heldAnswer(url) : nullptr;
    if (!answer && resources)
        answer = resources->heldAnswerAt(url);
    if (answer) {
        job->held = true;
        job->found = true;
        job->charset = answer->charset;
        job->bytes.assign(answer->body->data(), answer->body->size());
    } else {
        std::string local = localPathOf(network, url);
        if (!scriptReadablePath(local, &job->path, resources)) {
            job->path.clear();
            if (!local.empty())
                nativeLog(LogLevel::Warning, "readResource: %s is outside the game", urlForLog(url).c_str());
        }
        if (resources && !job->path.empty())
            job->charset = resources->charsetOf(url);
    }
    if (!asynchronous) {
        job->read();
        job->deliver(callback);
        return;
    }
    // The callback object stays with the main-thread half only.
    auto held = std::make_shared<ScriptRef<BoundObject>>(callback);
    AsyncTaskSystem::postTask([job, held] { job->deliver(held->get()); }, [job] { job->read(); });
}

void locateScript(INetwork* network, const std::string& path, std::string* filePath, std::string* charset,
                  std::optional<std::string>* source)
{
    if (ResourceLocator* resources = locatorOf(network); resources && source) {
        const ResourceLocator::HeldAnswer* answer = resources->heldAnswer(path);
        if (!answer)
            answer = resources->heldAnswerAt(path);
        if (answer) {
            ByteBuffer bytes;
            bytes.assign(answer->body->data(), answer->body->size());
            bytes = FileUtils::decodeText(std::move(bytes), answer->charset.empty() ? nullptr : answer->charset.c_str(),
                                          path);
            source->emplace(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
            return;
        }
    }
    std::string local = localPathOf(network, path);
    std::string safe;
    if (!scriptReadablePath(local, &safe, locatorOf(network))) {
        nativeLog(LogLevel::Error, "require: %s is outside the game", path.c_str());
        safe.clear();
    }
    if (filePath)
        *filePath = safe;
    if (charset) {
        ResourceLocator* resources = locatorOf(network);
        *charset = resources && !safe.empty() ? resources->charsetOf(path) : std::string();
    }
}

} // namespace OstrelNative

} // namespace ostrel
