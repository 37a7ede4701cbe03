#pragma once

// Where an HttpTask reports while its transfer runs. Called on the network's
// delegate queue; the network's adapter passes each report on to the caller's
// IRequestCallback on the right thread.

#include <cstdint>
#include <string>

namespace ostrel {

class HttpResponseHeader;
class HttpTask;

class IUrlTaskCallback {
public:
    virtual ~IUrlTaskCallback() = default;
    // The response headers as a JSON object text, once per answer.
    virtual void onResponse(const std::string& headersJson, std::int32_t status) = 0;
    // A finished answer of a cacheable request: the sidecar of path is to be written.
    virtual void onSaveHeaders(const std::string& path, const std::string& url, const HttpResponseHeader& headers,
                               std::int32_t status) = 0;
    virtual void onProgress(std::int64_t received, std::int64_t total) = 0;
    // The disk refused the cache's file of an answer (`error` from errno), which goes on in memory.
    virtual void onDiskRefused(int error) { (void)error; }
    // Once per transfer; code 1 asks for the same task to go round again.
    virtual void onComplete(std::int32_t code, HttpTask* task) = 0;
};

} // namespace ostrel
