/*
 * Turns native nodes, attribute lists and rectangles into JavaScriptCore values, and script values
 * back into nodes. The array makers fill a JSValueArray and end in finishDomArray, so a failed
 * array is reported in one place and reaches script as undefined. nodeOf and nodeValue are the two
 * directions of the node mapping; a missing node is null on the native side and undefined in
 * script.
 */
#include "runtime/web/dom/DomClassSupport.h"

#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/JSValueArray.h"
#include "runtime/script/ScriptException.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/Node.h"

#include <cstdio>

namespace ostrel {

JSValueRef finishDomArray(JSContextRef ctx, const JSValueArray& values)
{
    JSValueRef exception = nullptr;
    JSObjectRef array = JSObjectMakeArray(ctx, values.size(), values.data(), &exception);
    if (exception || !array) {
        std::printf("Failed to make array.\n");
        printJSExceptionIfAny(ctx, exception);
        return JSValueMakeUndefined(ctx);
    }
    return array;
}

JSClassRef makeDomClass(const char* name, JSClassRef parent, const JSStaticValue* values,
                        const JSStaticFunction* functions)
{
    // Starting from the empty definition leaves each callback not set here at the engine's
    // default.
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = name;
    definition.parentClass = parent;
    definition.staticValues = values;
    definition.staticFunctions = functions;
    definition.finalize = boundObjectFinalize;
    return JSClassCreate(&definition);
}

Node* nodeOf(JSContextRef ctx, JSValueRef value)
{
    // The check follows parent classes, so objects of classes derived from Node's pass. It has to
    // come before the private pointer is read, since another class's private data would be cast to
    // a node it is not.
    if (!value || !JSValueIsObjectOfClass(ctx, value, Node::scriptClass()))
        return nullptr;
    JSObjectRef object = JSValueToObject(ctx, value, nullptr);
    // Null once the collector's finalizer cut the binding.
    return object ? static_cast<Node*>(static_cast<BoundObject*>(JSObjectGetPrivate(object))) : nullptr;
}

Node* nodeArg(JSContextRef ctx, std::size_t count, const JSValueRef arguments[], std::size_t index)
{
    return nodeOf(ctx, jsArg(count, arguments, index));
}

JSValueRef nodeValue(JSContextRef ctx, Node* node)
{
    JSObjectRef object = node ? toScriptValue(ctx, node) : nullptr;
    return object ? static_cast<JSValueRef>(object) : JSValueMakeUndefined(ctx);
}

JSValueRef makeNodeArray(JSContextRef ctx, const std::vector<Node*>& nodes)
{
    JSValueArray values(ctx, nodes.size());
    // A null node still takes its slot, as undefined, so script indexes match the vector's.
    for (std::size_t i = 0; i < nodes.size(); ++i)
        values.set(i, nodeValue(ctx, nodes[i]));
    return finishDomArray(ctx, values);
}

JSValueRef makeAttributeArray(JSContextRef ctx, const std::vector<DomAttribute>& attributes)
{
    JSValueArray values(ctx, attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        JSObjectRef item = JSObjectMake(ctx, nullptr, nullptr);
        ScriptValue object {ctx, item};
        object.setProperty("nodeName", makeScriptString(ctx, attributes[i].name));
        object.setProperty("nodeValue", makeScriptString(ctx, attributes[i].value));
        values.set(i, item);
    }
    return finishDomArray(ctx, values);
}

JSValueRef makeRectObject(JSContextRef ctx, double left, double top, double right, double bottom)
{
    internPropertyNames();
    JSObjectRef rect = JSObjectMake(ctx, nullptr, nullptr);
    ScriptValue object {ctx, rect};
    // Width and height are plain differences, not clamped: left 10, top 20, right 110, bottom 70
    // give width 100 and height 50, and a right below left gives a negative width.
    const std::pair<int, double> fields[] = {
        {kNameX, left},    {kNameY, top},   {kNameWidth, right - left}, {kNameHeight, bottom - top},
        {kNameLeft, left}, {kNameTop, top}, {kNameRight, right},        {kNameBottom, bottom},
    };
    for (const auto& [name, value] : fields)
        object.setProperty(internedName(name), JSValueMakeNumber(ctx, value));
    return rect;
}

} // namespace ostrel
