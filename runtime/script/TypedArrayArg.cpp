#include "runtime/script/TypedArrayArg.h"

#include "runtime/script/TypedArraySupport.h"

#include <cstdlib>

namespace ostrel {

std::uint8_t elementKindOfType(int type)
{
    static const std::uint8_t kinds[kTypedArrayNone] = {
        kElementInt8, kElementInt16, kElementInt32, kElementUint8, kElementUint8,
        kElementUint16, kElementUint32, kElementFloat32, kElementFloat64, kElementArrayBuffer,
    };
    return type >= 0 && type < kTypedArrayNone ? kinds[type] : std::uint8_t(kElementNone);
}

TypedArrayArg::TypedArrayArg(JSContextRef ctx, JSValueRef value)
{
    int type = jsTypedArrayType(ctx, value);
    if (type == kTypedArrayNone)
        return;
    TypedArrayBytes bytes = getTypedArrayBytes(ctx, value, type);
    m_elementKind = elementKindOfType(type);
    m_bytes = bytes.bytes;
    m_byteLength = bytes.bytes ? bytes.byteLength : 0;
    m_owned = bytes.owned;
}

TypedArrayArg::~TypedArrayArg()
{
    if (m_owned)
        std::free(m_bytes);
}

} // namespace ostrel
