/*
 * Gives `input` elements a separate script class; with both member tables null, it has just what
 * it inherits from HTMLElement.
 */
#include "runtime/web/dom/HTMLInputElement.h"

#include "runtime/web/dom/DomClassSupport.h"

namespace ostrel {

JSClassRef HTMLInputElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLInputElement", HTMLElement::scriptClass(), nullptr, nullptr);
    return made;
}

void HTMLInputElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
