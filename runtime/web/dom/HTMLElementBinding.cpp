// The "HTMLElement" script class: attributes and the bounding rectangle.

#include "runtime/core/DisplayMetrics.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/dom/DomClassSupport.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

namespace {

// Three answers differ: the text (possibly empty) of an attribute that is there, null for one that
// is absent, and undefined when `this` has no native node.
JSValueRef getAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                        const JSValueRef arguments[], JSValueRef*)
{
    Node* node = nodeOf(ctx, thisObject);
    if (!node)
        return JSValueMakeUndefined(ctx);
    std::optional<std::string> value = node->getAttribute(jsArgToString(ctx, count, arguments, 0));
    return value ? makeScriptString(ctx, *value) : JSValueMakeNull(ctx);
}

JSValueRef setAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                        const JSValueRef arguments[], JSValueRef*)
{
    // A `this` without a native node is passed over silently; script gets undefined in either case
    // and no exception.
    if (Node* node = nodeOf(ctx, thisObject))
        node->setAttribute(jsArgToString(ctx, count, arguments, 0), jsArgToString(ctx, count, arguments, 1));
    return JSValueMakeUndefined(ctx);
}

JSValueRef removeAttribute(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                           const JSValueRef arguments[], JSValueRef*)
{
    if (Node* node = nodeOf(ctx, thisObject))
        node->removeAttribute(jsArgToString(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

// No layout: every element covers the whole window.
JSValueRef getBoundingClientRect(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t, const JSValueRef[],
                                 JSValueRef*)
{
    Node* node = nodeOf(ctx, thisObject);
    if (!node)
        return JSValueMakeUndefined(ctx);
    // A wrapper can lack a tree node, as a canvas from createCanvas does; its rectangle is empty.
    if (!node->node())
        return makeRectObject(ctx, 0, 0, 0, 0);
    // In a window of 800 x 600 an element gets 0, 0, 800, 600, whether or not it stands in the
    // document.
    return makeRectObject(ctx, 0, 0, DisplayMetrics::getWindowInnerWidth(), DisplayMetrics::getWindowInnerHeight());
}

JSValueRef getAttributes(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    if (!node)
        return JSValueMakeUndefined(ctx);
    // The list is fetched again on each read, so an array that script kept does not follow later
    // attribute changes.
    std::optional<std::vector<DomAttribute>> attributes = node->attributes();
    return attributes ? makeAttributeArray(ctx, *attributes) : JSValueMakeUndefined(ctx);
}

const JSStaticFunction kFunctions[] = {
    {"getAttribute", getAttribute, kDomMethod},
    {"setAttribute", setAttribute, kDomMethod},
    {"removeAttribute", removeAttribute, kDomMethod},
    {"getBoundingClientRect", getBoundingClientRect, kDomMethod},
    {nullptr, nullptr, 0},
};

// There is no setter: script changes attributes through the functions above.
const JSStaticValue kValues[] = {
    {"attributes", getAttributes, nullptr, kDomGetter},
    {nullptr, nullptr, nullptr, 0},
};

} // namespace

// The classes of the specific elements name this one as their parent, which is how its functions
// reach a canvas or an input. That is why the functions above ask for a Node and not for a
// particular element type.
JSClassRef HTMLElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLElement", Node::scriptClass(), kValues, kFunctions);
    return made;
}

// scriptClass is static, so the name means HTMLElement's class here, even for a derived object. A
// subclass with its own script class must therefore override this method as well, or its objects
// would be wrapped as plain HTMLElement.
void HTMLElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
