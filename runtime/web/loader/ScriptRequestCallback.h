#pragma once

// Turns the network's answers to one script request into calls of the
// script's callback object: "onSuccess" (url, then the path or body text, or
// an ArrayBuffer for binary answers), "onError" and "onTimeout" (the error as
// {"url","path","code"} JSON, code being the HTTP status), "onHeader"
// (headers JSON, status) and "onAbort". The callback object is protected for
// as long as the request lives. Main thread.
//
// A callback object whose "bodyWithAnswer" property is true gets a file answer's
// body too: "onSuccess" (url, path, body), the body a text or, for binary
// requests, an ArrayBuffer. One whose "readsBodyAtOnce" property is true reads
// the path before its "onSuccess" returns: an answer the cache must not keep
// is then held for that read (in memory, or a temporary file), never stored.

#include "runtime/core/IRequestCallback.h"
#include "runtime/script/ScriptRef.h"

#include <string>

namespace ostrel {

class BoundObject;

class ScriptRequestCallback final : public IRequestCallback {
public:
    ScriptRequestCallback(std::string url, BoundObject* callback);
    ~ScriptRequestCallback() override;

    void onSuccess(const RequestInfo& request, const std::string& text) override;
    void onData(const RequestInfo& request, const void* bytes, std::size_t length, std::int32_t binary) override;
    void onError(const RequestError& error) override;
    void onTimeout(const RequestError& error) override;
    void onHeader(const std::string& headersJson, std::int32_t status) override;
    void onProgress(std::int64_t, std::int64_t) override { }
    void onAbort() override;
    bool wantsBody() const override { return m_wantsBody; }
    void takeBody(ByteBuffer body) override;
    bool readsBodyAtOnce() const override { return m_readsBodyAtOnce; }

private:
    std::string m_url;
    ScriptRef<BoundObject> m_callback;
    // The callback object's "bodyWithAnswer" flag: its onSuccess takes the body as a third
    // argument when the network read it, and reads the file itself otherwise.
    bool m_wantsBody = false;
    // The callback object's "readsBodyAtOnce" flag.
    bool m_readsBodyAtOnce = false;
    bool m_hasBody = false;
    ByteBuffer m_body;
};

} // namespace ostrel
