/*
 * Packs fixed argument shapes into a Variant array on the stack and calls a script method of a
 * bound object with it. The target is reached either by interned index, through
 * callScriptMethodById, or by plain name, through callScriptMethod. Each call asks for
 * Variant::Ignore, so no result is converted and the caller learns nothing about whether a method
 * ran.
 */
#include "runtime/script/ScriptNamedCalls.h"

#include "runtime/script/ScriptMethodCall.h"

#include <utility>

namespace ostrel {

namespace {

Variant text(const std::string& value)
{
    return Variant::fromStdString(value);
}

// The same value for the call. Buffers are copied: a script buffer made over borrowed bytes
// would outlive them.
Variant sameValue(const Variant& value)
{
    // Buffer kinds are sorted out before the switch because they are several and share one copy
    // path; the kind goes along, so the copy stays the same sort of buffer.
    if (Variant::isBufferKind(value.kind()))
        return Variant::fromBuffer(static_cast<Variant::Kind>(value.kind()), value.asBytes(), value.count());
    switch (value.kind()) {
    case Variant::Number:
        return Variant::fromNumber(value.asNumber());
    case Variant::Boolean:
        return Variant::fromBool(value.asBool());
    case Variant::String:
        return Variant::fromString(value.asText(), value.count());
    case Variant::Object:
        return Variant::fromObject(value.asObject());
    case Variant::InternedName:
        return Variant::fromInternedName(value.asInternedName());
    case Variant::RawValue:
        return Variant::fromRawValue(value.asRawValue());
    // A kind without a case above reaches script as undefined.
    default:
        return Variant::undefined();
    }
}

} // namespace

void callMethodWithString(BoundObject* target, int nameIndex, const std::string& value)
{
    Variant arguments[1] = {text(value)};
    callScriptMethodById(target, Variant::Ignore, nameIndex, 1, arguments);
}

void callMethodWithCString(BoundObject* target, int nameIndex, const char* value)
{
    // The pointer is handed on as it is, so that a null text can reach script as null and not as
    // empty text.
    Variant arguments[1] = {Variant::fromCString(value)};
    callScriptMethodById(target, Variant::Ignore, nameIndex, 1, arguments);
}

void callMethodWithTwoStrings(BoundObject* target, int nameIndex, const std::string& first, const std::string& second)
{
    Variant arguments[2] = {text(first), text(second)};
    callScriptMethodById(target, Variant::Ignore, nameIndex, 2, arguments);
}

void callMethodWithStringAndValue(BoundObject* target, int nameIndex, const std::string& value, const Variant& other)
{
    // The second argument is a new Variant, so the caller keeps its own and may drop any buffer
    // behind it after the call.
    Variant arguments[2] = {text(value), sameValue(other)};
    callScriptMethodById(target, Variant::Ignore, nameIndex, 2, arguments);
}

void callNamedMethodWithString(BoundObject* target, const char* name, const std::string& value)
{
    Variant arguments[1] = {text(value)};
    callScriptMethod(target, Variant::Ignore, name, 1, arguments);
}

void callNamedMethodWithTwoInts(BoundObject* target, const char* name, std::int32_t first, std::int32_t second)
{
    // The array order is the parameter order in script: first 3 and second 4 arrive as f(3, 4).
    Variant arguments[2] = {Variant::fromNumber(first), Variant::fromNumber(second)};
    callScriptMethod(target, Variant::Ignore, name, 2, arguments);
}

void callNamedMethodWithIntAndString(BoundObject* target, const char* name, std::int32_t number, const char* value)
{
    Variant arguments[2] = {Variant::fromNumber(number), Variant::fromCString(value)};
    callScriptMethod(target, Variant::Ignore, name, 2, arguments);
}

// A std::string has no null state, so this overload cannot pass null. A string literal picks the
// const char* overload, which needs no conversion.
void callNamedMethodWithIntAndString(BoundObject* target, const char* name, std::int32_t number,
                                     const std::string& value)
{
    Variant arguments[2] = {Variant::fromNumber(number), text(value)};
    callScriptMethod(target, Variant::Ignore, name, 2, arguments);
}

void callNamedMethodWithStringAndInt(BoundObject* target, const char* name, const std::string& value,
                                     std::int32_t number)
{
    Variant arguments[2] = {text(value), Variant::fromNumber(number)};
    callScriptMethod(target, Variant::Ignore, name, 2, arguments);
}

} // namespace ostrel
