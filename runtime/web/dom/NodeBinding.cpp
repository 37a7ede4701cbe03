// The "Node" script class and the installation of the nine node classes. Every
// function and getter answers undefined on an object without a native wrapper
// and never throws into script; only the class constructors throw.

#include "runtime/script/ScriptClass.h"
#include "runtime/script/ScriptEngine.h"
#include "runtime/script/ScriptRegistry.h"
#include "runtime/script/ScriptValue.h"
#include "runtime/script/ValueConversions.h"
#include "runtime/web/dom/CanvasContext.h"
#include "runtime/web/dom/DomClassSupport.h"
#include "runtime/web/dom/HTMLAnchorElement.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/web/dom/HTMLElement.h"
#include "runtime/web/dom/HTMLInputElement.h"
#include "runtime/web/dom/HTMLScriptElement.h"
#include "runtime/web/dom/HTMLTextAreaElement.h"
#include "runtime/web/dom/HTMLVideoElement.h"
#include "runtime/web/dom/Node.h"
#include "runtime/web/dom/Text.h"

namespace ostrel {

namespace {

// An empty optional turns into null, while an empty string stays a string, so script can tell "no
// such text" from "text of length zero". Undefined is left to the getters, for an object without a
// wrapper.
JSValueRef optionalText(JSContextRef ctx, const std::optional<std::string>& text)
{
    return text ? makeScriptString(ctx, *text) : JSValueMakeNull(ctx);
}

// The bool from Node::appendChild is dropped, so a refused edit looks to script just like one that
// was made: both answer undefined, and the refusal of canAdopt shows in the log alone.
JSValueRef appendChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                       const JSValueRef arguments[], JSValueRef*)
{
    if (Node* node = nodeOf(ctx, thisObject))
        node->appendChild(nodeArg(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

JSValueRef insertBefore(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                        const JSValueRef arguments[], JSValueRef*)
{
    // A missing second argument becomes a null reference, which Node::insertBefore turns into an
    // append: insertBefore(x) acts as appendChild(x).
    if (Node* node = nodeOf(ctx, thisObject))
        node->insertBefore(nodeArg(ctx, count, arguments, 0), count >= 2 ? nodeArg(ctx, count, arguments, 1) : nullptr);
    return JSValueMakeUndefined(ctx);
}

JSValueRef removeChild(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count,
                       const JSValueRef arguments[], JSValueRef*)
{
    if (Node* node = nodeOf(ctx, thisObject))
        node->removeChild(nodeArg(ctx, count, arguments, 0));
    return JSValueMakeUndefined(ctx);
}

// Looks one level down: with a holding b and b holding c, a.contains(b) is true, but a.contains(c)
// and a.contains(a) are false. Unlike the other functions here it does not flush written text
// first.
JSValueRef contains(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t count, const JSValueRef arguments[],
                    JSValueRef*)
{
    Node* node = nodeOf(ctx, thisObject);
    if (!node)
        return JSValueMakeUndefined(ctx);
    return JSValueMakeBoolean(ctx, node->contains(nodeArg(ctx, count, arguments, 0)));
}

// The list is collected again at each read, after the flush. Children for which wrapNode gives no
// wrapper are left out, so an index in this array can differ from the child's index in the
// DomNode.
JSValueRef getChildNodes(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    return node ? makeNodeArray(ctx, node->childNodes()) : JSValueMakeUndefined(ctx);
}

// Gives the first text child and joins nothing: for a p holding "a", a b element and "d" the
// answer is "a". With element children alone it is null.
JSValueRef getInnerText(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    return node ? optionalText(ctx, node->innerText()) : JSValueMakeUndefined(ctx);
}

JSValueRef getContent(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    return node ? optionalText(ctx, node->content()) : JSValueMakeUndefined(ctx);
}

JSValueRef getNodeValue(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    return node ? optionalText(ctx, node->nodeValue()) : JSValueMakeUndefined(ctx);
}

// The nodeValue called here is the free helper that turns a wrapper into a script value, not
// Node::nodeValue. The root element's parent is the document node, for which Node::parentNode
// answers null, so a script walking upward ends there.
JSValueRef getParentNode(JSContextRef ctx, JSObjectRef object, JSStringRef, JSValueRef*)
{
    Node* node = nodeOf(ctx, object);
    return node ? nodeValue(ctx, node->parentNode()) : JSValueMakeUndefined(ctx);
}

// The engine reads this table and the next one up to the entry with a null name, so that entry has
// to stay last.
const JSStaticFunction kFunctions[] = {
    {"appendChild", appendChild, kDomMethod},
    {"insertBefore", insertBefore, kDomMethod},
    {"removeChild", removeChild, kDomMethod},
    {"contains", contains, kDomMethod},
    {nullptr, nullptr, 0},
};

const JSStaticValue kValues[] = {
    {"childNodes", getChildNodes, nullptr, kDomGetter}, {"innerText", getInnerText, nullptr, kDomGetter},
    {"content", getContent, nullptr, kDomGetter},       {"nodeValue", getNodeValue, nullptr, kDomGetter},
    {"parentNode", getParentNode, nullptr, kDomGetter}, {nullptr, nullptr, nullptr, 0},
};

} // namespace

JSClassRef Node::scriptClass()
{
    // Made at the first call and kept for the life of the process. Text names it as its parent
    // class, so repeated calls must give the same class.
    static JSClassRef made = makeDomClass("Node", nullptr, kValues, kFunctions);
    return made;
}

// Virtual because tieUpward makes script objects through a plain Node pointer; a subclass without
// its own override would show up in script as a bare Node.
void Node::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void installDomClasses(JSContextRef ctx, JSObjectRef target)
{
    // A class added here also needs its case in Node::make, or no node gets a wrapper of that
    // class.
    const std::pair<const char*, JSClassRef> classes[] = {
        {"Node", Node::scriptClass()},
        {"Text", Text::scriptClass()},
        {"HTMLElement", HTMLElement::scriptClass()},
        {"HTMLAnchorElement", HTMLAnchorElement::scriptClass()},
        {"HTMLCanvasElement", HTMLCanvasElement::scriptClass()},
        {"HTMLVideoElement", HTMLVideoElement::scriptClass()},
        {"HTMLInputElement", HTMLInputElement::scriptClass()},
        {"HTMLTextAreaElement", HTMLTextAreaElement::scriptClass()},
        {"HTMLScriptElement", HTMLScriptElement::scriptClass()},
    };
    for (const auto& [name, jsClass] : classes)
        makeClassConstructor(ctx, target, jsClass, name, illegalConstructor);
}

void registerDomClasses(ScriptRegistry& registry)
{
    // The hooks are set on DomParser as a class, not on one parser, so this single call serves
    // every document.
    Node::registerWrapperHooks();
    registry.addClassInstaller("Dom", installDomClasses);
    HTMLCanvasElement::registerScriptFunctions(registry);
}

} // namespace ostrel
