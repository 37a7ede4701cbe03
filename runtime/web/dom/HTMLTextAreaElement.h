#pragma once

// The wrapper of a `textarea` element. The start-up scripts drive the native text input from it.

#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

class HTMLTextAreaElement : public HTMLElement {
public:
    HTMLTextAreaElement(DomParser* owner, DomNode* node)
        : HTMLElement(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
