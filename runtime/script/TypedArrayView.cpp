/*
 * Holds the bytes behind an argument view and settles them at destruction. A derived view calls
 * one of the filling methods, once, because none of them frees bytes taken earlier. Only
 * takeZeroedCopy records a target, and without a target writeBack does nothing.
 */
#include "runtime/script/TypedArrayView.h"

#include "runtime/script/TypedArraySupport.h"
#include "runtime/script/ValueConversions.h"

#include <cstdlib>

namespace ostrel {

std::uint8_t elementKindOfType(int type)
{
    // Indexed by TypedArrayType, whose numbering differs from ElementKind; both Uint8 types map to
    // one kind.
    static const std::uint8_t kinds[kTypedArrayNone] = {
        kElementInt8,   kElementInt16,  kElementInt32,   kElementUint8,   kElementUint8,
        kElementUint16, kElementUint32, kElementFloat32, kElementFloat64, kElementArrayBuffer,
    };
    return type >= 0 && type < kTypedArrayNone ? kinds[type] : std::uint8_t(kElementNone);
}

TypedArrayView::~TypedArrayView()
{
    // Has to come before the free, since it reads m_bytes.
    writeBack();
    if (m_owned)
        std::free(m_bytes);
}

void TypedArrayView::takeArrayBytes(JSValueRef value, int type)
{
    TypedArrayBytes bytes = getTypedArrayBytes(m_context, value, type);
    m_bytes = bytes.bytes;
    m_byteLength = bytes.bytes ? bytes.byteLength : 0;
    m_owned = bytes.owned;
}

void TypedArrayView::takeZeroedCopy(JSValueRef value, std::size_t length, bool plainArray)
{
    // Length 0 or a failed allocation leaves the view empty and without a target, so nothing is
    // written back later.
    m_bytes = length ? std::calloc(length, 1) : nullptr;
    if (!m_bytes)
        return;
    m_byteLength = length;
    m_owned = true;
    m_target = jsValueAsObject(m_context, value);
    m_plainArray = plainArray;
}

void TypedArrayView::adoptCopy(void* bytes, std::size_t byteLength)
{
    m_bytes = bytes;
    m_byteLength = bytes ? byteLength : 0;
    m_owned = bytes != nullptr;
}

void TypedArrayView::writeBack()
{
    if (!m_target || !m_bytes)
        return;
    if (!m_plainArray) {
        writeTypedArrayBytes(m_context, m_target, m_bytes, m_byteLength);
        return;
    }
    // One byte becomes one number, so the byte length is also the element count.
    const auto* values = static_cast<const std::uint8_t*>(m_bytes);
    for (std::size_t i = 0; i < m_byteLength; ++i)
        JSObjectSetPropertyAtIndex(m_context, m_target, static_cast<unsigned>(i),
                                   jsValueFromDouble(m_context, values[i]), nullptr);
}

} // namespace ostrel
