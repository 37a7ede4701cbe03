#pragma once

// The wrapper of a `script` element. When script puts the element into the
// tree, the start-up scripts' onAddToDocument of its script object loads it.

#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

class HTMLScriptElement : public HTMLElement {
public:
    HTMLScriptElement(DomParser* owner, DomNode* node)
        : HTMLElement(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
    void onAddToDocument() override;
};

} // namespace ostrel
