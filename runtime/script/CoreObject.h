#pragma once

// The handle through which native code calls the handlers the start-up
// scripts put on ostrel_native (onTick, onPause, onTouch, onError, ...). It
// holds the one proxy of ostrel_native protected, so the object lives as long
// as the handle; once the engine has released its script values the calls do
// nothing and answer as for a missing handler.

#include "runtime/core/RuntimeSystem.h"
#include "runtime/script/ScriptObjectProxy.h"
#include "runtime/script/ScriptRef.h"
#include "runtime/script/Variant.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class CoreObject final : public ICoreObject {
public:
    explicit CoreObject(ObjectRef<ScriptObjectProxy> proxy);
    ~CoreObject() override;

    void callMethod(const char* name) override;
    bool callBoolMethod(const char* name, double argument) override;
    void callStringMethod(const char* name, const std::string& argument) override;
    void callNumbersMethod(const char* name, double first, double second) override;
    // Exceptions go to the engine's report; the result is converted as `resultKind` asks.
    Variant call(const char* name, std::uint32_t resultKind, std::size_t count, const Variant* arguments);

    ScriptObjectProxy* proxy() const { return m_proxy.get(); }

private:
    ScriptRef<ScriptObjectProxy> m_proxy;
};

} // namespace ostrel
