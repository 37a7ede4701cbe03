#include "runtime/script/TypedArrayOutArg.h"

#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

#include <cstdlib>

namespace ostrel {

TypedArrayOutArg::TypedArrayOutArg(JSContextRef ctx, JSValueRef value)
    : m_context(ctx)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayNone)
        return;
    // Bytes of an ArrayBuffer are written as Uint8.
    m_elementKind = type == kTypedArrayArrayBuffer ? std::uint8_t(kElementUint8) : elementKindOfType(type);
    if (hasNativeTypedArrays) {
        TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
        m_bytes = bytes.bytes;
        m_byteLength = bytes.bytes ? bytes.byteLength : 0;
    } else {
        std::size_t length = jsValueToUint(ctx, ScriptValue {ctx, value}.getProperty("byteLength").value);
        m_bytes = length ? std::calloc(length, 1) : nullptr;
        if (m_bytes) {
            m_byteLength = length;
            m_owned = true;
            m_target = jsValueAsObject(ctx, value);
        }
    }
    if (!m_bytes)
        m_elementKind = kElementNone;
}

void TypedArrayOutArg::writeBack()
{
    if (m_target && m_bytes)
        writeTypedArrayBytes(m_context, m_target, m_bytes, m_byteLength);
}

TypedArrayOutArg::~TypedArrayOutArg()
{
    writeBack();
    if (m_owned)
        std::free(m_bytes);
}

} // namespace ostrel
