/*
 * Gives `script` elements a script class without native members, and passes their arrival in the
 * document on to the onAddToDocument method of their script object.
 */
#include "runtime/web/dom/HTMLScriptElement.h"

#include "runtime/web/dom/DomClassSupport.h"
#include "runtime/web/dom/ScriptMethod.h"

namespace ostrel {

JSClassRef HTMLScriptElement::scriptClass()
{
    static JSClassRef made = makeDomClass("HTMLScriptElement", HTMLElement::scriptClass(), nullptr, nullptr);
    return made;
}

void HTMLScriptElement::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

void HTMLScriptElement::onAddToDocument()
{
    callOwnScriptMethod(this, "onAddToDocument");
}

} // namespace ostrel
