#pragma once

// The 16-byte tagged value that crosses between script and native code.
// A Variant has one owner and is moved, never copied; its destructor frees
// what it owns (text, buffer bytes, object references) unless borrowed.
// Buffer kinds carry their element count, so byteLength() is always
// count x element size of the bytes actually held.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class BoundObject;

class Variant {
public:
    enum Kind : std::uint32_t {
        Auto = 0, // requested only: detect the type
        Undefined = 1,
        Ignore = 1, // requested only: no result wanted
        Number = 2,
        Boolean = 3,
        String = 4,
        Object = 5,
        InternedName = 6,
        RawValue = 9,
        ObjectArray = 0x70,
        Int8Buffer = 0x80,
        Uint8Buffer = 0x81,
        Int16Buffer = 0x82,
        Uint16Buffer = 0x83,
        Int32Buffer = 0x84,
        Uint32Buffer = 0x85,
        Float32Buffer = 0x86,
        Float64Buffer = 0x87,
        ArrayBufferBytes = 0x88,
    };
    // Kind-word bit: the payload is not the Variant's to free.
    static constexpr std::uint32_t Borrowed = 0x200;
    // Factory flag: take over the caller's allocation or reference.
    static constexpr std::uint32_t Adopt = 1;

    Variant() = default;
    ~Variant() { reset(); }
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    static Variant undefined() { return Variant(); }
    static Variant fromNumber(double value);
    static Variant fromBool(bool value);
    // Copies the text unless Adopt (then it takes the malloc'd text). A null
    // text gives an object Variant holding null (script null). Adopted text
    // must be NUL-terminated at `length`.
    static Variant fromCString(const char* text, std::uint32_t flags = 0);
    static Variant fromString(const char* bytes, std::size_t length, std::uint32_t flags = 0);
    static Variant fromStdString(const std::string& text) { return fromString(text.data(), text.size()); }
    // Adds a reference unless Adopt. Null stands for script null.
    static Variant fromObject(BoundObject* object, std::uint32_t flags = 0);
    static Variant fromInternedName(int index);
    // An unprotected script value, valid until script runs again.
    static Variant fromRawValue(JSValueRef value);
    // Copies the pointer array and references each element unless Adopt
    // (malloc'd array and references taken over) or Borrowed.
    static Variant objectArray(BoundObject* const* objects, std::uint32_t count, std::uint32_t flags = 0);
    // `elementCount` elements of the buffer kind; copied unless Adopt
    // (malloc'd bytes taken over) or Borrowed (never freed). Zero elements
    // give a null payload.
    static Variant fromBuffer(Kind kind, const void* bytes, std::uint32_t elementCount, std::uint32_t flags = 0);

    static std::size_t elementSize(std::uint32_t kind);
    static bool isBufferKind(std::uint32_t kind)
    {
        return (kind & 0xFF) >= Int8Buffer && (kind & 0xFF) <= ArrayBufferBytes;
    }

    std::uint32_t kind() const { return m_kind & 0xFF; }
    std::uint32_t kindWord() const { return m_kind; }
    bool isBorrowed() const { return m_kind & Borrowed; }
    std::uint32_t count() const { return m_count; }
    bool isUndefined() const { return kind() == Undefined; }

    double asNumber() const { return m_payload.number; }
    bool asBool() const { return m_payload.bits != 0; }
    const char* asText() const { return m_payload.text; }
    BoundObject* asObject() const { return m_payload.object; }
    int asInternedName() const { return static_cast<int>(m_payload.bits); }
    JSValueRef asRawValue() const { return m_payload.raw; }
    BoundObject* const* asObjects() const { return m_payload.objects; }
    void* asBytes() const { return m_payload.bytes; }

    // Number: the value; string: strtod of the text; else 0.
    double toDouble() const;
    // "undefined", "%lf", "true"/"false", the text, "[Object]" or "null";
    // other kinds the empty text.
    std::string toString() const;
    // A boolean's value; false otherwise.
    bool toBool() const;
    // count x element size for buffer kinds; 0 for the others.
    std::size_t byteLength() const;

private:
    void reset();

    union Payload {
        double number;
        std::uint64_t bits;
        char* text;
        BoundObject* object;
        JSValueRef raw;
        BoundObject** objects;
        void* bytes;
    };
    Payload m_payload {.bits = 0};
    std::uint32_t m_count = 0;
    std::uint32_t m_kind = Undefined;
};

static_assert(sizeof(Variant) == 16);

} // namespace ostrel
