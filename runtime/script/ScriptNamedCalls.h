#pragma once

// Calls of a bound object's script method with fixed argument shapes, for the
// native answers that reach script callback objects (request callbacks,
// readers, sockets). Each ignores the method's result and leaves exceptions to
// the engine's uncaught-exception report; a property that is not a function
// makes the call do nothing.

#include "runtime/script/Variant.h"

#include <cstdint>
#include <string>

namespace ostrel {

class BoundObject;

// By interned index (InternedNames.h).
void callMethodWithString(BoundObject* target, int nameIndex, const std::string& text);
// Null when the text pointer is null.
void callMethodWithCString(BoundObject* target, int nameIndex, const char* text);
void callMethodWithTwoStrings(BoundObject* target, int nameIndex, const std::string& first, const std::string& second);
// The value is passed unchanged (an ArrayBuffer Variant for binary answers).
void callMethodWithStringAndValue(BoundObject* target, int nameIndex, const std::string& text, const Variant& value);

// By name.
void callNamedMethodWithString(BoundObject* target, const char* name, const std::string& text);
void callNamedMethodWithTwoInts(BoundObject* target, const char* name, std::int32_t first, std::int32_t second);
// Null when the text pointer is null.
void callNamedMethodWithIntAndString(BoundObject* target, const char* name, std::int32_t number, const char* text);
void callNamedMethodWithIntAndString(BoundObject* target, const char* name, std::int32_t number,
                                     const std::string& text);
void callNamedMethodWithStringAndInt(BoundObject* target, const char* name, const std::string& text,
                                     std::int32_t number);

} // namespace ostrel
