#include "runtime/core/FileDownloadCallback.h"

#include "runtime/core/RequestInfo.h"

namespace ostrel {

void FileDownloadCallback::onSuccess(const RequestInfo& request, const std::string& path)
{
    if (m_status != 200) {
        onError(makeRequestErrorJson(request, path, m_status));
        return;
    }
    onDownloaded(request, path);
}

} // namespace ostrel
