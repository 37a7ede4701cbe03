/*
 * Mounts package archives and applies what they carry. Archive sources pass one scheme check
 * before they are mounted, and the subpackage host passes the same check after its place holders
 * are filled. Script archives are resolved through the resource locator and mounted from disk or
 * from memory. The start-up package must be mounted before game.json is read, as orientation and
 * host depend on it. A plugin gets a package list of its own, which lives only for the call.
 */
#include "runtime/web/loader/Archives.h"

#include "platform/app/Application.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/NativeContext.h"
#include "runtime/core/Options.h"
#include "runtime/core/PackageList.h"
#include "runtime/core/RuntimeOptions.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/Url.h"
#include "runtime/web/loader/GameJsonReader.h"
#include "runtime/web/loader/ResourceBody.h"
#include "runtime/web/loader/ResourceLocator.h"
#include "runtime/web/loader/ScriptRequest.h"
#include "runtime/web/storage/WebStorage.h"

#include <chrono>

namespace ostrel {

namespace {

struct OrientationName {
    const char* name;
    platform::Application::Orientation orientation;
};

// Matched exactly, case included. Plain "landscape" means the same as "landscapeRight"; a name not
// listed leaves the orientation alone.
constexpr OrientationName kOrientations[] = {
    {"portrait", platform::Application::Orientation::Portrait},
    {"landscape", platform::Application::Orientation::LandscapeRight},
    {"landscapeLeft", platform::Application::Orientation::LandscapeLeft},
    {"landscapeRight", platform::Application::Orientation::LandscapeRight},
};

} // namespace

bool archiveSourceAllowed(const std::string& source)
{
    Url url(source);
    // Text that does not parse as a URL is taken for a local path and let through; whether it may
    // be read is decided later, in loadArchive by scriptReadablePath.
    if (!url.isValid())
        return true;
    const std::string& scheme = *url.scheme();
    if (scheme == "http" || scheme == "https")
        return true;
    // Only the scheme: the rest of the text may carry a signed query.
    nativeLog(LogLevel::Error, "archive source refused: scheme \"%s\" is neither http nor https", scheme.c_str());
    return false;
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    // An empty text is found at every position, so the loop below would never end.
    if (placeholder.empty())
        return;
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // Stepping over the inserted value keeps a value that contains its own placeholder from
        // being replaced for ever: "{{A}}" filled with "x{{A}}" becomes "x{{A}}" once, and the
        // search goes on behind it.
        at += value.size();
    }
}

void setGameBaseUrl(ResourceLocator* locator, std::int32_t runMode, const std::string& url,
                    const RuntimeOptions& options)
{
    if (locator)
        locator->setGameUrl(url.c_str());
    // The storage is set up even without a locator.
    WebStorage::init(url.c_str(), runMode, options);
}

namespace OstrelNative {

bool loadArchive(const std::string& path, ResourceLocator* resources, const std::string& requiredEntry)
{
    if (!archiveSourceAllowed(path))
        return false;
    // Maps a name to a path script may read, or to an empty string when it may not. The locator
    // gets this function too, so both ways of making the body below follow the same rule.
    auto fileOf = [resources](const std::string& name) {
        std::string safe;
        return scriptReadablePath(name, &safe, resources) ? safe : std::string();
    };
    ResourceBody body = resources ? resources->body(path, false, fileOf) : ResourceBody::fromFile(fileOf(path), {}, {});
    if (body.empty()) {
        nativeLog(LogLevel::Error, "loadArchive: %s is outside the game", path.c_str());
        return false;
    }
    // A package the disk did not keep is mounted from the answer it came with.
    if (body.inMemory()) {
        ByteBuffer bytes;
        // The bytes are copied, since the mount takes a buffer it can own while the body keeps its
        // own.
        bytes.assign(body.bytes()->data(), body.bytes()->size());
        return FileUtils::mountPackageBytes(std::move(bytes), requiredEntry);
    }
    return FileUtils::mountPackage(body.path(), requiredEntry);
}

void loadStartupPackage(const RuntimeOptions& options)
{
    const std::optional<std::string>& entry = options.entry;
    // The tests run in this order so that a refused source is never mounted. On failure the
    // function returns early, and orientation and "wx.packHost" stay as they were.
    if (!entry || !archiveSourceAllowed(*entry) || !FileUtils::mountPackage(*entry)) {
        nativeLog(LogLevel::Error, "load package(%s) failed", entry ? entry->c_str() : "");
        return;
    }
    GameJsonReader reader;
    // A default orientation of 1 skips game.json's wish altogether.
    if (options.defaultOrientation != 1) {
        if (std::optional<std::string> wanted = reader.getString("deviceOrientation")) {
            for (const OrientationName& candidate : kOrientations) {
                if (*wanted == candidate.name) {
                    platform::Application::shared().setStatusBarOrientationForTesting(candidate.orientation);
                    break;
                }
            }
        }
    }
    if (const std::optional<std::string>& host = options.packHost) {
        std::string text = *host;
        if (std::optional<std::string> subpackages = reader.getString("subpackagesurl"))
            replaceAll(text, "{{JSON_SUBPACK_URL}}", *subpackages);
        if (options.gameId)
            replaceAll(text, "{{GAME_ID}}", *options.gameId);
        // Subpackages are fetched from this host: one of another scheme is dropped, so that
        // no subpackage is asked of it. The page reads it from the table.
        if (!archiveSourceAllowed(text))
            text.clear();
        setOptionValue("wx.packHost", text);
    }
}

void loadPlugin(IScriptEngine* engine, const std::optional<std::string>& path)
{
    // Taken before the mount, so the logged cost covers mounting, reading and running the plugin.
    auto started = std::chrono::steady_clock::now();
    if (!path || path->empty())
        return;
    PackageList plugin;
    if (!archiveSourceAllowed(*path) || !plugin.mountWithoutKey(*path)) {
        nativeLog(LogLevel::Error, "load plugin package(%s) failed", path->c_str());
        plugin.clear();
        return;
    }
    ByteBuffer source;
    // An empty plugin.js counts as a failure, like a missing one.
    if (!plugin.read("plugin.js", source) || source.empty()) {
        nativeLog(LogLevel::Error, "load plugin(%s) failed", path->c_str());
        return;
    }
    if (engine) {
        // The script gets its length from the buffer, as the bytes carry no terminating zero to
        // rely on.
        engine->evaluateScript(std::string(reinterpret_cast<const char*>(source.data()),
                                           static_cast<std::size_t>(source.size())),
                               "ostrel://native/plugin.js", 0);
    }
    plugin.clear();
    auto cost = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    nativeLog(LogLevel::Warning, "load plugin cost %ums", static_cast<unsigned>(cost.count()));
}

} // namespace OstrelNative

} // namespace ostrel
