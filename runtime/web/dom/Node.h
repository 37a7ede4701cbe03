#pragma once

// The script-side wrapper of one node of the page's document. A wrapper is made
// the first time script reaches its node (DomParser::wrapNode), with one
// reference that the document holds until the collector takes the wrapper's
// script object (or the document is torn down); after that the wrapper lives
// while script or native code holds it. The node and the wrapper point at each
// other; whichever side goes first clears both directions, and a tree cut from
// the document goes once none of its nodes has a wrapper.
//
// Which script objects of a tree cut from the document live is the engine's to
// decide, by one rule: all of them while any is reachable. Each wrapper's script
// object and its parent's hold each other through properties script cannot see
// (the parent's made for it where it had none), so a container script keeps keeps
// its children's script objects, and a child script keeps keeps its ancestors',
// with what script put on them; once script holds none of them the engine takes
// them together. In the document the page keeps them anyway (DomNode), and no
// such ties are made there: a subtree that leaves the document is tied then.
// Main thread only.

#include "runtime/script/BoundObject.h"

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>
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
    // Ties a new script object into its tree when that tree is cut from the document.
    void scriptObjectMade() override;
    // The engine took the script object, and with it every tie it had.
    void scriptObjectLost() override;
    // A script object cut from its wrapper leads nowhere: its ties go first.
    void scriptObjectUnbinding() override;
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
        , m_serial(nextSerial())
        // A node made outside a document (a canvas the runtime creates) is owned by its maker,
        // which adopted the reference it was made with.
        , m_documentReference(owner && node)
    {
    }
    // Parses written text before the tree is read; false when the node went meanwhile.
    bool flushDocument();

private:
    static std::uint32_t nextSerial();
    bool canAdopt(Node* child) const;
    void leaveOldPlace(DomNode* child);
    // After script moved `moved` (from `oldParent`, in the document or not as `wasConnected`
    // says): ties what now stands outside the document, and frees the tree it left when
    // nothing holds that any more.
    void settleMove(DomNode* moved, DomNode* oldParent, bool wasConnected);
    // Ties this wrapper's script object to its parent's, making that where it has none, and
    // goes on up until a node is tied already or its parent is not in a cut tree.
    void tieUpward();
    // Every node below `top` (and `top` itself) that has a script object, after the subtree left the
    // document, where none of them needed ties.
    static void tieSubtree(DomNode* top);
    static void untieFromParent(DomNode* node);

    DomParser* m_owner;
    DomNode* m_node;
    // Where a parent's script object keeps this one's, among its children's.
    std::uint32_t m_serial;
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
