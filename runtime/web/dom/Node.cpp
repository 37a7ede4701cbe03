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

namespace ostrel {

namespace {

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
    auto* node = static_cast<Node*>(wrapper);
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
    leaveOldPlace(child->m_node);
    m_node->appendChild(child->m_node);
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
    leaveOldPlace(child->m_node);
    // After the removal: a child that stood before the reference shifted it by one.
    m_node->insertChild(child->m_node, m_node->indexOf(reference->m_node));
    child->onAddToDocument();
    return true;
}

bool Node::removeChild(Node* child)
{
    if (!child || !flushDocument() || !child->m_node)
        return false;
    // The child's wrapper keeps the node; once that goes, so does the node (~Node).
    child->m_node->removeFromParent();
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
