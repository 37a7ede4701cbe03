#pragma once

// The native sides of ostrel_native's request and resource functions:
// loadResource (through the disk cache), loadResourceSync, httpRequest (a get
// answered from memory), abortNetworkTask and readResource (a file already on
// the device, read on a worker or at once); and the path rules that keep what
// script names inside the game's roots. Main thread, except the read step of
// an asynchronous readResource.

#include "runtime/core/RequestInfo.h"
#include "runtime/script/Variant.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

class BoundObject;
class INetwork;
class ResourceLocator;
class ScriptRegistry;
class WebLibrary;

// The code of a method text that is no HTTP token (empty, blanks, CR or LF, separators):
// such a request is refused, never sent.
constexpr std::int32_t kRefusedMethod = -1;

// The method code of a method text: get 0, post 4, head 3, put 6 (any case); any other HTTP
// token 7, sent as it is given (DELETE, PATCH, OPTIONS, ...); anything else kRefusedMethod.
std::int32_t methodCode(const std::string& method);

// The file path that a path taken from script names, normalised: a relative resource name
// that stays inside its root, or an absolute path that, with symbolic links followed, lies
// inside the work directory (game files and cache), the preload directory or the bundle.
// False for anything else, an empty path and a path holding NUL. The preload directory is
// the locator's; without one it is not a root.
bool scriptReadablePath(const std::string& path, std::string* normalised, ResourceLocator* resources = nullptr);

// loadResource, loadResourceSync, httpRequest, abortNetworkTask and readResource, on the
// library's network; and require's script locator.
void registerScriptRequests(ScriptRegistry& registry, WebLibrary& library);

namespace OstrelNative {

// Request id, or -1 when nothing was sent (no callback object, no network, a method that is
// no token).
std::int32_t loadResource(INetwork* network, const std::string& url, const std::string& method,
                          const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                          std::uint32_t timeout);
std::int32_t loadResourceSync(INetwork* network, const std::string& url, const std::string& method,
                              const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                              std::uint32_t timeout);
std::int32_t httpRequest(INetwork* network, const std::string& url, const std::string& method,
                         const std::string& headers, const Variant& body, bool binary, BoundObject* callback,
                         std::uint32_t timeout);
void abortNetworkTask(INetwork* network, std::int32_t id);
// type 1 reads bytes (an ArrayBuffer), any other type text in the charset of the cached answer.
void readResource(INetwork* network, const std::string& url, BoundObject* callback, std::int32_t type,
                  bool asynchronous);
// The engine's script locator: require's path through the resource locator and the path rules;
// an answer held in memory while it is delivered gives its text in `source` instead.
void locateScript(INetwork* network, const std::string& path, std::string* filePath, std::string* charset,
                  std::optional<std::string>* source = nullptr);

} // namespace OstrelNative

} // namespace ostrel
