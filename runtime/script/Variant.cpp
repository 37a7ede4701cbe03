/*
 * Builds, moves, frees and reads the tagged values that pass between script and native code. The
 * factories fill in the kind word, the count and the payload, and reset() later reads the same
 * three to decide what to free, so they must agree whenever a Variant can be destroyed. A null
 * payload means there is nothing to free, which lets a factory drop a half-built value when malloc
 * fails and return an Undefined one. Text and bytes go back through free(), so adopted memory must
 * come from malloc.
 */
#include "runtime/script/Variant.h"

#include "runtime/script/NativeObjectHooks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ostrel {

Variant::Variant(Variant&& other) noexcept
    : m_payload(other.m_payload)
    , m_count(other.m_count)
    , m_kind(other.m_kind)
{
    // The source has to end up empty, or its destructor would free the same payload a second time.
    other.m_payload.bits = 0;
    other.m_count = 0;
    other.m_kind = Undefined;
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        // After reset() this object is empty, so the swaps leave the other side empty too. Without
        // the self check, a self-move would destroy the value.
        reset();
        std::swap(m_payload, other.m_payload);
        std::swap(m_count, other.m_count);
        std::swap(m_kind, other.m_kind);
    }
    return *this;
}

void Variant::reset()
{
    std::uint32_t k = kind();
    if (k != Undefined && m_payload.bits != 0) {
        bool borrowed = isBorrowed();
        if (k == String) {
            if (!borrowed)
                std::free(m_payload.text);
        } else if (k == Object) {
            // No test for borrowing here: fromObject does not set that bit, and the reference it
            // added or adopted is given back.
            releaseNativeObject(m_payload.object);
        } else if (k == ObjectArray) {
            if (!borrowed) {
                for (std::uint32_t i = 0; i < m_count; ++i)
                    releaseNativeObject(m_payload.objects[i]);
                std::free(m_payload.objects);
            }
        } else if (isBufferKind(k)) {
            if (!borrowed && m_count)
                std::free(m_payload.bytes);
        }
    }
    m_payload.bits = 0;
    m_count = 0;
    m_kind = Undefined;
}

Variant Variant::fromNumber(double value)
{
    Variant v;
    v.m_kind = Number;
    v.m_payload.number = value;
    return v;
}

Variant Variant::fromBool(bool value)
{
    Variant v;
    v.m_kind = Boolean;
    v.m_payload.bits = value ? 1 : 0;
    return v;
}

Variant Variant::fromCString(const char* text, std::uint32_t flags)
{
    return fromString(text, text ? std::strlen(text) : 0, flags);
}

Variant Variant::fromString(const char* bytes, std::size_t length, std::uint32_t flags)
{
    if (!bytes)
        return fromObject(nullptr);
    Variant v;
    v.m_kind = String;
    // The count field is 32 bits; longer text is cut rather than misreported.
    if (length > UINT32_MAX)
        length = UINT32_MAX;
    v.m_count = static_cast<std::uint32_t>(length);
    if (flags & Adopt) {
        v.m_payload.text = const_cast<char*>(bytes);
        return v;
    }
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy)
        return Variant();
    std::memcpy(copy, bytes, length);
    copy[length] = 0;
    v.m_payload.text = copy;
    return v;
}

Variant Variant::fromObject(BoundObject* object, std::uint32_t flags)
{
    Variant v;
    v.m_kind = Object;
    v.m_payload.object = object;
    if (!(flags & Adopt))
        retainNativeObject(object);
    return v;
}

Variant Variant::fromInternedName(int index)
{
    Variant v;
    v.m_kind = InternedName;
    // A negative index survives: -1 is stored as all ones, and asInternedName() narrows it back to
    // -1.
    v.m_payload.bits = static_cast<std::uint64_t>(index);
    return v;
}

Variant Variant::fromRawValue(JSValueRef value)
{
    Variant v;
    v.m_kind = RawValue;
    v.m_payload.raw = value;
    return v;
}

