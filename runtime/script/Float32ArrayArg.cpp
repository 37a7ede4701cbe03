/*
 * Picks a source by the value's type: a Float32Array gives its bytes, a non-typed array is copied
 * as floats, and another typed array leaves the view empty.
 */
#include "runtime/script/Float32ArrayArg.h"

#include "runtime/script/TypedArraySupport.h"

#include <cstdlib>

namespace ostrel {

Float32ArrayArg::Float32ArrayArg(JSContextRef ctx, JSValueRef value)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayFloat32) {
        TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
        m_bytes = bytes.bytes;
        m_byteLength = bytes.bytes ? bytes.byteLength : 0;
        // Set when the bytes are a separate allocation, which the destructor must then free;
        // otherwise they are left alone.
        m_owned = bytes.owned;
    } else if (type == kTypedArrayNone) {
        m_bytes = copyPlainArrayAs32(ctx, value, true, &m_byteLength);
        m_owned = m_bytes != nullptr;
    }
    if (m_bytes)
        m_elementKind = kElementFloat32;
}

Float32ArrayArg::~Float32ArrayArg()
{
    if (m_owned)
        std::free(m_bytes);
}

} // namespace ostrel
