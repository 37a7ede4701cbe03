#pragma once

// The wrapper of an element whose tag has no class of its own, and the base of
// those that have one. Its script class adds the attribute functions and the
// bounding rectangle; the start-up scripts add the rest of an element's
// behaviour.

#include "runtime/web/dom/Node.h"

namespace ostrel {

class HTMLElement : public Node {
public:
    HTMLElement(DomParser* owner, DomNode* node)
        : Node(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
