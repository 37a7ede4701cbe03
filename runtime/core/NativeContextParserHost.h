#pragma once

// The native context's side of the document parser: scripts are downloaded
// through the context's network, run and evaluated by its script engine, and a
// complete document calls the page's onHtmlLoaded and moves the runtime to
// "starting".

#include "runtime/core/DomParserHost.h"

namespace ostrel {

class NativeContext;

class NativeContextParserHost : public DomParserHost {
public:
    explicit NativeContextParserHost(NativeContext* context);

    void loadScript(const char* url, std::unique_ptr<ScriptLoadCallback> loader) override;
    void runScriptFile(const char* url) override;
    void evaluate(const char* text, const char* url, std::int32_t line) override;
    void onHtmlLoaded() override;
    void reserved() override { }
    void logError(const char* format, const char* text) override;

private:
    NativeContext* m_context;
};

} // namespace ostrel
