#pragma once

// The script object of one shared texture source. It holds a reference to
// its entry's handle; releasing it disposes of the entry (after the next
// executed frame while a display list exists).

#include "runtime/nr/display/BitmapData.h"
#include "runtime/script/BoundObject.h"

namespace ostrel {
class NativeRendererLibrary;
}

namespace ostrel::nr {

class NativeBitmapData final : public BoundObject {
public:
    // Without a display list it holds no entry (nativeId -1).
    static ObjectRef<NativeBitmapData> create(NativeRendererLibrary& library);
    ~NativeBitmapData() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    // -1 once the entry is gone.
    std::int32_t nativeId() const;
    BitmapDataEntry* entry() const { return m_handle.entry(); }

private:
    explicit NativeBitmapData(NativeRendererLibrary& library);

    NativeRendererLibrary& m_library;
    BitmapDataRef m_handle;
};

} // namespace ostrel::nr
