#pragma once

// A request whose body arrives as a file and counts only with status 200: a
// success with any other status, or with no header at all, is turned into
// onError with code Status, so a 404 page is never taken for the content
// asked for. An answer the disk could not keep arrives in memory instead
// (text in its charset), and no file holds it.

#include "runtime/core/IRequestCallback.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class FileDownloadCallback : public IRequestCallback {
public:
    void onSuccess(const RequestInfo& request, const std::string& path) final;
    void onData(const RequestInfo&, const void*, std::size_t, std::int32_t) override { }
    void onHeader(const std::string&, std::int32_t status) override { m_status = status; }
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override { }
    void takeBody(ByteBuffer body) override
    {
        m_body = std::move(body);
        m_hasBody = true;
    }

    std::int32_t status() const { return m_status; }

protected:
    // The body is in the file at path, or in memoryBody(), and the status was 200.
    virtual void onDownloaded(const RequestInfo& request, const std::string& path) = 0;
    // The body of an answer handed over without being kept; null when it is in its file.
    const ByteBuffer* memoryBody() const { return m_hasBody ? &m_body : nullptr; }

private:
    std::int32_t m_status = 0;
    bool m_hasBody = false;
    ByteBuffer m_body;
};

} // namespace ostrel
