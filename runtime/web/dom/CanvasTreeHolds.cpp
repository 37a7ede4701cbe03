#include "runtime/web/dom/CanvasTreeHolds.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/script/BoundObject.h"
#include "runtime/web/dom/DomNode.h"
#include "runtime/web/dom/HTMLCanvasElement.h"

#include <vector>

namespace ostrel {

namespace {

bool hasLiveScriptObject(const DomNode* node)
{
    BoundObject* wrapper = node->wrapper();
    return wrapper && wrapper->scriptObject();
}

// A tree cut from the document may be deep or wide: an explicit stack, stopping at the
// first node script still holds.
bool anyLiveScriptObject(const DomNode* top)
{
    std::vector<const DomNode*> pending {top};
    while (!pending.empty()) {
        const DomNode* node = pending.back();
        pending.pop_back();
        if (hasLiveScriptObject(node))
            return true;
        for (const DomNode* child : node->children())
            pending.push_back(child);
    }
    return false;
}

} // namespace

bool CanvasTreeHolds::treeReachable(const DomNode* node, TreeAnswers* answers)
{
    if (!node)
        return false;
    const DomNode* top = node;
    while (top->parent())
        top = top->parent();
    if (top->type() == DomNode::Type::Document)
        return true;
    if (answers) {
        auto found = answers->find(top);
        if (found != answers->end())
            return found->second;
    }
    bool reachable = anyLiveScriptObject(top);
    if (answers)
        answers->emplace(top, reachable);
    return reachable;
}

void CanvasTreeHolds::scriptObjectCollected()
{
    if (m_sweepPosted || m_canvases.empty())
        return;
    m_sweepPosted = true;
    // The drain that reports the collection may be deep in other work (a frame's start, the
    // engine's release): the sweep, which may free contexts, runs on its own. Without a task
    // pool the holds stay until the document closes.
    AsyncTaskSystem::runOnMainThread([weak = weak_from_this()] {
        if (auto holds = weak.lock())
            holds->sweep();
    });
}

void CanvasTreeHolds::sweep()
{
    m_sweepPosted = false;
    // Letting go may free a context, whose canvas then leaves the set: ask a copy.
    std::vector<HTMLCanvasElement*> canvases(m_canvases.begin(), m_canvases.end());
    TreeAnswers answers;
    for (HTMLCanvasElement* canvas : canvases) {
        if (m_canvases.count(canvas))
            canvas->updateTreeHold(&answers);
    }
}

} // namespace ostrel
