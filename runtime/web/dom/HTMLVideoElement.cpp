/*
 * Gives `video` elements a separate script class with no native members, so natively they offer
 * only what HTMLElement does.
 */
#include "runtime/web/dom/HTMLVideoElement.h"

#include "runtime/web/dom/DomClassSupport.h"

namespace ostrel {

JSClassRef HTMLVideoElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLVideoElement", HTMLElement::scriptClass(), nullptr, nullptr);
    return made;
}

void HTMLVideoElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
