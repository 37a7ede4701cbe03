/*
 * Passes a finished download on to onDownloaded only with status 200, and otherwise reports the
 * status through onError.
 */
#include "runtime/core/FileDownloadCallback.h"

#include "runtime/core/RequestInfo.h"

namespace ostrel {

void FileDownloadCallback::onSuccess(const RequestInfo& request, const std::string& path)
{
    if (m_status != 200) {
        onError({.url = request.url, .path = path, .status = m_status, .code = RequestError::Code::Status});
        return;
    }
    onDownloaded(request, path);
}

} // namespace ostrel
