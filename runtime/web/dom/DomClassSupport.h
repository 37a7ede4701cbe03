#pragma once

// What the bindings of the node classes share: the class pattern with a parent
// class, the wrapper of `this`, and the arrays and rectangle they hand to
// script.

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <vector>

namespace ostrel {

class JSValueArray;
class Node;
struct DomAttribute;

// A script class with the common finalizer, kept for the life of the process.
JSClassRef makeDomClass(const char* name, JSClassRef parent, const JSStaticValue* values,
                        const JSStaticFunction* functions);
// The wrapper of a script object of the node classes, or null.
Node* nodeOf(JSContextRef ctx, JSValueRef value);
// Argument `index` as a wrapper; anything else counts as absent.
Node* nodeArg(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index);
// The wrapper's script value; undefined for null.
JSValueRef nodeValue(JSContextRef ctx, Node* node);
// The array of the values; on failure "Failed to make array." and the
// exception are printed and the result is undefined. So are the array makers
// below.
JSValueRef finishDomArray(JSContextRef ctx, const JSValueArray& values);
JSValueRef makeNodeArray(JSContextRef ctx, const std::vector<Node*>& nodes);
JSValueRef makeAttributeArray(JSContextRef ctx, const std::vector<DomAttribute>& attributes);
JSValueRef makeRectObject(JSContextRef ctx, double left, double top, double right, double bottom);

constexpr JSPropertyAttributes kDomMethod = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
constexpr JSPropertyAttributes kDomGetter = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;
constexpr JSPropertyAttributes kDomAccessor = kJSPropertyAttributeDontDelete;

} // namespace ostrel
