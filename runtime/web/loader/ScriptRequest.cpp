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
#include "runtime/web/loader/ResourceBody.h"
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
    ResourceBody body;
    std::int32_t type = 0;
    std::optional<ByteBuffer> bytes;

    void read() { bytes = body.read(type == 1); }

    void deliver(BoundObject* callback) const
    {
        if (!bytes) {
            callMethodWithString(callback, kNameOnError, std::string());
            return;
        }
        if (type == 1) {
            std::uint64_t size = bytes->empty() ? 0 : bytes->size();
            if (size > std::numeric_limits<std::uint32_t>::max())
                size = 0;
            Variant arguments[1] = {
                Variant::fromBuffer(Variant::ArrayBufferBytes, bytes->data(), static_cast<std::uint32_t>(size))};
            callScriptMethodById(callback, Variant::Ignore, kNameOnSuccess, 1, arguments);
            return;
        }
        if (bytes->empty()) {
            callMethodWithCString(callback, kNameOnSuccess, nullptr);
            return;
        }
        // Every byte, NULs too, as a browser's responseText has them.
        Variant arguments[1] = {
            Variant::fromString(reinterpret_cast<const char*>(bytes->data()), static_cast<std::size_t>(bytes->size()))};
        callScriptMethodById(callback, Variant::Ignore, kNameOnSuccess, 1, arguments);
    }
};

// What script may read for `name`: the answer the network gives for it (held in memory, or a
// file of the game), by the rules of scriptReadablePath. `what` names the reader in the log.
ResourceBody scriptBody(INetwork* network, const std::string& name, bool text, const char* what, LogLevel level)
{
    ResourceLocator* resources = locatorOf(network);
    auto fileOf = [network, resources, what, level](const std::string& wanted) {
        std::string local = localPathOf(network, wanted);
        std::string safe;
        if (!scriptReadablePath(local, &safe, resources)) {
            if (!local.empty())
                nativeLog(level, "%s: %s is outside the game", what, urlForLog(wanted).c_str());
            safe.clear();
        }
        return safe;
    };
    if (resources)
        return resources->body(name, text, fileOf);
    std::string path = fileOf(name);
    return path.empty() ? ResourceBody() : ResourceBody::fromFile(path, {}, {});
}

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
    job->body = scriptBody(network, url, type != 1, "readResource", LogLevel::Warning);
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
    ResourceBody body = scriptBody(network, path, true, "require", LogLevel::Error);
    if (body.inMemory() && source) {
        std::optional<ByteBuffer> bytes = body.read(false);
        source->emplace(reinterpret_cast<const char*>(bytes->data()), static_cast<std::size_t>(bytes->size()));
        return;
    }
    if (filePath)
        *filePath = body.inMemory() ? std::string() : body.path();
    if (charset)
        *charset = body.charset();
}

} // namespace OstrelNative

} // namespace ostrel
