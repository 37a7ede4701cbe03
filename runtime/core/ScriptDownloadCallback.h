#pragma once

// The network's answer for one script of the page. A download that does not
// end with status 200 is a failure: the host hears of it ("@onError") and so
// does the document, which skips the script.

#include <memory>

#include "runtime/core/DomParserHost.h"
#include "runtime/core/FileDownloadCallback.h"

namespace ostrel {

class ScriptDownloadCallback : public FileDownloadCallback {
public:
    explicit ScriptDownloadCallback(std::unique_ptr<ScriptLoadCallback> loader);

    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;

protected:
    void onDownloaded(const RequestInfo& request, const std::string& path) override;

private:
    std::unique_ptr<ScriptLoadCallback> m_loader;
};

} // namespace ostrel
