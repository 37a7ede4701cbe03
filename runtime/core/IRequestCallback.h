#pragma once

// What a caller of the network hears about one request. Exactly one of
// onSuccess, onData, onError, onTimeout or onAbort ends it; the network deletes
// the callback afterwards. Main thread for asynchronous requests.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/ByteBuffer.h"
#include "runtime/core/RequestError.h"

namespace ostrel {

struct RequestInfo;

class IRequestCallback {
public:
    virtual ~IRequestCallback() = default;
    // File codes: the body is in the file at path.
    virtual void onSuccess(const RequestInfo& request, const std::string& path) = 0;
    // Memory codes: the body bytes and the request's binary flag.
    virtual void onData(const RequestInfo& request, const void* bytes, std::size_t length, std::int32_t binary) = 0;
    virtual void onError(const RequestError& error) = 0;
    virtual void onTimeout(const RequestError& error) = 0;
    virtual void onHeader(const std::string& headersJson, std::int32_t status) = 0;
    virtual void onProgress(std::int64_t received, std::int64_t total) = 0;
    virtual void onAbort() = 0;

    // A caller that takes a file answer's body along with its path answers true (fixed for
    // the callback's life; read off the main thread). The network then reads the file off
    // the main thread before it queues the answer, and hands the bytes over through
    // takeBody just before onSuccess: text in the answer's charset, or raw bytes when the
    // request is binary.
    virtual bool wantsBody() const { return false; }
    virtual void takeBody(ByteBuffer) { }
    // A caller that reads a file answer's body before its onSuccess returns (an image reading
    // its picture) answers true (fixed for the callback's life; read off the main thread). An
    // answer the cache must not keep ("no-store") then reaches it in memory (or, past the bound
    // on such bodies, in a temporary file of its own), read by its path while it is delivered,
    // and never becomes a cache entry: a page that loads a new picture a frame would otherwise
    // fill the cache, and each removal of its oldest entries would hold up the answers behind it.
    virtual bool readsBodyAtOnce() const { return false; }
};

} // namespace ostrel
