#pragma once

// The download of the Entry page, the game's HTML page (run modes 0 and 2):
// fetched through the network and its disk cache, then handed to the
// context's DomParser; a page that cannot be had puts the runtime into its
// error state ("@onError" to the host). Main thread.

#include "runtime/core/IRequestCallback.h"

#include <cstdint>
#include <string>

namespace ostrel {

class NativeContext;

class EntryPageCallback final : public IRequestCallback {
public:
    explicit EntryPageCallback(NativeContext* context) : m_context(context) { }

    // With status 200: "launch" on ostrel_native, the game's base URL, then the parse.
    void onSuccess(const RequestInfo& request, const std::string& path) override;
    void onData(const RequestInfo&, const void*, std::size_t, std::int32_t) override { }
    void onError(const std::string& json) override;
    void onTimeout(const std::string& json) override;
    void onHeader(const std::string& headersJson, std::int32_t status) override;
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override { }

private:
    NativeContext* m_context;
    std::int32_t m_status = 0;
};

// Requests the page named by the option "Entry" through the disk cache, with the option
// "loadingTimeout" (milliseconds) as its timeout.
void loadEntryPage(NativeContext* context);

} // namespace ostrel
