#pragma once

// The download of the Entry page, the game's HTML page (run modes 0 and 2):
// fetched through the network and its disk cache, then handed to the
// context's DomParser; a page that cannot be had puts the runtime into its
// error state ("@onError" to the host). Main thread.

#include "runtime/core/FileDownloadCallback.h"

#include <cstdint>
#include <string>
#include <utility>

namespace ostrel {

class NativeContext;

class EntryPageCallback final : public FileDownloadCallback {
public:
    // `fragment` ("#..." or empty) is the start URL's: never sent to the server, but the page's
    // location keeps it, as a game may be configured by it.
    explicit EntryPageCallback(NativeContext* context, std::string fragment = {})
        : m_context(context)
        , m_fragment(std::move(fragment))
    {
    }

    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;

protected:
    // "launch" on ostrel_native, the game's base URL, then the parse.
    void onDownloaded(const RequestInfo& request, const std::string& path) override;

private:
    NativeContext* m_context;
    std::string m_fragment;
};

// Requests the page at `url` through the disk cache; a timeout of 0 leaves the network's default.
void loadEntryPage(NativeContext* context, const std::string& url, std::uint32_t timeoutMs);

} // namespace ostrel
