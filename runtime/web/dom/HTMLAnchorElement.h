#pragma once

// The wrapper of an `a` element. The start-up scripts give it its download behaviour.

#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

class HTMLAnchorElement : public HTMLElement {
public:
    HTMLAnchorElement(DomParser* owner, DomNode* node)
        : HTMLElement(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
