#pragma once

// Calls from a node wrapper into the behaviour the start-up scripts gave its
// script object.

namespace ostrel {

class BoundObject;

// Calls the method `name` of the object's script object without arguments when it has
// one; the result is ignored and an exception is reported as uncaught.
void callOwnScriptMethod(BoundObject* object, const char* name);

} // namespace ostrel
