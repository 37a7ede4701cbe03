#pragma once

// The script-side wrapper of one node of the page's document. A wrapper is made
// the first time script reaches its node (DomParser::wrapNode), with one
// reference that the document holds until the collector takes the wrapper's
// script object (or the document is torn down); after that the wrapper lives
// while script or native code holds it. The node and the wrapper point at each
// other; whichever side goes first clears both directions, and a node that
// loses its wrapper outside any tree is freed. Main thread only.

#include "runtime/script/BoundObject.h"

#include <JavaScriptCore/JavaScript.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class DomNode;
class DomParser;
struct DomAttribute;

class Node : public BoundObject {
public:
    // The wrapper class chosen by the node's kind and tag, with one reference (the
    // document's); null for node kinds that script never sees.
    static Node* make(DomParser* owner, DomNode* node);
    // Makes DomParser::wrapNode build these, and their teardown cut both ties.
    static void registerWrapperHooks();
    static JSClassRef scriptClass();

    ~Node() override;
    void createScriptObject(JSContextRef ctx) override;
    // After script appended or inserted the node.
    virtual void onAddToDocument() { }
    // After script removed the node from its parent.
    virtual void onRemoveFromParent() { }
    // After script set or removed the attribute `name` (lower case).
    virtual void attributeChanged(const std::string& name) { (void)name; }

    // Tree editing. Each answers false, changing nothing, when a node is missing or the
    // edit would break the tree: a node under itself or its own descendant, a child for a
    // node that is not an element, or a node of another document.
    bool appendChild(Node* child);
    // A reference that is not a child of this node appends.
    bool insertBefore(Node* child, Node* reference);
    bool removeChild(Node* child);
    // True only when this node is the other node's parent.
    bool contains(const Node* other) const;

    std::vector<Node*> childNodes();
    std::optional<std::string> innerText();
    std::optional<std::string> content();
    std::optional<std::string> nodeValue();
    // Null without a parent, or when the parent is the document node.
    Node* parentNode();

    std::optional<std::string> getAttribute(const std::string& name);
    void setAttribute(const std::string& name, const std::string& value);
    void removeAttribute(const std::string& name);
    // Nothing when the node is not an element.
    std::optional<std::vector<DomAttribute>> attributes();

    DomParser* owner() const { return m_owner; }
    DomNode* node() const { return m_node; }
    // The document is going: the wrapper answers like one without a node from now on.
    virtual void detachFromDocument();
    // Script can no longer walk the tree from this node: canvases in it may be out of reach.
    // The document's reference goes.
    void scriptObjectCollected() override;
    // True when the document still held its reference, which is now the caller's to drop.
    bool dropDocumentReference();

protected:
    Node(DomParser* owner, DomNode* node)
        : m_owner(owner)
        , m_node(node)
        // A node made outside a document (a canvas the runtime creates) is owned by its maker,
        // which adopted the reference it was made with.
        , m_documentReference(owner && node)
    {
    }
    // Parses written text before the tree is read; false when the node went meanwhile.
    bool flushDocument();

private:
    bool canAdopt(Node* child) const;
    void leaveOldPlace(DomNode* child);

    DomParser* m_owner;
    DomNode* m_node;
    // The reference the wrapper was made with, held for the document.
    bool m_documentReference;
};

// Registers the nine node classes on `target` (ostrel_native).
void installDomClasses(JSContextRef ctx, JSObjectRef target);
class ScriptRegistry;
// Registers installDomClasses as the "Dom" installer and the native getContext of
// ostrel_native, and sets the wrapper hooks.
void registerDomClasses(ScriptRegistry& registry);

} // namespace ostrel
