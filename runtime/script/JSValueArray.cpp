/*
 * Holds call arguments in place up to eight values and on the heap beyond that. Only heap slots
 * are protected, so an array that uses the in-place slots must itself live on the stack for the
 * collector to see them.
 */
#include "runtime/script/JSValueArray.h"

#include "runtime/script/ValueEncoding.h"

namespace ostrel {

namespace {

// Numbers and immediates are not cells and need no protection.
bool isCell(JSValueRef value)
{
    if (!value)
        return false;
    std::uint64_t bits = jsValueBits(value);
    // Without the fast encoding the bits can't be read, so any non-null value counts as a cell.
    return !jsFastValues || (!jsBitsAreNumber(bits) && !jsBitsAreImmediate(bits));
}

} // namespace

void JSValueArray::init(JSContextRef ctx, std::size_t count)
{
    destroy();
    m_context = ctx;
    m_count = count;
    m_values = count <= kInlineCount ? m_inline : new JSValueRef[count];
    for (std::size_t i = 0; i < count; ++i)
        m_values[i] = nullptr;
}

void JSValueArray::set(std::size_t index, JSValueRef value)
{
    if (index >= m_count)
        return;
    if (isAllocated()) {
        // The new value is protected before the old one is let go, so setting a slot to the value
        // it already holds never leaves it unprotected.
        if (isCell(value))
            JSValueProtect(m_context, value);
        if (isCell(m_values[index]))
            JSValueUnprotect(m_context, m_values[index]);
    }
    m_values[index] = value;
}

void JSValueArray::destroy()
{
    if (isAllocated()) {
        for (std::size_t i = 0; i < m_count; ++i) {
            if (isCell(m_values[i]))
                JSValueUnprotect(m_context, m_values[i]);
        }
        delete[] m_values;
    }
    m_values = m_inline;
    m_count = 0;
}

} // namespace ostrel
