/*
 * Runs one POST from the progress indicator to the final block. request() builds the object and
 * calls start(), which probes the network and hands the connection four callbacks that share
 * ownership of the object. The response and data callbacks fill m_status and m_data; then the
 * finish callback passes them to the complete block, or the failure callback passes the error to
 * the error block.
 */
#include "sdk/account/net/MQRequest.h"

#include "platform/app/Application.h"
#include "platform/app/ApplicationDelegate.h"
#include "platform/net/Reachability.h"
#include "platform/net/UrlConnection.h"
#include "platform/ui/ProgressIndicator.h"
#include "sdk/account/values/AccountLog.h"
#include "sdk/account/values/AccountSettings.h"
#include "sdk/account/values/AccountToast.h"

namespace ostrel {

namespace {

std::shared_ptr<platform::Window> applicationWindow()
{
    auto delegate = platform::Application::shared().delegate();
    return delegate ? delegate->window() : nullptr;
}

} // namespace

MQRequest::MQRequest(CompleteBlock completeBlock, ErrorBlock errorBlock)
    : m_completeBlock(std::move(completeBlock))
    , m_errorBlock(std::move(errorBlock))
{
}

// Defined here because the header only forward-declares Reachability, and destroying the
// unique_ptr needs the full type.
MQRequest::~MQRequest() = default;

std::shared_ptr<MQRequest> MQRequest::request(const std::string& url, const std::string& body, double timeoutSeconds,
                                              CompleteBlock completeBlock, ErrorBlock errorBlock)
{
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr before start() runs, since start() calls shared_from_this().
    std::shared_ptr<MQRequest> request(new MQRequest(std::move(completeBlock), std::move(errorBlock)));
    request->start(url, body, timeoutSeconds);
    return request;
}

void MQRequest::start(const std::string& url, const std::string& body, double timeoutSeconds)
{
    auto& indicator = platform::ProgressIndicator::shared();
    if (url.find(kQuietPath) == std::string::npos)
        indicator.show(applicationWindow());

    // The interface-level probe: it looks at the interfaces only and never waits for a name
    // lookup on the main thread.
    m_curReach = std::make_unique<platform::Reachability>();
    auto flags = m_curReach->flags();
    // A probe without a result counts as no network, the same as one without the Reachable flag.
    if (!flags || !(*flags & platform::Reachability::Reachable)) {
        indicator.hide();
        showAccountToast(std::string("无网络连接"));
    }

    platform::UrlRequest request;
    request.url = url;
    request.method = "POST";
    request.body.assign(body.begin(), body.end());
    request.timeoutSeconds = timeoutSeconds;
    request.maxBodyLength = kAccountMaxReplyBody;

    // The callbacks hold the request until the connection's last call.
    auto self = shared_from_this();
    platform::UrlConnection::Callbacks callbacks;
    callbacks.didReceiveResponse = [self](const platform::UrlResponse& response) {
        self->m_status = response.statusCode;
        self->m_data.clear();
    };
    callbacks.didReceiveData = [self](const std::vector<std::uint8_t>& data) {
        self->m_data.insert(self->m_data.end(), data.begin(), data.end());
    };
    callbacks.didFinishLoading = [self] {
        // The block gets a reference to m_data, so it must copy what it wants to keep. The
        // indicator is hidden only after the block returns.
        if (self->m_completeBlock)
            self->m_completeBlock(self->m_status, self->m_data);
        platform::ProgressIndicator::shared().hide();
    };
    callbacks.didFailWithError = [self](platform::UrlError code, const std::string& description) {
        if (self->m_errorBlock)
            self->m_errorBlock({static_cast<int>(code), description});
        logPlain(description);
        platform::ProgressIndicator::shared().hide();
        // Other errors show no toast here, so telling the person about them is left to the
        // caller's error block.
        if (code == platform::UrlError::TimedOut)
            showAccountToast(std::string("请求超时，请检查网络"));
    };
    platform::UrlConnection::start(std::move(request), std::move(callbacks));
}

} // namespace ostrel
