/*
 * Connects a filter record to the lifetime of a script object; filter() can be null from the start
 * or turn null later, so callers test it at each use.
 */
#pragma once

// The script object of one filter description; it owns the FilterData.

#include "runtime/nr/display/RecordOwner.h"
#include "runtime/script/BoundObject.h"

#include <cstdint>

namespace ostrel {
class NativeRendererLibrary;
}

namespace ostrel::nr {

class FilterData;

class NativeFilter final : public BoundObject, public RecordOwner {
public:
    static ObjectRef<NativeFilter> create(NativeRendererLibrary& library);
    ~NativeFilter() override;

    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;

    FilterData* filter() const { return m_filter; }
    std::int32_t nativeId() const;
    // After this the destructor finds no record and releases nothing.
    void forgetRecord() override { m_filter = nullptr; }

private:
    explicit NativeFilter(NativeRendererLibrary& library);

    NativeRendererLibrary& m_library;
    FilterData* m_filter = nullptr;
};

} // namespace ostrel::nr
