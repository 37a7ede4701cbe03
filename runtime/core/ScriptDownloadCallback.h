#pragma once

// The network's answer for one script of the page. A download that does not
// end with status 200 is a failure: the host hears of it ("@onError") and so
// does the document, which skips the script.

#include <memory>

#include "runtime/core/DomParserHost.h"
#include "runtime/core/IRequestCallback.h"

namespace ostrel {

class ScriptDownloadCallback : public IRequestCallback {
public:
    explicit ScriptDownloadCallback(std::unique_ptr<ScriptLoadCallback> loader);

    void onSuccess(const RequestInfo& request, const std::string& path) override;
    void onData(const RequestInfo&, const void*, std::size_t, std::int32_t) override { }
    void onError(const std::string& json) override;
    void onTimeout(const std::string& json) override;
    void onHeader(const std::string& headersJson, std::int32_t status) override;
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override { }

    std::int32_t status() const { return m_status; }

private:
    std::unique_ptr<ScriptLoadCallback> m_loader;
    std::int32_t m_status = 0;
};

} // namespace ostrel
