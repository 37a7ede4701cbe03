#include "runtime/script/Uint8ArrayArg.h"

#include "runtime/script/ScriptValue.h"
#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

#include <cstdlib>

namespace ostrel {

Uint8ArrayArg::Uint8ArrayArg(JSContextRef ctx, JSValueRef value)
    : m_context(ctx)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayUint8 || type == kTypedArrayUint8Clamped) {
        if (hasNativeTypedArrays) {
            TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
            m_bytes = bytes.bytes;
            m_byteLength = bytes.bytes ? bytes.byteLength : 0;
        } else {
            std::size_t length = jsValueToUint(ctx, ScriptValue {ctx, value}.getProperty("length").value);
            m_bytes = length ? std::calloc(length, 1) : nullptr;
            m_byteLength = m_bytes ? length : 0;
            m_owned = m_bytes != nullptr;
            m_target = m_bytes ? jsValueAsObject(ctx, value) : nullptr;
        }
    } else if (type == kTypedArrayNone) {
        std::size_t length = plainArrayLength(ctx, value);
        m_bytes = length ? std::calloc(length, 1) : nullptr;
        if (m_bytes) {
            m_byteLength = length;
            m_owned = true;
            m_target = jsValueAsObject(ctx, value);
            m_plainArray = true;
        }
    }
    if (m_bytes)
        m_elementKind = kElementUint8;
}

Uint8ArrayArg::~Uint8ArrayArg()
{
    if (m_target && m_bytes) {
        if (m_plainArray) {
            for (std::size_t i = 0; i < m_byteLength; ++i)
                JSObjectSetPropertyAtIndex(m_context, m_target, static_cast<unsigned>(i),
                                           jsValueFromDouble(m_context, data()[i]), nullptr);
        } else {
            writeTypedArrayBytes(m_context, m_target, m_bytes, m_byteLength);
        }
    }
    if (m_owned)
        std::free(m_bytes);
}

} // namespace ostrel
