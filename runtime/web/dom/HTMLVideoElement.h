#pragma once

// The wrapper of a `video` element. The video layer of the start-up scripts gives it its behaviour.

#include "runtime/web/dom/HTMLElement.h"

namespace ostrel {

class HTMLVideoElement : public HTMLElement {
public:
    HTMLVideoElement(DomParser* owner, DomNode* node)
        : HTMLElement(owner, node)
    {
    }
    static JSClassRef scriptClass();
    void createScriptObject(JSContextRef ctx) override;
};

} // namespace ostrel
