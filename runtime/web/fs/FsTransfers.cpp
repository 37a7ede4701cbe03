#include "runtime/web/fs/FsTransfers.h"

#include "runtime/core/AreaFiles.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/core/RuntimeSystem.h"
#include "runtime/core/Url.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/web/fs/FsTransferCallbacks.h"
#include "runtime/web/loader/ResourceLocator.h"

#include <memory>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace ostrel {

namespace {

constexpr const char* kNoSuchFile = "no such file or directory";
constexpr const char* kNoNetwork = "network unavailable";

void answerError(BoundObject* callbacks, const std::string& text)
{
    callMethodWithString(callbacks, kNameOnError, text);
}

void answerSuccess(BoundObject* callbacks, const std::string& text)
{
    callMethodWithString(callbacks, kNameOnSuccess, text);
}

std::string permissionDenied(const char* function, const std::string& path)
{
    return std::string(function) + ":fail permission denied, open \"" + path + "\"";
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Scheme, host and port, without user information and with the scheme's default port left
// out; empty for a URL without a host.
std::string originOf(const Url& url)
{
    if (!url.isValid() || !url.host() || url.host()->empty())
        return {};
    std::string host = *url.host();
    if (std::size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    const std::string& scheme = *url.scheme();
    if ((scheme == "http" && endsWith(host, ":80")) || (scheme == "https" && endsWith(host, ":443")))
        host.erase(host.rfind(':'));
    return scheme + "://" + host;
}

std::string baseUrlOf(INetwork* network)
{
    ResourceLocator* locator = network ? network->resourceLocator() : nullptr;
    return locator ? locator->baseUrl() : std::string();
}

// A subpackage travels over https, or over http from the server the game itself came from
// or from a host the deployment names: a page must not be able to plant an archive fetched
// in the clear from anywhere. Answers why not, or nothing when it may travel.
std::optional<std::string> subpackRefusal(const Url& url, INetwork* network, const std::vector<std::string>& hosts)
{
    if (!url.isValid())
        return std::string("not a valid URL");
    if (*url.scheme() == "https")
        return std::nullopt;
    if (*url.scheme() != "http")
        return *url.scheme() + " is no subpackage transport";
    std::string origin = originOf(url);
    std::string gameOrigin = originOf(Url(baseUrlOf(network)));
    if (!origin.empty() && origin == gameOrigin)
        return std::nullopt;
    std::string host = origin.substr(origin.find("://") + 3);
    std::string bareHost = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
    for (const std::string& allowed : hosts) {
        if (!allowed.empty() && (allowed == host || allowed == bareHost))
            return std::nullopt;
    }
    return "plain http from " + origin + ", which is neither the game's origin ("
        + (gameOrigin.empty() ? std::string("none: the game came from a local package") : gameOrigin)
        + ") nor a host of the option \"subpackHosts\"";
}

// A download's body is renamed onto its target by path when it has arrived: a target, or a
// directory on its way, that is there only through a link would put it outside the area.
bool reachedThroughALink(const ResolvedPath& target)
{
    struct stat info;
    if (::lstat(target.diskPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        return true;
    ResolvedPath parent = target;
    parent.diskPath = FileSystem::parentDirectoryOf(target.diskPath);
    return ::stat(parent.diskPath.c_str(), &info) == 0 && !AreaFiles::isDirectory(parent);
}

bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

} // namespace

std::int32_t FsTransfers::downloadFile(INetwork* network, const std::string& url, const std::string& targetPath,
                                       const std::string& headersJson, BoundObject* callbacks, bool load)
{
    if (!callbacks)
        return -1;
    auto info = std::make_unique<RequestInfo>();
    info->url = url;
    info->method = RequestInfo::Download;
    info->addHeadersFromJson(headersJson);

    Url parsed(url);
    if (!parsed.path()) {
        answerError(callbacks, kNoSuchFile);
        return -1;
    }
    const std::string& urlPath = *parsed.path();
    std::string_view lastSegment = std::string_view(urlPath).substr(urlPath.rfind('/') + 1);
    std::size_t dot = lastSegment.rfind('.');
    std::string extension = dot == std::string_view::npos ? std::string() : std::string(lastSegment.substr(dot));

    std::string answerPath;
    if (!targetPath.empty()) {
        ResolvedPath target = FileSystem::resolvePath(targetPath);
        // A directory is no download target: the finished body would replace it.
        if (target.type != ResolvedPath::User || target.diskPath.back() == '/' || FileSystem::isDirectory(target)
            || reachedThroughALink(target)) {
            answerError(callbacks, permissionDenied("downloadFile", targetPath));
            return -1;
        }
        info->targetPath = target.diskPath;
        answerPath = targetPath;
    } else {
        // Before the file system is laid out a temporary name would land beside the process.
        if (FileSystem::tmpDirectory().empty()) {
            answerError(callbacks, kNoSuchFile);
            return -1;
        }
        FileSystem::makeTempFilePath(&info->targetPath, &answerPath, extension);
    }
    if (!network) {
        answerError(callbacks, kNoNetwork);
        return -1;
    }
    return network->requestAsync(std::move(info),
                                 std::make_unique<FsDownloadCallback>(callbacks, std::move(answerPath), load));
}

void FsTransfers::downloadSubpack(INetwork* network, const std::string& url, BoundObject* callbacks,
                                  const std::vector<std::string>& allowedHosts)
{
    if (!callbacks)
        return;
    Url parsed(url);
    if (!parsed.isValid() && network && network->resourceLocator())
        parsed.assign(network->resourceLocator()->absoluteUrl(url));
    std::string name;
    if (parsed.isValid() && parsed.path()) {
        const std::string& urlPath = *parsed.path();
        name = urlPath.substr(urlPath.rfind('/') + 1);
    }
    // The name becomes a file of the subpacks directory: a separator or a dot name would
    // place it elsewhere.
    if (!isPlainFileName(name)) {
        answerError(callbacks, kNoSuchFile);
        return;
    }
    if (FileUtils::fileExists(name)) {
        answerSuccess(callbacks, name);
        return;
    }
    std::string subpacks = FileSystem::subpacksDirectory();
    if (subpacks.empty()) {
        answerError(callbacks, kNoSuchFile);
        return;
    }
    std::string path = subpacks + name;
    if (FileUtils::fileExists(path)) {
        answerSuccess(callbacks, path);
        return;
    }
    if (std::optional<std::string> refusal = subpackRefusal(parsed, network, allowedHosts)) {
        const std::string& scheme = parsed.scheme() ? *parsed.scheme() : std::string();
        nativeLog(LogLevel::Error, "downloadSubpack: %s refused: %s", name.c_str(), refusal->c_str());
        answerError(callbacks, "downloadSubpack:fail " + scheme + " URL not allowed");
        return;
    }
    if (!network) {
        answerError(callbacks, kNoNetwork);
        return;
    }
    std::string tempPath;
    FileSystem::makeTempFilePath(&tempPath, nullptr, std::string_view());
    auto info = std::make_unique<RequestInfo>();
    info->url = parsed.toString();
    info->method = RequestInfo::Download;
    info->targetPath = tempPath;
    network->requestAsync(std::move(info),
                          std::make_unique<FsSubpackCallback>(callbacks, std::move(tempPath), std::move(path)));
}

std::int32_t FsTransfers::uploadFile(INetwork* network, const std::string& url, const std::string& filePath,
                                     const std::string& fieldName, const std::string& headersJson,
                                     const std::string& formData, BoundObject* callbacks)
{
    if (!callbacks)
        return -1;
    ResolvedPath file = FileSystem::resolvePath(filePath);
    std::string diskPath;
    switch (file.type) {
    case ResolvedPath::Package:
        // The transport sends a file from disk: a packaged one is copied out first.
        if (!staticUnzipFile(file.logicalPath, &diskPath)) {
            answerError(callbacks, kNoSuchFile);
            return -1;
        }
        break;
    case ResolvedPath::User:
    case ResolvedPath::Cache:
    case ResolvedPath::Tmp:
        // The transport opens the file by its path: only a real file of the area is sent.
        if (!AreaFiles::isFile(file)) {
            answerError(callbacks, kNoSuchFile);
            return -1;
        }
        diskPath = file.diskPath;
        break;
    default:
        // A raw path would send any file the process can read.
        answerError(callbacks, permissionDenied("uploadFile", filePath));
        return -1;
    }
    if (!network) {
        answerError(callbacks, kNoNetwork);
        return -1;
    }
    auto info = std::make_unique<RequestInfo>();
    info->url = url;
    info->method = RequestInfo::Upload;
    info->targetPath = std::move(diskPath);
    info->formName = fieldName;
    info->addHeadersFromJson(headersJson);
    // The form data goes as the C text it was, its NUL included.
    info->body.assign(formData.c_str(), formData.size() + 1);
    return network->requestAsync(std::move(info), std::make_unique<FsUploadCallback>(callbacks));
}

void FsTransfers::loadFileWithSrc(INetwork* network, const std::string& source, BoundObject* callbacks, bool copyOut)
{
    if (!callbacks)
        return;
    ResolvedPath resolved = FileSystem::resolvePath(source);
    if (resolved.type == ResolvedPath::Package && FileUtils::packageContains(resolved.logicalPath)) {
        if (!copyOut) {
            answerSuccess(callbacks, source);
            return;
        }
        std::string diskPath;
        if (staticUnzipFile(resolved.logicalPath, &diskPath)) {
            answerSuccess(callbacks, diskPath);
            return;
        }
    }
    // A package resource whose copy failed has no file on disk to name.
    if (FileSystem::isWritable(resolved) && FileSystem::isFile(resolved)) {
        answerSuccess(callbacks, resolved.diskPath);
        return;
    }
    if (!isHttpUrl(source)) {
        answerError(callbacks, kNoSuchFile);
        return;
    }
    downloadFile(network, source, std::string(), std::string(), callbacks, true);
}

} // namespace ostrel
