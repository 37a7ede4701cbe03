#pragma once

// How the page's document loads and runs its scripts and reports that it is
// complete. The native context implements the host; the document (in the web
// library) calls it, so the interface sits below both.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/core/RequestError.h"

namespace ostrel {

struct RequestInfo;

// Made by the document for each script element with a "src"; the host calls exactly one of
// the three on the main thread when the download ends.
class ScriptLoadCallback {
public:
    virtual ~ScriptLoadCallback() = default;
    // Only the request's URL is used.
    virtual void onLoaded(const RequestInfo& request) = 0;
    // The script arrived in memory as UTF-8 text, not kept in a file (the disk refused it).
    virtual void onLoadedText(const RequestInfo& request, std::string source)
    {
        (void)source;
        onLoaded(request);
    }
    virtual void onError(const RequestError& error) = 0;
    virtual void onTimeout(const RequestError& error) = 0;
};

class DomParserHost {
public:
    virtual ~DomParserHost() = default;
    // Starts an asynchronous download of url; the loader is freed with the download.
    virtual void loadScript(const char* url, std::unique_ptr<ScriptLoadCallback> loader) = 0;
    // Runs the script the download of url produced, synchronously.
    virtual void runScriptFile(const char* url) = 0;
    virtual void evaluate(const char* text, const char* url, std::int32_t line) = 0;
    virtual void onHtmlLoaded() = 0;
    virtual void reserved() = 0;
    // One ERROR line of the native log: the first "%s" of format replaced by text.
    virtual void logError(const char* format, const char* text) = 0;
};

} // namespace ostrel
