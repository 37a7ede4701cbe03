#include "runtime/web/dom/Node.h"

#include "runtime/core/Log.h"
#include "runtime/web/dom/CanvasTreeHolds.h"
#include "runtime/web/dom/DomDocument.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/HTMLAnchorElement.h"
#include "runtime/web/dom/HTMLCanvasElement.h"
#include "runtime/web/dom/HTMLElement.h"
#include "runtime/web/dom/HTMLInputElement.h"
#include "runtime/web/dom/HTMLScriptElement.h"
#include "runtime/web/dom/HTMLTextAreaElement.h"
#include "runtime/web/dom/HTMLVideoElement.h"
#include "runtime/web/dom/Text.h"

// Exported by the engine's library, declared in its private headers: properties of a script
// object of a bound class that script cannot see, and that the collector marks.
extern "C" {
JS_EXPORT JSValueRef JSObjectGetPrivateProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName);
JS_EXPORT bool JSObjectSetPrivateProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName,
                                          JSValueRef value);
JS_EXPORT bool JSObjectDeletePrivateProperty(JSContextRef ctx, JSObjectRef object, JSStringRef propertyName);
}

namespace ostrel {

namespace {

// A tied node's script object holds its parent's under this name...
JSStringRef parentTieName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("parentNode");
    return name;
}

// ...and the parent's holds, under this one, an object with its tied children's by serial.
JSStringRef childTiesName()
{
    static JSStringRef name = JSStringCreateWithUTF8CString("childNodes");
    return name;
}

JSObjectRef childTies(JSContextRef ctx, JSObjectRef parent, bool make)
{
    JSValueRef value = JSObjectGetPrivateProperty(ctx, parent, childTiesName());
    if (value && JSValueIsObject(ctx, value))
        return JSValueToObject(ctx, value, nullptr);
    if (!make)
        return nullptr;
    JSObjectRef ties = JSObjectMake(ctx, nullptr, nullptr);
    JSObjectSetPrivateProperty(ctx, parent, childTiesName(), ties);
    return ties;
}

std::string asciiLowered(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

BoundObject* makeWrapper(DomParser* owner, DomNode* node)
{
    return Node::make(owner, node);
}

bool detachWrapper(BoundObject* wrapper)
{
    // What the wrapper lets go of may hold its last other reference (a canvas's context holds
    // its canvas): it stays until its own detach is done.
    ObjectRef<Node> node = ObjectRef<Node>::retained(static_cast<Node*>(wrapper));
    node->detachFromDocument();
    return node->dropDocumentReference();
}

} // namespace

Node* Node::make(DomParser* owner, DomNode* node)
{
    if (!node)
        return nullptr;
    if (node->type() == DomNode::Type::Text)
        return new Text(owner, node);
    if (node->type() != DomNode::Type::Element)
        return nullptr;
    // By tag alone, whatever the namespace.
    switch (node->tag()) {
    case GUMBO_TAG_SCRIPT:
        return new HTMLScriptElement(owner, node);
    case GUMBO_TAG_A:
        return new HTMLAnchorElement(owner, node);
    case GUMBO_TAG_VIDEO:
        return new HTMLVideoElement(owner, node);
    case GUMBO_TAG_CANVAS:
        return new HTMLCanvasElement(owner, node);
    case GUMBO_TAG_INPUT:
        return new HTMLInputElement(owner, node);
    case GUMBO_TAG_TEXTAREA:
        return new HTMLTextAreaElement(owner, node);
    default:
        return new HTMLElement(owner, node);
    }
}

void Node::registerWrapperHooks()
{
    DomParser::setWrapperHooks(makeWrapper, detachWrapper);
}

std::uint32_t Node::nextSerial()
{
    static std::uint32_t s_serial = 0;
    return s_serial++;
}

void Node::scriptObjectMade()
{
    tieUpward();
    // Children tied to an earlier script object of this node (cut since) meet this one.
    if (!m_node || m_node->connected())
        return;
    for (DomNode* child : m_node->children()) {
        if (BoundObject* wrapper = child->wrapper())
            static_cast<Node*>(wrapper)->tieUpward();
    }
}

void Node::scriptObjectUnbinding()
{
    if (!m_node || m_node->wrapper() != this)
        return;
    untieFromParent(m_node);
    for (DomNode* child : m_node->children())
        untieFromParent(child);
}

void Node::scriptObjectLost()
{
    // Its ties were properties of the dead object, and went with it; the parent's hold on it
    // too, since an object a live one holds is never dead.
    if (m_node && m_node->wrapper() == this)
        m_node->setTiedToParent(false);
}

void Node::tieUpward()
{
    if (!m_owner)
        return;
    for (DomNode* node = m_node; node;) {
        DomNode* parent = node->parent();
        if (!parent || parent->type() == DomNode::Type::Document || node->connected())
            return;
        auto* wrapper = static_cast<Node*>(node->wrapper());
        // Asked first: a dead script object forgets its ties on the way.
        JSObjectRef self = wrapper ? wrapper->scriptObject() : nullptr;
        if (!self || node->tiedToParent())
            return;
        auto* parentWrapper = static_cast<Node*>(m_owner->wrapNode(parent));
        if (!parentWrapper)
            return;
        JSContextRef ctx = wrapper->scriptContext();
        JSObjectRef up = parentWrapper->scriptObject();
        if (!up) {
            // Made for the tie alone: the child's hold is what keeps it.
            parentWrapper->createScriptObject(ctx);
            up = parentWrapper->scriptObject();
            if (!up)
                return;
        }
        JSObjectSetPrivateProperty(ctx, self, parentTieName(), up);
        JSObjectSetPropertyAtIndex(ctx, childTies(ctx, up, true), wrapper->m_serial, self, nullptr);
        node->setTiedToParent(true);
        node = parent;
    }
}

void Node::tieSubtree(DomNode* top)
{
    // Only where wrappers are: a large subtree with few of them costs little.
    std::vector<DomNode*> pending {top};
    while (!pending.empty()) {
        DomNode* node = pending.back();
        pending.pop_back();
        if (!node->wrappedBelow())
            continue;
        if (BoundObject* wrapper = node->wrapper())
            static_cast<Node*>(wrapper)->tieUpward();
        pending.insert(pending.end(), node->children().begin(), node->children().end());
    }
}

void Node::untieFromParent(DomNode* node)
{
    if (!node->tiedToParent())
        return;
    node->setTiedToParent(false);
    auto* wrapper = static_cast<Node*>(node->wrapper());
    DomNode* parent = node->parent();
    auto* parentWrapper = parent ? static_cast<Node*>(parent->wrapper()) : nullptr;
    if (!wrapper)
        return;
    JSObjectRef self = wrapper->scriptObject();
    JSObjectRef up = parentWrapper ? parentWrapper->scriptObject() : nullptr;
    JSContextRef ctx = self ? wrapper->scriptContext() : up ? parentWrapper->scriptContext() : nullptr;
    if (self)
        JSObjectDeletePrivateProperty(ctx, self, parentTieName());
    if (up) {
        if (JSObjectRef ties = childTies(ctx, up, false))
            JSObjectDeletePropertyForKey(ctx, ties, JSValueMakeNumber(ctx, wrapper->m_serial), nullptr);
    }
}

void Node::settleMove(DomNode* moved, DomNode* oldParent, bool wasConnected)
{
    if (!moved->connected()) {
        // Out of the document, the script objects below hold one another from now on; a subtree
        // that was out already is tied within, and only its top meets a new parent.
        if (wasConnected)
            tieSubtree(moved);
        else if (BoundObject* wrapper = moved->wrapper())
            static_cast<Node*>(wrapper)->tieUpward();
    }
    // The tree it left may have been held through it alone.
    if (oldParent && m_owner) {
        if (DomDocument* document = m_owner->document())
            document->releaseIfUnheld(oldParent);
    }
}

Node::~Node()
{
    if (!m_node || m_node->wrapper() != this)
        return;
    m_node->setWrapper(nullptr);
    // Nothing else may hold the node now.
    if (m_owner) {
        if (DomDocument* document = m_owner->document())
            document->releaseIfUnheld(m_node);
    }
}

bool Node::dropDocumentReference()
{
    const bool held = m_documentReference;
    m_documentReference = false;
    return held;
}

void Node::detachFromDocument()
{
    if (m_node && m_node->wrapper() == this)
        m_node->setWrapper(nullptr);
    m_node = nullptr;
    // The parser may go before a wrapper that script still holds.
    m_owner = nullptr;
}

void Node::scriptObjectCollected()
{
    if (m_owner) {
        if (CanvasTreeHolds* holds = m_owner->canvasTreeHolds())
            holds->scriptObjectCollected();
    }
    // Script reached the node and let it go: from now on the wrapper lives as long as script
    // or native code holds it, and a node script finds again gets a new one. The binding's
    // reference, dropped after this call, keeps the wrapper through it.
    if (dropDocumentReference())
        release();
}

bool Node::flushDocument()
{
    if (m_owner) {
        if (DomDocument* document = m_owner->document())
            document->flush();
    }
    // A script run by the flush may have torn the document down.
    return m_node != nullptr;
}

bool Node::canAdopt(Node* child) const
{
    if (!child || !child->m_node || !m_node || child == this)
        return false;
    // A node belongs to the document that made it and is freed with it: moving it into
    // another document's tree would leave that tree pointing at freed nodes.
    if (child->m_owner != m_owner)
        return false;
    if (!m_node->isElement() || m_node->type() == DomNode::Type::Template)
        return false;
    // A node without children cannot hold this one: a page nesting elements one in the next
    // pays nothing for the walk up, which would grow with the depth.
    if (!child->m_node->hasChildren())
        return true;
    for (const DomNode* at = m_node; at; at = at->parent()) {
        if (at == child->m_node)
            return false;
    }
    return true;
}

void Node::leaveOldPlace(DomNode* child)
{
    // The child has a wrapper (the caller's), so it stays while it is between two places.
    untieFromParent(child);
    child->removeFromParent();
}

bool Node::appendChild(Node* child)
{
    if (!child || !flushDocument() || !child->m_node)
        return false;
    if (!canAdopt(child)) {
        nativeLog(LogLevel::Warning, "appendChild: refused, the node cannot go there");
        return false;
    }
    DomNode* moved = child->m_node;
    DomNode* oldParent = moved->parent();
    const bool wasConnected = moved->connected();
    leaveOldPlace(moved);
    m_node->appendChild(moved);
    settleMove(moved, oldParent, wasConnected);
    child->onAddToDocument();
    return true;
}

bool Node::insertBefore(Node* child, Node* reference)
{
    if (!child || !flushDocument() || !child->m_node)
        return false;
    if (!reference || !reference->m_node)
        return appendChild(child);
    if (!canAdopt(child)) {
        nativeLog(LogLevel::Warning, "insertBefore: refused, the node cannot go there");
        return false;
    }
    DomNode* moved = child->m_node;
    DomNode* oldParent = moved->parent();
    const bool wasConnected = moved->connected();
    leaveOldPlace(moved);
    // After the removal: a child that stood before the reference shifted it by one.
    m_node->insertChild(moved, m_node->indexOf(reference->m_node));
    settleMove(moved, oldParent, wasConnected);
    child->onAddToDocument();
    return true;
}

bool Node::removeChild(Node* child)
{
    if (!child || !flushDocument() || !child->m_node)
        return false;
    // The child's wrapper keeps the node; once that goes, so does the node (~Node).
    DomNode* moved = child->m_node;
    DomNode* oldParent = moved->parent();
    const bool wasConnected = moved->connected();
    leaveOldPlace(moved);
    settleMove(moved, oldParent, wasConnected);
    child->onRemoveFromParent();
    return true;
}

bool Node::contains(const Node* other) const
{
    if (!other || !other->m_node || !m_node)
        return false;
    const DomNode* parent = other->m_node->parent();
    return parent && parent->wrapper() == this;
}

std::vector<Node*> Node::childNodes()
{
    std::vector<Node*> found;
    if (!flushDocument() || !m_node->isElement() || !m_owner)
        return found;
    for (DomNode* child : m_node->children()) {
        if (BoundObject* wrapper = m_owner->wrapNode(child))
            found.push_back(static_cast<Node*>(wrapper));
    }
    return found;
}

std::optional<std::string> Node::innerText()
{
    if (!flushDocument() || !m_node->isElement())
        return std::nullopt;
    for (const DomNode* child : m_node->children()) {
        if (child->type() == DomNode::Type::Text)
            return child->text();
    }
    return std::nullopt;
}

std::optional<std::string> Node::content()
{
    return getAttribute("content");
}

std::optional<std::string> Node::nodeValue()
{
    if (!flushDocument() || m_node->type() != DomNode::Type::Text)
        return std::nullopt;
    return m_node->text();
}

Node* Node::parentNode()
{
    if (!flushDocument() || !m_owner)
        return nullptr;
    DomNode* parent = m_node->parent();
    if (!parent || parent->type() == DomNode::Type::Document)
        return nullptr;
    return static_cast<Node*>(m_owner->wrapNode(parent));
}

std::optional<std::string> Node::getAttribute(const std::string& name)
{
    if (!flushDocument() || !m_node->isElement())
        return std::nullopt;
    if (const DomAttribute* attribute = m_node->findAttribute(name.c_str()))
        return attribute->value;
    return std::nullopt;
}

void Node::setAttribute(const std::string& name, const std::string& value)
{
    if (!flushDocument() || !m_node->isElement())
        return;
    std::string lower = asciiLowered(name);
    if (DomAttribute* attribute = m_node->findAttribute(lower.c_str()))
        attribute->value = value;
    else
        m_node->addAttribute(lower, value);
    attributeChanged(lower);
}

void Node::removeAttribute(const std::string& name)
{
    if (!flushDocument() || !m_node->isElement())
        return;
    std::string lower = asciiLowered(name);
    m_node->removeAttribute(lower.c_str());
    attributeChanged(lower);
}

std::optional<std::vector<DomAttribute>> Node::attributes()
{
    if (!flushDocument() || !m_node->isElement())
        return std::nullopt;
    return m_node->attributes();
}

} // namespace ostrel
