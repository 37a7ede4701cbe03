/*
 * Gives text nodes a script class that inherits Node's members and adds no functions or values
 * itself.
 */
#include "runtime/web/dom/Text.h"

#include "runtime/web/dom/DomClassSupport.h"

namespace ostrel {

JSClassRef Text::scriptClass()
{
    static JSClassRef made = makeDomClass("Text", Node::scriptClass(), nullptr, nullptr);
    return made;
}

void Text::createScriptObject(JSContextRef ctx)
{
    wrapNativeObject(ctx, scriptClass(), this);
}

} // namespace ostrel
