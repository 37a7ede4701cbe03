#pragma once

// What the native display-list renderer does for ostrel_native's nr* functions.
// The renderer implements it; the script side (NativeRendererBinding.cpp)
// converts the arguments and checks script memory before a call arrives here.
// Main thread.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class ScriptRegistry;

class NativeRendererApi {
public:
    virtual ~NativeRendererApi() = default;

    virtual void nrInit() = 0;
    virtual void nrSetRenderMode(std::int32_t mode) = 0;
    virtual void nrResize(float width, float height) = 0;
    virtual void nrUpdate(const void* bytes, std::size_t length) = 0;
    virtual void nrUpdateCallbackList(float elapsedMs) = 0;
    virtual void nrRender() = 0;
    virtual void nrRenderDisplayObject(std::int32_t id, bool flag, float a, float b, float c, float d, float e) = 0;
    virtual void nrRenderDisplayObject2(std::int32_t id, bool flag, float x, float y) = 0;
    virtual void nrSendTextFieldData(std::int32_t id, const std::string& text) = 0;
    virtual std::string nrLocalToGlobal(std::int32_t id, float x, float y) = 0;
    virtual std::string nrGlobalToLocal(std::int32_t id, float x, float y) = 0;
    // `target` holds width x height x 4 bytes.
    virtual void nrGetPixels(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, void* target) = 0;
    virtual void nrActiveBuffer(std::int32_t id, std::int32_t width, std::int32_t height) = 0;
    virtual void nrSetCustomFont(const std::string& family, const std::string& file) = 0;
    virtual double nrGetTextFieldWidth(std::int32_t id) = 0;
    virtual double nrGetTextFieldHeight(std::int32_t id) = 0;
    virtual double nrGetTextWidth(std::int32_t id) = 0;
    virtual double nrGetTextHeight(std::int32_t id) = 0;
};

// Binds the nr* functions of ostrel_native to `api`, which must outlive the engine.
void registerNativeRendererFunctions(ScriptRegistry& registry, NativeRendererApi& api);

} // namespace ostrel
