#pragma once

// What a session tells its owner about its data tasks. Every call runs on
// the session queue's network thread, one at a time per session.

#include <cstddef>
#include <cstdint>

#include "platform/net/UrlError.h"

namespace ostrel::platform {

class UrlSessionDataTask;
struct UrlResponse;

class UrlSessionDelegate {
public:
    virtual ~UrlSessionDelegate() = default;
    // Once per final (non-1xx) response, before its body. Redirects are not
    // followed: a 3xx arrives here like any other answer.
    virtual void didReceiveResponse(UrlSessionDataTask& task, const UrlResponse& response) = 0;
    // Body bytes as they arrive; valid only during the call. False when they could not be
    // taken: the transfer stops and the task completes with UrlError::CannotWriteToFile.
    virtual bool didReceiveData(UrlSessionDataTask& task, const std::uint8_t* bytes, std::size_t length) = 0;
    // Exactly once per started task, also after a cancel (UrlError::Cancelled).
    virtual void didComplete(UrlSessionDataTask& task, UrlError error) = 0;
};

} // namespace ostrel::platform
