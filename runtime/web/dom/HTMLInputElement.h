#pragma once

// The wrapper of an `input` element. The start-up scripts drive the native text input from it.

#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

class HTMLInputElement : public HTMLElement {
public:
    HTMLInputElement(DomParser* owner, DomNode* node)
        : HTMLElement(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
