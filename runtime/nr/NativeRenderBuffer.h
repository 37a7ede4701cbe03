#pragma once

// The script object of one offscreen target of the native renderer; it owns
// the RenderBuffer record, made only once the renderer exists.

#include "runtime/nr/display/RecordOwner.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>

namespace ostrel {
class NativeRendererLibrary;
}

namespace ostrel::nr {

class RenderBuffer;

class NativeRenderBuffer final : public BoundObject, public RecordOwner {
public:
    static ObjectRef<NativeRenderBuffer> create(NativeRendererLibrary& library);
    ~NativeRenderBuffer() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    RenderBuffer* renderBuffer() const { return m_renderBuffer; }
    // -1 without a record.
    std::int32_t nativeId() const;
    void forgetRecord() override { m_renderBuffer = nullptr; }

private:
    explicit NativeRenderBuffer(NativeRendererLibrary& library);

    NativeRendererLibrary& m_library;
    RenderBuffer* m_renderBuffer = nullptr;
};

} // namespace ostrel::nr
