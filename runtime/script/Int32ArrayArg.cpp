/*
 * Picks a source by the value's type: an Int32Array gives its bytes, a non-typed array is copied
 * as integers, and another typed array leaves the view empty.
 */
#include "runtime/script/Int32ArrayArg.h"

#include "runtime/script/TypedArraySupport.h"

#include <cstdlib>

namespace ostrel {

Int32ArrayArg::Int32ArrayArg(JSContextRef ctx, JSValueRef value)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayInt32) {
        TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
        m_bytes = bytes.bytes;
        m_byteLength = bytes.bytes ? bytes.byteLength : 0;
        m_owned = bytes.owned;
    } else if (type == kTypedArrayNone) {
        // The false asks for integer words rather than floats; a copy that was made belongs to
        // this view and is freed with it.
        m_bytes = copyPlainArrayAs32(ctx, value, false, &m_byteLength);
        m_owned = m_bytes != nullptr;
    }
    if (m_bytes)
        m_elementKind = kElementInt32;
}

Int32ArrayArg::~Int32ArrayArg()
{
    if (m_owned)
        std::free(m_bytes);
}

} // namespace ostrel
