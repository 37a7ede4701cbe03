#pragma once

// The canvases of one document that hold their rendering contexts because script may
// still reach them through the document tree, which the collector cannot see: the
// tree lives in native nodes, and a node's script object is made afresh each time
// script finds the node again. A canvas that stood in a tree holds its context for as
// long as its tree is reachable: it is the document's, or a node of it (the canvas
// included) has a script object, which script may walk the tree from. Once neither is
// true nothing can find the canvas again, and the hold goes; script's own references
// to the context, and a draw queued with it, still keep it where they reach it.
//
// A tree stops being reachable when the collector takes a script object, so a
// collection schedules one sweep of the holds on the main thread. Main thread only.

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

class DomNode;
class HTMLCanvasElement;

class CanvasTreeHolds : public std::enable_shared_from_this<CanvasTreeHolds> {
public:
    // Answers for the trees walked in one sweep, by their top node.
    using TreeAnswers = std::unordered_map<const DomNode*, bool>;

    // Whether script can reach `node` through its tree: the top of the tree is the document,
    // or a node of the tree has a live script object.
    static bool treeReachable(const DomNode* node, TreeAnswers* answers = nullptr);

    void add(HTMLCanvasElement* canvas) { m_canvases.insert(canvas); }
    void remove(HTMLCanvasElement* canvas) { m_canvases.erase(canvas); }
    bool holds(HTMLCanvasElement* canvas) const { return m_canvases.count(canvas) != 0; }
    std::size_t size() const { return m_canvases.size(); }

    // The collector took a script object of one of the document's nodes: once per burst, a
    // sweep is posted to the main thread's next drain (none while nothing is held).
    void scriptObjectCollected();
    // Asks every holding canvas again; those whose tree script can no longer reach let go.
    void sweep();

private:
    std::unordered_set<HTMLCanvasElement*> m_canvases;
    bool m_sweepPosted = false;
};

} // namespace ostrel