Variant Variant::objectArray(BoundObject* const* objects, std::uint32_t count, std::uint32_t flags)
{
    Variant v;
    // The flag shares the word with the kind: 0x70 | 0x200 is 0x270, and kind() masks that back to
    // 0x70.
    v.m_kind = ObjectArray | (flags & Borrowed);
    if (!count || !objects) {
        // An adopted array is freed even when there is nothing to hold, since the caller has given
        // it up. Borrowed wins when both flags are set.
        if ((flags & Adopt) && !(flags & Borrowed))
            std::free(const_cast<BoundObject**>(objects));
        return v;
    }
    v.m_count = count;
    if (flags & (Adopt | Borrowed)) {
        v.m_payload.objects = const_cast<BoundObject**>(objects);
        return v;
    }
    auto* copy = static_cast<BoundObject**>(std::malloc(sizeof(BoundObject*) * count));
    if (!copy)
        return Variant();
    for (std::uint32_t i = 0; i < count; ++i) {
        copy[i] = objects[i];
        retainNativeObject(copy[i]);
    }
    v.m_payload.objects = copy;
    return v;
}

Variant Variant::fromBuffer(Kind kind, const void* bytes, std::uint32_t elementCount, std::uint32_t flags)
{
    if (!isBufferKind(kind))
        return Variant();
    Variant v;
    v.m_kind = kind | (flags & Borrowed);
    bool adopt = (flags & Adopt) && !(flags & Borrowed);
    if (!elementCount || !bytes) {
        if (adopt)
            std::free(const_cast<void*>(bytes));
        return v;
    }
    v.m_count = elementCount;
    if (adopt || (flags & Borrowed)) {
        v.m_payload.bytes = const_cast<void*>(bytes);
        return v;
    }
    // byteLength() reads the kind and count stored above, so both must be set first: 5 Float32
    // elements give 20 bytes.
    std::size_t size = v.byteLength();
    void* copy = std::malloc(size);
    if (!copy)
        return Variant();
    std::memcpy(copy, bytes, size);
    v.m_payload.bytes = copy;
    return v;
}

std::size_t Variant::elementSize(std::uint32_t kind)
{
    switch (kind & 0xFF) {
    case Int8Buffer:
    case Uint8Buffer:
    case ArrayBufferBytes:
        return 1;
    case Int16Buffer:
    case Uint16Buffer:
        return 2;
    case Int32Buffer:
    case Uint32Buffer:
    case Float32Buffer:
        return 4;
    case Float64Buffer:
        return 8;
    default:
        return 0;
    }
}

std::size_t Variant::byteLength() const
{
    // Widened before multiplying: 536870912 Float64 elements take 4294967296 bytes, which would
    // wrap to 0 in 32 bits.
    return static_cast<std::size_t>(m_count) * elementSize(kind());
}

double Variant::toDouble() const
{
    switch (kind()) {
    case Number:
        return m_payload.number;
    case String:
        // strtod takes the leading number, so "12px" gives 12 and "abc" gives 0.
        return m_payload.text ? std::strtod(m_payload.text, nullptr) : 0;
    default:
        return 0;
    }
}

std::string Variant::toString() const
{
    switch (kind()) {
    case Undefined:
        return "undefined";
    case Number: {
        // "%lf" of large numbers runs to hundreds of digits: size it first.
        int length = std::snprintf(nullptr, 0, "%lf", m_payload.number);
        if (length <= 0)
            return {};
        std::string text(static_cast<std::size_t>(length), '\0');
        // snprintf also writes a NUL, hence size() + 1; it lands on the string's own terminator.
        // 2.5 becomes "2.500000", 8 characters.
        std::snprintf(text.data(), text.size() + 1, "%lf", m_payload.number);
        return text;
    }
    case Boolean:
        return m_payload.bits ? "true" : "false";
    case String:
        return m_payload.text ? std::string(m_payload.text, m_count) : std::string();
    case Object:
        return m_payload.object ? "[Object]" : "null";
    default:
        return {};
    }
}

// This is not script truthiness: the number 1 gives false here, while asBool() reads the bits
// without looking at the kind.
bool Variant::toBool() const
{
    return kind() == Boolean && m_payload.bits != 0;
}

} // namespace ostrel
