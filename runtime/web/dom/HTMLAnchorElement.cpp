/*
 * Gives `a` elements a script class of their own that adds no members and inherits what
 * HTMLElement's class offers.
 */
#include "runtime/web/dom/HTMLAnchorElement.h"

#include "runtime/web/dom/DomClassSupport.h"

namespace ostrel {

JSClassRef HTMLAnchorElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLAnchorElement", HTMLElement::scriptClass(), nullptr, nullptr);
    return made;
}

void HTMLAnchorElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
