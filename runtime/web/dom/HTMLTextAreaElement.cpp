/*
 * Gives `textarea` elements a separate script class, made once on first use, whose members all
 * come from HTMLElement and its parents.
 */
#include "runtime/web/dom/HTMLTextAreaElement.h"

#include "runtime/web/dom/DomClassSupport.h"

namespace ostrel {

JSClassRef HTMLTextAreaElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLTextAreaElement", HTMLElement::scriptClass(), nullptr, nullptr);
    return made;
}

void HTMLTextAreaElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
