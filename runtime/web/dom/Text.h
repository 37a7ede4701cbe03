#pragma once

// The wrapper of a text node (whitespace-only text gets none). Script reads its text through nodeValue.

#include "runtime/web/dom/Node.h"

namespace ostrel {

class Text : public Node {
public:
    Text(DomParser* owner, DomNode* node)
        : Node(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
