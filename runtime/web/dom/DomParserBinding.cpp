// The "DomParser" script class: ostrel_native.DomParser, through which the
// start-up scripts build document.getElementById and the rest. Every function
// answers undefined on an object that is not a native DomParser and never
// throws into script.

#include "runtime/script/JSValueArray.h"
#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/web/dom/DomClassSupport.h"
#include "runtime/web/dom/DomParser.h"

#include <iterator>

namespace ostrel {

namespace {

// Answers null for any object of another class, so callers must test the result before use. The
// class check comes before the cast because the private pointer carries no type. The cast goes
// through BoundObject first: DomParser has two bases, and a direct cast from void* would not
// adjust the address.
DomParser* parserOf(JSContextRef ctx, JSObjectRef thisObject)
{
    if (!thisObject || !JSValueIsObjectOfClass(ctx, thisObject, DomParser::scriptClass()))
        return nullptr;
    return static_cast<DomParser*>(static_cast<BoundObject*>(JSObjectGetPrivate(thisObject)));
}

// A node that gets no script object becomes null, not undefined. This is also what createElement
// answers once the parser has been destroyed, as the node is then null.
JSValueRef wrapperValue(JSContextRef ctx, DomParser* parser, DomNode* node)
{
    JSObjectRef object = toScriptValue(ctx, parser->wrapNode(node));
    return object ? static_cast<JSValueRef>(object) : JSValueMakeNull(ctx);
}

// Slot i always belongs to nodes[i]: a node without a wrapper leaves null in its place and does
// not shift the later ones. Wrappers are made here for every node found, even if script reads only
// one.
JSValueRef makeNodeArray(JSContextRef ctx, DomParser* parser, const std::vector<DomNode*>& nodes)
{
    JSValueArray values(ctx, nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        values.set(i, wrapperValue(ctx, parser, nodes[i]));
    return finishDomArray(ctx, values);
}

using NodeSearch = std::vector<DomNode*> (DomParser::*)(const std::string&);

// The search is a template argument, so each instance is a plain function with the signature the
// engine's table needs, and no per-call lookup is left.
template<NodeSearch search>
JSValueRef searchAll(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count, const JSValueRef arguments[],
                     JSValueRef*)
{
    DomParser* parser = parserOf(ctx, thisObject);
    if (!parser)
        return JSValueMakeUndefined(ctx);
    std::string text = jsArgToString(ctx, count, arguments, 0);
    return makeNodeArray(ctx, parser, (parser->*search)(text));
}

// Serves both querySelector and getElementById, which take the same id text. A miss answers
// undefined, unlike wrapperValue, which would give null.
JSValueRef findById(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count, const JSValueRef arguments[],
                    JSValueRef*)
{
    DomParser* parser = parserOf(ctx, thisObject);
    if (!parser)
        return JSValueMakeUndefined(ctx);
    DomNode* node = parser->getElementById(jsArgToString(ctx, count, arguments, 0));
    JSObjectRef object = node ? toScriptValue(ctx, parser->wrapNode(node)) : nullptr;
    return object ? static_cast<JSValueRef>(object) : JSValueMakeUndefined(ctx);
}

JSValueRef write(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count, const JSValueRef arguments[],
                 JSValueRef*)
{
    // The temporary string lives until the end of the statement, so its characters stay valid for
    // the whole write.
    if (DomParser* parser = parserOf(ctx, thisObject))
        parser->write(jsArgToString(ctx, count, arguments, 0).c_str());
    return JSValueMakeUndefined(ctx);
}

JSValueRef createElement(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                         const JSValueRef arguments[], JSValueRef*)
{
    DomParser* parser = parserOf(ctx, thisObject);
    if (!parser)
        return JSValueMakeUndefined(ctx);
    DomNode* node = parser->createElement(jsArgToString(ctx, count, arguments, 0));
    return wrapperValue(ctx, parser, node);
}

// Script can neither overwrite nor delete these functions on the object that carries them.
constexpr JSPropertyAttributes kMethod = kJSPropertyAttributeReadOnly | kJSPropertyAttributeDontDelete;

// The engine reads entries until the one with a null name, so new functions go above it.
const JSStaticFunction kFunctions[] = {
    {"getElementsByTagName", searchAll<&DomParser::getElementsByTagName>, kMethod},
    {"getElementsByName", searchAll<&DomParser::getElementsByName>, kMethod},
    {"getElementsByClassName", searchAll<&DomParser::getElementsByClassName>, kMethod},
    {"querySelectorAll", searchAll<&DomParser::querySelectorAll>, kMethod},
    {"querySelector", findById, kMethod},
    {"getElementById", findById, kMethod},
    {"write", write, kMethod},
    {"createElement", createElement, kMethod},
    {nullptr, nullptr, 0},
};

} // namespace

// Made on the first call and kept for good. It must stay the same class object, because parserOf
// recognises parsers by comparing against it.
JSClassRef DomParser::scriptClass()
{
    static JSClassRef made = makeScriptClass("DomParser", nullptr, kFunctions, boundObjectFinalize);
    return made;
}

// Using scriptClass here is what lets parserOf accept the object later.
void DomParser::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void installDomParserClass(JSContextRef ctx, JSObjectRef target)
{
    makeClassConstructor(ctx, target, DomParser::scriptClass(), "DomParser", illegalConstructor);
}

// Only records the installer under its name; the class reaches a target when installDomParserClass
// is called with one.
void registerDomParserClass(ScriptRegistry& registry)
{
    registry.addClassInstaller("DomParser", installDomParserClass);
}

} // namespace ostrel
