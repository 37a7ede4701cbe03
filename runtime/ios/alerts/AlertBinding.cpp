/*
 * Adds a script function that pushes its first argument's text to the shared alert queue and
 * returns undefined.
 */
#include "runtime/ios/alerts/AlertBinding.h"

#include "platform/ui/AlertQueue.h"
#include "runtime/script/ScriptRegistry.h"

namespace ostrel {

void registerAlertScript(ScriptRegistry& registry)
{
    registry.addFunction("alert", [](const NativeArgs& a) {
        platform::AlertQueue::shared().push(a.text(0));
        return a.makeUndefined();
    });
}

} // namespace ostrel
