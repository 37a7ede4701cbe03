#include "runtime/web/fs/FsTransferCallbacks.h"

#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/RequestInfo.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptNamedCalls.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>
#include <limits>
#include <utility>

namespace ostrel {

namespace {

void callProgress(BoundObject* callbacks, std::int64_t received, std::int64_t total)
{
    Variant arguments[2] = {Variant::fromNumber(static_cast<double>(received)),
                            Variant::fromNumber(static_cast<double>(total))};
    callScriptMethod(callbacks, Variant::Ignore, "onProgress", 2, arguments);
}

void callHeader(BoundObject* callbacks, const std::string& headersJson, std::int32_t status)
{
    callNamedMethodWithStringAndInt(callbacks, "onHeader", headersJson, status);
}

void callError(BoundObject* callbacks, const std::string& text)
{
    callMethodWithString(callbacks, kNameOnError, text);
}

} // namespace

std::string fsRequestErrorJson(const RequestError& error)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("url");
    writer.String(error.url.data(), static_cast<rapidjson::SizeType>(error.url.size()));
    writer.Key("path");
    writer.String(error.path.data(), static_cast<rapidjson::SizeType>(error.path.size()));
    writer.Key("code");
    writer.Int(error.status);
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

FsDownloadCallback::FsDownloadCallback(BoundObject* callbacks, std::string answerPath, bool load)
    : m_callbacks(callbacks)
    , m_answerPath(std::move(answerPath))
    , m_load(load)
{
}

void FsDownloadCallback::onSuccess(const RequestInfo& request, const std::string& path)
{
    // Only a 2xx answer was written to the file; any other left it as it was.
    bool stored = m_status >= 200 && m_status <= 299;
    if (m_load && !stored) {
        callError(m_callbacks.get(), fsRequestErrorJson(pageError(request.url, m_status, RequestError::Code::Status)));
        return;
    }
    // A plain download answers success whatever the status, which reaches the page through the
    // header call. An error page arrived in a file of its own, gone after this call: the stored
    // path is then the target's, left as it was. The storage quota counted a stored file before
    // it took its place.
    bool errorPage = m_status != 0 && !stored;
    callMethodWithTwoStrings(m_callbacks.get(), kNameOnSuccess, errorPage ? request.targetPath : path, m_answerPath);
}

void FsDownloadCallback::onError(const RequestError& error)
{
    // In the words the file manager uses for a write past the quota.
    if (error.code == RequestError::Code::QuotaExceeded) {
        callError(m_callbacks.get(), "downloadFile:fail storage quota exceeded " + m_answerPath);
        return;
    }
    // The network brought the file; the disk would not keep it.
    if (error.code == RequestError::Code::NotStored) {
        std::string why = error.osError ? std::strerror(error.osError) : "write failed";
        callError(m_callbacks.get(),
                  "downloadFile:fail the disk could not keep the file (" + why + ") " + m_answerPath);
        return;
    }
    callError(m_callbacks.get(), fsRequestErrorJson(pageError(error.url, error.status, error.code)));
}

// What the page reads of a failed transfer names the file by the path it gave (or was given),
// never by where it lies on the host's disk.
RequestError FsDownloadCallback::pageError(const std::string& url, std::int32_t status, RequestError::Code code) const
{
    RequestError error;
    error.url = url;
    error.path = m_answerPath;
    error.status = status;
    error.code = code;
    return error;
}

void FsDownloadCallback::onTimeout(const RequestError& error)
{
    onError(error);
}

void FsDownloadCallback::onHeader(const std::string& headersJson, std::int32_t status)
{
    m_status = status;
    if (!m_load)
        callHeader(m_callbacks.get(), headersJson, status);
}

void FsDownloadCallback::onProgress(std::int64_t received, std::int64_t total)
{
    if (!m_load)
        callProgress(m_callbacks.get(), received, total);
}

void FsDownloadCallback::onAbort()
{
    if (m_load) {
        callError(m_callbacks.get(), "abort");
        return;
    }
    callScriptMethod(m_callbacks.get(), Variant::Ignore, "onAbort", 0, nullptr);
}

FsSubpackCallback::FsSubpackCallback(BoundObject* callbacks, std::string tempPath, std::string subpackPath)
    : m_callbacks(callbacks)
    , m_tempPath(std::move(tempPath))
    , m_subpackPath(std::move(subpackPath))
{
}

// Whatever ended the transfer (a status other than 200, an error, an abort, a stop of the
// network), the temporary body goes; after a success it has become the subpackage.
FsSubpackCallback::~FsSubpackCallback()
{
    if (FileUtils::fileExists(m_tempPath))
        FileUtils::removeFile(m_tempPath);
}

void FsSubpackCallback::onSuccess(const RequestInfo& request, const std::string& path)
{
    if (m_status != 200) {
        RequestError error;
        error.url = request.url;
        error.path = path;
        error.status = m_status;
        error.code = RequestError::Code::Status;
        callError(m_callbacks.get(), fsRequestErrorJson(error));
        return;
    }
    if (!FileUtils::renameFile(path, m_subpackPath)) {
        nativeLog(LogLevel::Error, "downloadSubpack: cannot move %s to %s", path.c_str(), m_subpackPath.c_str());
        RequestError error;
        error.url = request.url;
        error.path = m_subpackPath;
        error.status = m_status;
        error.code = RequestError::Code::Unreadable;
        callError(m_callbacks.get(), fsRequestErrorJson(error));
        return;
    }
    callMethodWithString(m_callbacks.get(), kNameOnSuccess, m_subpackPath);
}

void FsSubpackCallback::onError(const RequestError& error)
{
    callError(m_callbacks.get(), fsRequestErrorJson(error));
}

void FsSubpackCallback::onTimeout(const RequestError& error)
{
    onError(error);
}

void FsSubpackCallback::onProgress(std::int64_t received, std::int64_t total)
{
    callProgress(m_callbacks.get(), received, total);
}

FsUploadCallback::FsUploadCallback(BoundObject* callbacks)
    : m_callbacks(callbacks)
{
}

void FsUploadCallback::onData(const RequestInfo&, const void* bytes, std::size_t length, std::int32_t binary)
{
    if (!bytes)
        length = 0;
    if (!binary) {
        callMethodWithString(m_callbacks.get(), kNameOnSuccess,
                             std::string(length ? static_cast<const char*>(bytes) : "", length));
        return;
    }
    // The Variant's count is 32 bits: a larger answer cannot be handed over whole.
    if (length > std::numeric_limits<std::uint32_t>::max())
        length = 0;
    Variant arguments[1] = {Variant::fromBuffer(Variant::ArrayBufferBytes, bytes, static_cast<std::uint32_t>(length))};
    callScriptMethodById(m_callbacks.get(), Variant::Ignore, kNameOnSuccess, 1, arguments);
}

void FsUploadCallback::onError(const RequestError& error)
{
    callError(m_callbacks.get(), fsRequestErrorJson(error));
}

void FsUploadCallback::onTimeout(const RequestError& error)
{
    onError(error);
}

// The status too: an upload's answer is its body alone, and a refused upload must be told
// from an accepted one.
void FsUploadCallback::onHeader(const std::string& headersJson, std::int32_t status)
{
    callHeader(m_callbacks.get(), headersJson, status);
}

void FsUploadCallback::onProgress(std::int64_t received, std::int64_t total)
{
    callProgress(m_callbacks.get(), received, total);
}

void FsUploadCallback::onAbort()
{
    callScriptMethod(m_callbacks.get(), Variant::Ignore, "onAbort", 0, nullptr);
}

} // namespace ostrel
