#pragma once

// One node of the page's document tree. The document copies these out of the
// HTML parser's output as the parse reaches them, or makes them for
// createElement; script edits them through the node wrappers. A tree lives
// while it is the document's or any node of it has a wrapper, as in a browser,
// where a node script holds keeps everything it can walk to: the document frees
// a tree cut from it once its last wrapper goes (DomDocument::releaseIfUnheld),
// and frees the rest when it goes. A node in the document keeps its wrapper's
// script object from the collector, as a browser keeps the page's elements, so
// that what script put on it (listeners, properties) is there when script
// finds it again; in a tree cut from the document the wrappers' script objects
// hold one another (Node), so that the engine keeps them all or none. Main
// thread only.

#include <gumbo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

class BoundObject;

struct DomSourcePosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t offset = 0;
};

struct DomAttribute {
    std::string name;
    std::string value;
};

class DomNode {
public:
    enum class Type : std::uint8_t { Document, Element, Text, CData, Comment, Whitespace, Template };
    static constexpr std::uint32_t kNotAChild = 0xffffffffu;

    // ASCII case-insensitive; a name that is no HTML tag gives GUMBO_TAG_UNKNOWN.
    static GumboTag tagOf(const std::string& name);

    explicit DomNode(Type type)
        : m_type(type)
    {
    }
    DomNode(const DomNode&) = delete;
    DomNode& operator=(const DomNode&) = delete;

    // Tree editing. The caller has taken the child out of any other parent. Moving a subtree
    // into or out of the document walks it, to hold or let go of its wrappers' script objects.
    void appendChild(DomNode* child);
    // An index past the end appends; the following siblings are renumbered.
    void insertChild(DomNode* child, std::uint32_t index);
    std::uint32_t indexOf(const DomNode* child) const;
    // Renumbers the following siblings; a node without a parent stays as it is.
    void removeFromParent();
    bool isElement() const { return m_type == Type::Element || m_type == Type::Template; }
    bool hasChildren() const { return !m_children.empty(); }

    // Attributes, found by ASCII case-insensitive name.
    const DomAttribute* findAttribute(const char* name) const;
    DomAttribute* findAttribute(const char* name);
    void addAttribute(std::string name, std::string value);
    void removeAttribute(const char* name);

    Type type() const { return m_type; }
    DomNode* parent() const { return m_parent; }
    std::uint32_t indexWithinParent() const { return m_index; }
    const std::vector<DomNode*>& children() const { return m_children; }
    // The wrapper the node classes make on first use; null until then, and again once the
    // wrapper went. A new wrapper holds its script object at once when the node is in the
    // document.
    BoundObject* wrapper() const { return m_wrapper; }
    void setWrapper(BoundObject* wrapper);
    std::uint32_t parseFlags() const { return m_parseFlags; }

    GumboTag tag() const { return m_tag; }
    GumboNamespaceEnum tagNamespace() const { return m_namespace; }
    const std::vector<DomAttribute>& attributes() const { return m_attributes; }
    // Element start and end tags; for text, comments and CDATA only start.
    const DomSourcePosition& startPosition() const { return m_start; }
    const DomSourcePosition& endPosition() const { return m_end; }
    // The text of a text, whitespace, CDATA or comment node.
    const std::string& text() const { return m_text; }

    // The document node, and every node below it.
    bool connected() const { return m_connected; }
    // How many nodes of this subtree, this one included, have a wrapper: a tree whose top
    // counts none is out of everyone's reach. Kept only while the node is outside the document.
    std::uint32_t wrappedBelow() const { return m_wrappedBelow; }
    // The wrapper's script object and the parent's hold each other (Node keeps this).
    bool tiedToParent() const { return m_tiedToParent; }
    void setTiedToParent(bool tied) { m_tiedToParent = tied; }

private:
    friend class DomDocument;

    // Marks this node and its subtree in or out of the document.
    void setConnected(bool connected);
    // Adds `count` wrapped nodes to this node and every ancestor (unsigned: a removal adds the
    // complement).
    void countWrapped(std::uint32_t count);

    Type m_type;
    DomNode* m_parent = nullptr;
    BoundObject* m_wrapper = nullptr;
    std::uint32_t m_index = 0;
    std::uint32_t m_parseFlags = 0;
    GumboTag m_tag = GUMBO_TAG_UNKNOWN;
    GumboNamespaceEnum m_namespace = GUMBO_NAMESPACE_HTML;
    // A script element runs at most once, whatever the parser does with its end tags.
    bool m_scriptStarted = false;
    // Waiting in the document's list of nodes to free once the parse is over.
    bool m_releaseQueued = false;
    bool m_connected = false;
    bool m_tiedToParent = false;
    std::uint32_t m_wrappedBelow = 0;
    // Where the document keeps the node (its block and place in it).
    std::uint32_t m_slot = 0;
    DomSourcePosition m_start;
    DomSourcePosition m_end;
    std::vector<DomNode*> m_children;
    std::vector<DomAttribute> m_attributes;
    // Past a few attributes, the position of the first of each lower-cased name, so that a
    // page setting thousands of them on one element does not search them all each time. Made
    // when first needed, dropped when an attribute goes.
    std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> m_attributeIndex;
    std::string m_text;
};

} // namespace ostrel
