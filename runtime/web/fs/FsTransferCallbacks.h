#pragma once

// The request callbacks of the fs transfers: each turns the network's answers
// into calls of the script's callbacks object, which it keeps protected from
// creation until the network deletes it after the final call. Main thread.

#include "runtime/core/IRequestCallback.h"
#include "runtime/core/RequestError.h"
#include "runtime/script/ScriptRef.h"

#include <cstdint>
#include <string>

namespace ostrel {

class BoundObject;

// downloadFile, and loadFileWithSrc's download (the load flag): a plain download answers
// "onSuccess" whatever the status, which reaches script through "onHeader"; a load reports
// only success (a 2xx status) or failure. Failures name the file by its script path.
class FsDownloadCallback final : public IRequestCallback {
public:
    FsDownloadCallback(BoundObject* callbacks, std::string answerPath, bool load);

    void onSuccess(const RequestInfo& request, const std::string& path) override;
    void onData(const RequestInfo&, const void*, std::size_t, std::int32_t) override { }
    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;
    void onHeader(const std::string& headersJson, std::int32_t status) override;
    void onProgress(std::int64_t received, std::int64_t total) override;
    void onAbort() override;

private:
    RequestError pageError(const std::string& url, std::int32_t status, RequestError::Code code) const;

    ScriptRef<BoundObject> m_callbacks;
    std::string m_answerPath;
    std::int32_t m_status = 0;
    bool m_load;
};

// downloadSubpack: the body arrives in a temporary file that becomes the subpackage only with
// status 200, so a failed download never passes for one at hand.
class FsSubpackCallback final : public IRequestCallback {
public:
    FsSubpackCallback(BoundObject* callbacks, std::string tempPath, std::string subpackPath);
    ~FsSubpackCallback() override;

    void onSuccess(const RequestInfo& request, const std::string& path) override;
    void onData(const RequestInfo&, const void*, std::size_t, std::int32_t) override { }
    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;
    void onHeader(const std::string&, std::int32_t status) override { m_status = status; }
    void onProgress(std::int64_t received, std::int64_t total) override;
    void onAbort() override { }

private:
    ScriptRef<BoundObject> m_callbacks;
    std::int32_t m_status = 0;
    std::string m_tempPath;
    std::string m_subpackPath;
};

// uploadFile: the server's answer is the body, handed over as text (or an ArrayBuffer for a
// binary request).
class FsUploadCallback final : public IRequestCallback {
public:
    explicit FsUploadCallback(BoundObject* callbacks);

    void onSuccess(const RequestInfo&, const std::string&) override { }
    void onData(const RequestInfo& request, const void* bytes, std::size_t length, std::int32_t binary) override;
    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;
    void onHeader(const std::string& headersJson, std::int32_t status) override;
    void onProgress(std::int64_t received, std::int64_t total) override;
    void onAbort() override;

private:
    ScriptRef<BoundObject> m_callbacks;
};

// {"url","path","code"}: what a transfer that failed tells script, code being the HTTP status.
std::string fsRequestErrorJson(const RequestError& error);

} // namespace ostrel
